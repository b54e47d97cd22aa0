#include "communication/ParameterQueries.h"

#include "foundation/FdtVariant.h"
#include "parameters/ParameterFlags.h"

HRESULT LoadAddressInformation(IxtFdtParameterHandler4& handler, const VARIANT& id, XmlDocument& address)
{
    Variant value;
    Bstr text;
    RETURN_IF_FAILED(handler.GetParameterAddress(id, value.put()));
    RETURN_IF_FAILED(VariantToBSTR(value, text));
    RETURN_HR_IF(E_FAIL, !text.view().starts_with(L'<'));
    return ReloadXMLDocument(text, address);
}

HRESULT IsDeviceParameter(IxtFdtParameterHandler4& handler, const VARIANT& id, bool& isDevice)
{
    Variant origin;
    RETURN_IF_FAILED(handler.GetParameterOrigin(id, origin.put()));
    RETURN_HR_IF(E_UNEXPECTED, origin.vt != VT_UI4);
    isDevice = static_cast<ParameterOrigin>(origin.ulVal) == ParameterOrigin::Device;
    return S_OK;
}

HRESULT ReadListItems(IUnknown* dtm, const VARIANT& list, Variant& items)
{
    const auto lists = QueryAs<IxtFDTParamList>(dtm);
    RETURN_HR_IF(E_NOINTERFACE, !lists);
    VARIANT_BOOL done = VARIANT_FALSE;
    RETURN_IF_FAILED(lists->GetListItems(list, items.put(), &done));
    return done ? S_OK : E_FAIL;
}
