// The classes of xtFdtToolkit.dll.

#include "platform/ComServerExports.h"
#include "toolkit/ResourceIds.h"
#include "toolkit/xtWorkerThread.h"

std::vector<ClassEntry> ClassTable()
{
    return {
        {CLSID_xtWorkerThread, L"xtFdtToolkit.WorkerThread", L"xtWorkerThread Class", IDR_COMPONENT,
         CreateObject<CxtWorkerThread>, LIBID_XTFDTTEMPLATE4Lib},
    };
}
