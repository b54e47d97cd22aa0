// The collection and the attributes of its parameters.

#include "parameters/xtFDT_ParameterHandlerImpl.h"

#include "foundation/FdtVariant.h"

namespace
{

// VariantCopy clears its destination first, so a caller must pass an initialised VARIANT, or null
// for a result it does not want. A failed copy throws, so callers need a try block.
void HandOut(const Variant& value, VARIANT* optionalResult)
{
    if (optionalResult)
        ThrowIfFailed(VariantCopy(optionalResult, const_cast<Variant*>(&value)));
}

} // namespace

const ParInfo* CxtFDT_ParameterHandlerImpl::FindParameter(ULONG id) const noexcept
{
    // None is turned away before the search. The result points into the collection, so look it up
    // again after anything that may change the collection.
    return id == ParameterId::None ? nullptr : m_collection.Find(id);
}

HRESULT CxtFDT_ParameterHandlerImpl::GetParameterIdByIndex(ULONG index, ULONG& id) const noexcept
{
    // The index is a position, not an id: with three parameters, 0 to 2 are valid and 3 is
    // refused.
    RETURN_HR_IF(E_INVALIDARG, index >= GetCount());
    id = m_collection[index].id;
    return S_OK;
}

HRESULT CxtFDT_ParameterHandlerImpl::GetParameter(ULONG id, ParInfo& copy) const
{
    const ParInfo* parameter = FindParameter(id);
    RETURN_HR_IF(E_INVALIDARG, !parameter);
    copy = *parameter;
    return S_OK;
}

HRESULT CxtFDT_ParameterHandlerImpl::GetAttributes(ULONG id, ULONG mask, ParInfo& destination) const
{
    return m_collection.GetAttributes(id, mask, destination);
}

HRESULT CxtFDT_ParameterHandlerImpl::SetAttributes(ULONG id, ULONG mask, const ParInfo& source)
{
    return m_collection.SetAttributes(id, mask, source);
}

HRESULT CxtFDT_ParameterHandlerImpl::GetAttribute(ULONG id, ULONG attribute, Variant& value) const
{
    const ParInfo* parameter = FindParameter(id);
    // Answered before the null check, so an unknown id gives false with S_OK here, but
    // E_INVALIDARG for the other attributes.
    if (attribute == ParInfoAttribute::Exists)
    {
        value = Variant(parameter != nullptr);
        return S_OK;
    }
    return parameter ? parameter->GetAttribute(attribute, value) : E_INVALIDARG;
}

HRESULT CxtFDT_ParameterHandlerImpl::SetAttribute(ULONG id, ULONG attribute, const VARIANT& value)
{
    // Accepted and ignored, even for an unknown id. It does not create a parameter.
    RETURN_HR_IF(S_OK, attribute == ParInfoAttribute::Exists);
    ParInfo* parameter = m_collection.Find(id);
    return parameter ? parameter->SetAttribute(attribute, value) : E_INVALIDARG;
}

HRESULT CxtFDT_ParameterHandlerImpl::LoadParameterCollection(const CParamCollection& source)
{
    // A merge in which parameters already present win and keep their values. The first failure
    // ends it, and those added before stay in the collection.
    for (const ParInfo& parameter : source)
    {
        if (!ParameterExists(parameter.id))
            RETURN_IF_FAILED(AddParameter(parameter));
    }
    return S_OK;
}

Variant CxtFDT_ParameterHandlerImpl::TranslateParameterKey(const VARIANT& key) const
{
    // Translates both ways: an id gives the string id, a string id gives the id. The numeric
    // reading goes first, and a number that names no parameter gives an empty result without being
    // tried as text.
    ULONG id = 0;
    if (SUCCEEDED(VariantToULONG(key, id)))
    {
        const ParInfo* parameter = FindParameter(id);
        return parameter ? Variant(parameter->stringId) : Variant();
    }
    for (const ParInfo& parameter : m_collection)
    {
        // The type is tested before the key is read as text. If several parameters share a string
        // id, the first one is found.
        if (key.vt == VT_BSTR && parameter.stringId == TextOf(key))
            return Variant(parameter.id);
    }
    return {};
}

STDMETHODIMP CxtFDT_ParameterHandlerImpl::GetParameterInfo(VARIANT id, VARIANT* value, BSTR* name, VARTYPE* type,
                                                           VARIANT* minimum, VARIANT* maximum, VARIANT* defaultValue,
                                                           VARIANT* flags)
