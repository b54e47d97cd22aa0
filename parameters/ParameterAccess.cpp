#include "parameters/ParameterAccess.h"

#include "foundation/FdtVariant.h"
#include "platform/Dispatch.h"

HRESULT ReadParameterAttribute(IUnknown* dtm, ULONG id, ULONG attribute, Variant& value)
{
    const auto info = QueryAs<IxtFdtParameterInfo>(dtm);
    RETURN_HR_IF(E_NOINTERFACE, !info);
    Variant answer;
    RETURN_IF_FAILED(info->GetParameterAttribute(Variant(id), Variant(attribute), answer.put()));
    value = std::move(answer);
    return S_OK;
}

HRESULT ReadParameterAttribute(IUnknown* dtm, ULONG id, ULONG attribute, ULONG& number)
{
    Variant value;
    RETURN_IF_FAILED(ReadParameterAttribute(dtm, id, attribute, value));
    return VariantToULONG(value, number);
}

HRESULT ReadParameterAttribute(IUnknown* dtm, ULONG id, ULONG attribute, Bstr& text)
{
    Variant value;
    RETURN_IF_FAILED(ReadParameterAttribute(dtm, id, attribute, value));
    return VariantToBSTR(value, text);
}

HRESULT WriteParameterAttribute(IUnknown* dtm, ULONG id, ULONG attribute, const VARIANT& value)
{
    const auto info = QueryAs<IxtFdtParameterInfo>(dtm);
    RETURN_HR_IF(E_NOINTERFACE, !info);
    return info->SetParameterAttribute(Variant(id), Variant(attribute), value);
}

bool HasParameter(IUnknown* dtm, ULONG id)
{
    Variant exists;
    ReadParameterAttribute(dtm, id, ParInfoAttribute::Exists, exists);
    return exists.vt == VT_BOOL && exists.boolVal != VARIANT_FALSE;
}

bool IsValidValue(IUnknown* dtm, ULONG id, const VARIANT& value)
{
    const auto validation = QueryAs<IxtFdtParameterValidation>(dtm);
    ULONG flags = 0;
    return validation && SUCCEEDED(validation->ValidateParameterValue(Variant(id), value, &flags)) &&
           !(flags & ParameterFlags::Invalid);
}

HRESULT ReadParameterIds(IUnknown* dtm, std::vector<ULONG>& ids)
{
    const auto info = QueryAs<IxtFdtParameterInfo>(dtm);
    RETURN_HR_IF(E_NOINTERFACE, !info);
    Variant answer;
    ULONG count = 0;
    RETURN_IF_FAILED(info->GetParameterCount(answer.put()));
    RETURN_IF_FAILED(VariantToULONG(answer, count));

    std::vector<ULONG> found;
    for (ULONG index = 0; index < count; ++index)
    {
        RETURN_IF_FAILED(info->GetParameterId(Variant(index), answer.put()));
        RETURN_IF_FAILED(VariantToULONG(answer, found.emplace_back()));
    }
    ids = std::move(found);
    return S_OK;
}
