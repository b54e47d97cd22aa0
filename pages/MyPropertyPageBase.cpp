#include "pages/MyPropertyPageBase.h"

#include "activex/ValueText.h"
#include "interfaces/DtmFunctions.h"
#include "pages/PageClasses.h"
#include "parameters/DeviceTable.h"

#include <cmath>
#include <limits>

namespace
{

// How many steps of the raw value make one unit; 1 for a parameter without decimal places.
int StepsPerUnit(ULONG id) noexcept
{
    int steps = 1;
    for (unsigned place = 0; place < DecimalPlacesOf(id); ++place)
        steps *= 10;
    return steps;
}

} // namespace

CMyPropertyPageBase::CMyPropertyPageBase(const PageDefinition& page)
    : CxtFDT_BasePropertyPageImpl(PageClassId(page),
                                  {page.DialogId(), page.TitleId(), page.HelpFileId(), page.DocStringId()},
                                  GetParameterMap(page))
{
}

STDMETHODIMP CMyPropertyPageBase::InitPage(BSTR functionCall, IUnknown* dtm, VARIANT_BOOL* result)
try
{
    RETURN_HR_IF(E_POINTER, !result);
    CxtFDT_BasePropertyPageImpl::InitPage(functionCall, dtm, result);

    // Only now can the call be read: the schemas come with the registration.
    XmlDocument document;
    RETURN_HR_IF(S_FALSE, FAILED(XmlHandler().LoadXMLDocument(functionCall, document)));
    if (const ULONG type = DialogTypeFor(document); type != GetDialogType())
    {
        StoreDialogType(type);
        if (type == DIALOG_TYPE_ONLINE)
            ShowKnownDeviceValues();
        VARIANT_BOOL ok = VARIANT_FALSE;
        Init(dtm, &ok);
    }
    return S_OK;
}
CATCH_RETURN()

// Every page starts offline. The data set's values must be gone before the device is waited for.
void CMyPropertyPageBase::ShowKnownDeviceValues()
{
    for (const Row& row : Rows())
        UpdateParameterFromDevice(row.parameterId);
}

ULONG CMyPropertyPageBase::DialogTypeFor(const XmlDocument& functionCall) const
{
    LONG function = NoFunction;
    ReadXPathI4(functionCall.get(), L"*/FDTFunctionCall/@func:functionId", function);
    switch (function)
    {
    case OfflineParameterizeFunction:
        return DIALOG_TYPE_OFFLINE;
    case OnlineParameterizeFunction:
        return DIALOG_TYPE_ONLINE;
    default:
        return GetDialogType();
    }
}

// A page that opens after the DTM has connected has missed that event.
STDMETHODIMP CMyPropertyPageBase::Init(IUnknown* dtm, VARIANT_BOOL* ok)
{
    RETURN_IF_FAILED(CxtFDT_BasePropertyPageImpl::Init(dtm, ok));
    if (GetDtmState() == DtmState::Online)
        SendToSelf(AXMSG_DTM_EVENT, Variant(static_cast<LONG>(DtmEvent::Connected)));
    return S_OK;
}

HRESULT CMyPropertyPageBase::DisplayParameterValue(ULONG id, const VARIANT& value)
{
    const int steps = StepsPerUnit(id);
    if (steps == 1 || value.vt == VT_EMPTY)
        return CxtFDT_BasePropertyPageImpl::DisplayParameterValue(id, value);
    if (value.vt == VT_UI2)
        return CxtFDT_BasePropertyPageImpl::DisplayParameterValue(id, Variant(static_cast<float>(value.uiVal) / steps));

    // A stored value that did not convert keeps its own type: its bytes are no raw value. It shows as on a row
    // without decimal places, so that 70000 does not look like 7000.0.
    const auto text = FormatValue(value, WholeNumberFormat);
    return CxtFDT_BasePropertyPageImpl::DisplayParameterValue(id, text ? Variant(*text) : Variant(value));
}

HRESULT CMyPropertyPageBase::ReadParameterDisplayByID(ULONG id, Variant& value)
{
    const int steps = StepsPerUnit(id);
    Row* row = FindRow(id);
    if (steps == 1 || !row || row->valueControlId == 0)
        return CxtFDT_BasePropertyPageImpl::ReadParameterDisplayByID(id, value);

    float number = 0;
    RETURN_IF_FAILED(ReadControlNumber(*row, number));
    const double raw = std::round(static_cast<double>(number) * steps);
    RETURN_HR_IF(DISP_E_OVERFLOW, !(raw >= 0 && raw <= std::numeric_limits<USHORT>::max()));
    value = Variant(static_cast<USHORT>(raw));
    return S_OK;
}
