// The classes of QMR07_R20A.dll.

#include "platform/ComServerExports.h"

std::vector<ClassEntry> ClassTable()
{
    return {};
}
