// The classes of QMR07_R20A.dll.

#include "activex/FrameResourceIds.h"
#include "dtm/CatalogMarker.h"
#include "dtm/MyDTM.h"
#include "dtm/ResourceIds.h"
#include "interfaces/FdtCategories.h"
#include "pages/PageClasses.h"
#include "pages/TreePPFrame.h"
#include "platform/ComServerExports.h"
#include "platform/CooperativeWork.h"

namespace
{

constexpr GUID DtmCategories[] = {CATID_FdtDtm, CATID_FdtDeviceDtm, CATID_ProfibusDpV1};

// The toolkit's command runner starts the work that the DTM's code runs on.
const JoinCooperativeWork joinsToolkit(CLSID_xtWorkerThread);

} // namespace

// Builds the table anew on each call: the DTM, then whatever PageClassEntries supplies, then
// CTreePPFrame. The DTM's row passes categories and WriteCatalogMarker, while the frame's row
// stops at the library id and leaves the rest to defaults.
std::vector<ClassEntry> ClassTable()
{
    std::vector<ClassEntry> classes{
        {CLSID_MyDTM, L"QMR07_R20A.MyDTM", L"MyDTM Class", IDR_MYDTM, CreateObject<CMyDTM>, LIBID_QMR07_R20ALib,
         DtmCategories, WriteCatalogMarker},
    };
    // The entries are moved to the end, so the DTM stays first.
    std::ranges::move(PageClassEntries(), std::back_inserter(classes));
    classes.push_back({CLSID_TreePPFrame, L"QMR07_R20A.TreePPFrame", L"TreePPFrame Class", IDR_TREEPPFRAME,
                       CreateObject<CTreePPFrame>, LIBID_QMR07_R20ALib});
    return classes;
}
