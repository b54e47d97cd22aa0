#include "activex/DtmParameters.h"

#include "foundation/Enumerations.h"
#include "foundation/FdtVariant.h"
#include "parameters/ParameterAccess.h"

namespace
{

// IxtFdtParameterHandler4::GetParameterInfo with every output: a proxy takes no null pointer.
struct ParameterSummary
{
    HRESULT Read(const ComPtr<IxtFdtParameterHandler4>& handler, ULONG id)
    {
        RETURN_HR_IF(E_FAIL, !handler);
        return handler->GetParameterInfo(Variant(id), value.put(), name.put(), &type, minimum.put(), maximum.put(),
                                         defaultValue.put(), flags.put());
    }

    Variant value, minimum, maximum, defaultValue, flags;
    Bstr name;
    VARTYPE type = VT_EMPTY;
};

template <class Enum>
HRESULT ReadEnumAttribute(IUnknown* dtm, ULONG id, ULONG attribute, Enum& result)
{
    ULONG number = 0;
    RETURN_IF_FAILED(ReadParameterAttribute(dtm, id, attribute, number));
    result = static_cast<Enum>(number);
    return S_OK;
}

} // namespace

bool DtmParameters::Exists(ULONG id) const
{
    return HasParameter(m_handler.get(), id);
}

HRESULT DtmParameters::GetAttribute(ULONG id, ULONG attribute, Variant& value) const
{
    return ReadParameterAttribute(m_handler.get(), id, attribute, value);
}

HRESULT DtmParameters::GetOrigin(ULONG id, ParameterOrigin& origin) const
{
    return ReadEnumAttribute(m_handler.get(), id, ParInfoAttribute::Origin, origin);
}

HRESULT DtmParameters::GetValueKind(ULONG id, ParameterValueKind& kind) const
{
    return ReadEnumAttribute(m_handler.get(), id, ParInfoAttribute::ValueKind, kind);
}

HRESULT DtmParameters::GetFlags(ULONG id, ULONG& flags) const
{
    ParameterSummary summary;
    RETURN_IF_FAILED(summary.Read(m_handler, id));
    return VariantToULONG(summary.flags, flags);
}

HRESULT DtmParameters::GetParameterDataType(ULONG id, VARTYPE& type) const
{
    ParameterSummary summary;
    RETURN_IF_FAILED(summary.Read(m_handler, id));
    type = summary.type;
    return S_OK;
}

HRESULT DtmParameters::GetParameterDetails(ULONG id, Variant& minimum, Variant& maximum) const
{
    ParameterSummary summary;
    RETURN_IF_FAILED(summary.Read(m_handler, id));
    minimum = std::move(summary.minimum);
    maximum = std::move(summary.maximum);
    return S_OK;
}

HRESULT DtmParameters::GetDataSetValue(ULONG id, Variant& value) const
{
    RETURN_HR_IF(E_FAIL, !m_handler);
    return m_handler->GetParameterValue(Variant(id), value.put());
}

HRESULT DtmParameters::SetDataSetValue(ULONG id, const VARIANT& value) const
{
    RETURN_HR_IF(E_INVALIDARG, value.vt == VT_EMPTY);
    RETURN_HR_IF(E_FAIL, !m_handler);
    return m_handler->ChangeParameterValue(Variant(id), value);
}

HRESULT DtmParameters::GetDeviceValue(ULONG id, Variant& value) const
{
    RETURN_HR_IF(E_FAIL, !HasParameterInfo());
    return GetAttribute(id, ParInfoAttribute::DeviceValue, value);
}

HRESULT DtmParameters::CheckOnlineParameter(ULONG id) const
{
    RETURN_HR_IF(E_POINTER, !m_handler);
    VARIANT_BOOL done = VARIANT_FALSE;
    RETURN_IF_FAILED(m_handler->ReadDeviceParameterSync(Variant(id), &done));
    return done == VARIANT_TRUE ? S_OK : E_FAIL;
}

HRESULT DtmParameters::GetValueText(ULONG id, const VARIANT& value, Bstr& text) const
{
    Variant converted;
    RETURN_IF_FAILED(ChangeVariantType(converted, value, VT_BSTR));
    text = Bstr(TextOf(converted));

    ParameterValueKind kind{};
    RETURN_IF_FAILED(GetValueKind(id, kind));
    RETURN_HR_IF(S_OK, kind != ParameterValueKind::Enumeration);
    Variant list;
    RETURN_IF_FAILED(GetAttribute(id, ParInfoAttribute::Enumeration, list));
    RETURN_IF_FAILED(ChangeVariantType(converted, value, VT_I4));
    if (const auto entry = FindEnumerationEntryByValue(list, converted.lVal))
        text = Bstr(entry->label);
    return S_OK;
}

ULONG DtmParameters::Validate(ULONG id, const VARIANT& value) const
{
    const auto validation = m_handler.As<IxtFdtParameterValidation>();
    ULONG flags = 0;
    const bool checked = validation && SUCCEEDED(validation->ValidateParameterValue(Variant(id), value, &flags));
    return checked ? flags : ParameterFlags::Invalid;
}

HRESULT DtmParameters::WriteToDataSet(ULONG id, const VARIANT& value) const
{
    const auto validation = m_handler.As<IxtFdtParameterValidation>();
    RETURN_HR_IF(S_FALSE, !validation);
    VARIANT_BOOL ok = VARIANT_FALSE;
    RETURN_IF_FAILED(validation->ValidateAndChangeValue(Variant(id), value, &ok));
    return ok ? S_OK : S_FALSE;
}

HRESULT DtmParameters::WriteToDevice(ULONG id, const VARIANT& value) const
{
    RETURN_HR_IF(E_POINTER, !m_handler);
    VARIANT_BOOL done = VARIANT_FALSE;
    RETURN_IF_FAILED(m_handler->WriteDeviceParameterSync(Variant(id), value, &done));
    return done == VARIANT_TRUE ? S_OK : S_FALSE;
}