try
{
    // The id is settled before any output is touched. After that the outputs are filled one by
    // one, so a copy that fails leaves the earlier ones filled.
    ULONG key = 0;
    RETURN_IF_FAILED(VariantToULONG(id, key));
    const ParInfo* parameter = FindParameter(key);
    RETURN_HR_IF(E_INVALIDARG, !parameter);

    HandOut(parameter->value, value);
    HandOut(parameter->minimum, minimum);
    HandOut(parameter->maximum, maximum);
    HandOut(parameter->defaultValue, defaultValue);
    HandOut(Variant(parameter->flags), flags);
    if (type)
        *type = parameter->varType;
    // Ownership passes to the caller, who frees the string.
    if (name)
        *name = Bstr(parameter->name).detach();
    return S_OK;
}
CATCH_RETURN()

STDMETHODIMP CxtFDT_ParameterHandlerImpl::GetParameterValue(VARIANT id, VARIANT* value)
{
    return GetParameterAttribute(id, Variant(ParInfoAttribute::Value), value);
}

STDMETHODIMP CxtFDT_ParameterHandlerImpl::GetParameterAddress(VARIANT id, VARIANT* address)
{
    return GetParameterAttribute(id, Variant(ParInfoAttribute::Address), address);
}

STDMETHODIMP CxtFDT_ParameterHandlerImpl::SetParameterAddress(VARIANT id, VARIANT address)
{
    return SetParameterAttribute(id, Variant(ParInfoAttribute::Address), address);
}

STDMETHODIMP CxtFDT_ParameterHandlerImpl::GetParameterOrigin(VARIANT id, VARIANT* origin)
{
    // Checked here to answer E_POINTER; GetParameterAttribute would answer E_INVALIDARG for a null
    // result.
    RETURN_HR_IF(E_POINTER, !origin);
    return GetParameterAttribute(id, Variant(ParInfoAttribute::Origin), origin);
}

STDMETHODIMP CxtFDT_ParameterHandlerImpl::IsAvailable(VARIANT_BOOL* result)
{
    RETURN_HR_IF(E_POINTER, !result);
    *result = VARIANT_TRUE;
    return S_OK;
}

STDMETHODIMP CxtFDT_ParameterHandlerImpl::GetParameterCount(VARIANT* count)
{
    RETURN_HR_IF(E_POINTER, !count);
    *count = Variant(GetCount()).detach();
    return S_OK;
}

STDMETHODIMP CxtFDT_ParameterHandlerImpl::GetParameterId(VARIANT index, VARIANT* id)
try
{
    RETURN_HR_IF(E_POINTER, !id);
    ULONG position = 0;
    ULONG key = 0;
    // Both steps work on locals, so the caller's VARIANT is written only after they have
    // succeeded.
    RETURN_IF_FAILED(VariantToULONG(index, position));
    RETURN_IF_FAILED(GetParameterIdByIndex(position, key));
    *id = Variant(key).detach();
    return S_OK;
}
CATCH_RETURN()

STDMETHODIMP CxtFDT_ParameterHandlerImpl::GetParameterAttribute(VARIANT id, VARIANT attribute, VARIANT* value)
try
{
    RETURN_HR_IF(E_INVALIDARG, !value);
    ULONG key = 0;
    RETURN_IF_FAILED(VariantToULONG(id, key));

    Variant answer;
    // The type of the key decides: a BSTR names a private property, anything else must convert to
    // a ParInfoAttribute bit. The number 128 (0x80) thus asks for the value, while the text "128"
    // asks for a property of that name.
    if (attribute.vt == VT_BSTR)
    {
        const HRESULT result = GetPrivateProperty(key, TextOf(attribute), answer);
        // Success codes other than S_OK are passed on as well, and then the caller's result stays
        // as it was.
        RETURN_HR_IF(result, result != S_OK);
    }
    else
    {
        ULONG bit = 0;
        RETURN_IF_FAILED(VariantToULONG(attribute, bit));
        RETURN_IF_FAILED(GetAttribute(key, bit, answer));
    }
    // Cleared only once the answer is complete, so a failure leaves the old content. The caller
    // must therefore pass an initialised VARIANT.
    VariantClear(value);
    *value = answer.detach();
    return S_OK;
}
CATCH_RETURN()

STDMETHODIMP CxtFDT_ParameterHandlerImpl::SetParameterAttribute(VARIANT id, VARIANT attribute, VARIANT value)
try
{
    ULONG key = 0;
    RETURN_IF_FAILED(VariantToULONG(id, key));
    // The same split by key type as in GetParameterAttribute.
    if (attribute.vt == VT_BSTR)
        return SetPrivateProperty(key, TextOf(attribute), value);

    ULONG bit = 0;
    RETURN_IF_FAILED(VariantToULONG(attribute, bit));
    // Goes straight to the record, without the ValidateAndChangeValue step that WriteToDataSet
    // takes.
    return SetAttribute(key, bit, value);
}
CATCH_RETURN()
