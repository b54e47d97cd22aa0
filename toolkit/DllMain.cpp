// The classes of xtFdtToolkit.dll.

#include "platform/ComServerExports.h"
#include "toolkit/ChannelCollection.h"
#include "toolkit/DpChannel.h"
#include "toolkit/ProcessChannel.h"
#include "toolkit/ResourceIds.h"
#include "toolkit/xtDpV1Connection.h"
#include "toolkit/xtWorkerThread.h"

std::vector<ClassEntry> ClassTable()
{
    return {
        {CLSID_xtWorkerThread, L"xtFdtToolkit.WorkerThread", L"xtWorkerThread Class", IDR_COMPONENT,
         CreateObject<CxtWorkerThread>, LIBID_XTFDTTEMPLATE4Lib},
        {CLSID_xtDpV1Connection, L"xtFdtToolkit.DpV1Connection", L"xtDpV1Connection Class", IDR_COMPONENT,
         CreateObject<CxtDpV1Connection>, LIBID_XTFDTTEMPLATE4Lib},
        {CLSID_xtChannelCollection, L"xtFdtToolkit.ChannelCollection", L"xtChannelCollection Class", IDR_COMPONENT,
         CreateObject<CChannelCollection>, LIBID_XTFDTTEMPLATE4Lib},
        {CLSID_xtDpChannel, L"xtFdtToolkit.DpChannel", L"xtDpChannel Class", IDR_COMPONENT, CreateObject<CDpChannel>,
         LIBID_XTFDTTEMPLATE4Lib},
        {CLSID_xtProcessChannel, L"xtFdtToolkit.ProcessChannel", L"xtProcessChannel Class", IDR_COMPONENT,
         CreateObject<CProcessChannel>, LIBID_XTFDTTEMPLATE4Lib},
    };
}
