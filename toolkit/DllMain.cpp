// The classes of xtFdtToolkit.dll.

#include "platform/ComServerExports.h"
#include "toolkit/ChannelCollection.h"
#include "toolkit/DpChannel.h"
#include "toolkit/ProcessChannel.h"
#include "toolkit/ResourceIds.h"
#include "toolkit/xtAboutView4.h"
#include "toolkit/xtDpV1Connection.h"
#include "toolkit/xtFrameControl.h"
#include "toolkit/xtGsdConfig2.h"
#include "toolkit/xtImportExportCtrl.h"
#include "toolkit/xtMessageMediator.h"
#include "toolkit/xtParamGroupDisplay.h"
#include "toolkit/xtWorkerThread.h"

// Each row ties a CLSID to its ProgID, its display name, a resource id, the function that creates
// the object and the type library the class belongs to. The CLSID, the CreateObject argument and
// the library must match within a row, because the compiler accepts any combination of them.
// Clients that create an object by ProgID depend on the exact text, so the differing prefixes
// before the dot have to stay as they are.
std::vector<ClassEntry> ClassTable()
{
    // Resource and library are chosen separately: the message mediator is registered with
    // IDR_COMPONENT like the channels, yet it is the one row with LIBID_XTFDTDLGOBJECTSLib. The
    // vector is built anew on each call, so the caller owns its copy.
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
        {CLSID_xtMessageMediator, L"xtFdtToolkit.MessageMediator", L"xtMessageMediator Class", IDR_COMPONENT,
         CreateObject<CxtMessageMediator>, LIBID_XTFDTDLGOBJECTSLib},
        {CLSID_xtParamGroupDisplay, L"xtFdtToolkit.ParamGroupDisplay", L"xtParamGroupDisplay Class", IDR_CONTROL,
         CreateObject<CxtParamGroupDisplay>, LIBID_XTFDTDISPLAY4Lib},
        {CLSID_xtFrameControl, L"xtFdtToolkit.FrameControl", L"xtFrameControl Class", IDR_CONTROL,
         CreateObject<CxtFrameControl>, LIBID_XTFDTDISPLAY4Lib},
        {CLSID_xtAboutView4, L"xtFDT.xtAboutView4", L"xtAboutView4 Class", IDR_CONTROL, CreateObject<CxtAboutView4>,
         LIBID_XTFDTDISPLAY4Lib},
        {CLSID_xtImportExportCtrl, L"xtFDT.ImportExportCtrl", L"xtImportExportCtrl Class", IDR_CONTROL,
         CreateObject<CxtImportExportCtrl>, LIBID_XTFDTDISPLAY4Lib},
        {CLSID_xtGsdConfig2, L"XtFdtGsd4.GsdConfig2", L"xtGsdConfig2 Class", IDR_CONTROL, CreateObject<CxtGsdConfig2>,
         LIBID_XTFDTDISPLAY4Lib},
    };
}
