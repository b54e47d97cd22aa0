#include "pages/TreePPFrame.h"

#include "activex/FrameResourceIds.h"
#include "pages/PageClasses.h"

CTreePPFrame::CTreePPFrame()
    : CxtFDT_WtlTreePPFrameImpl(CLSID_TreePPFrame, LIBID_QMR07_R20ALib, IDD_PPFRAME, GetParameterMap()),
      CxtFDT_IDtmActiveXControlImpl(static_cast<CxtFDT_BaseActiveXImplEx&>(*this))
{
}

std::vector<CActXParInfo> CTreePPFrame::GetParameterMap()
{
    return {
        {.parameterId = ParameterId::Device, .label = L"Device", .valueControlId = IDC_PPFRAME_HEADER, .format = L"%s"},
        {.parameterId = ParameterId::DeviceType, .label = L"DeviceType", .valueControlId = IDC_PPFRAME_HEADER},
    };
}

std::vector<CLSID> CTreePPFrame::PropertyPages() const
{
    return PageClassIds();
}
