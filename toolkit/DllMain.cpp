// The classes of xtFdtToolkit.dll.

#include "platform/ComServerExports.h"

std::vector<ClassEntry> ClassTable()
{
    return {};
}
