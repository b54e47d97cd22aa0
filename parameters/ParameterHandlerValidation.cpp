// Whether a value is one that its parameter may take.

#include "parameters/xtFDT_ParameterHandlerImpl.h"

#include "foundation/DisplayText.h"
#include "foundation/Enumerations.h"
#include "foundation/FdtVariant.h"
#include "parameters/ParameterValue.h"

namespace
{

bool ConvertsTo(const VARIANT& value, VARTYPE type)
{
    Variant converted;
    return value.vt == type || SUCCEEDED(ChangeVariantType(converted, value, type));
}

bool FitsMaximumLength(const ParInfo& parameter, TextView text)
{
    Bstr maximum;
    if (FAILED(VariantToBSTR(parameter.maximum, maximum)) || maximum.empty())
        return true;
    // An odd maximum allows one character more.
    const LONGLONG limit = std::max(0L, std::wcstol(maximum.c_str(), nullptr, 10));
    return std::ssize(text) <= limit + limit % 2;
}

// The type information may name a narrower type: <TypeInformation><Simple type="VT_UI1"/></TypeInformation>.
bool CheckTypeInformation(const ParInfo& parameter, const VARIANT& value)
{
    const TextView xml = TextOf(parameter.typeInformation);
    XmlDocument document;
    Bstr typeName;
    if (xml.empty() || FAILED(CreateXMLDocument(xml, document)) ||
        FAILED(ReadXPathBSTR(document.get(), L"TypeInformation/Simple/@type", typeName)))
        return true;
    const VARTYPE type = StringToVarType(typeName);
    return type == VT_EMPTY || ConvertsTo(value, type);
}

bool IsInRange(const ParInfo& parameter, const VARIANT& value)
{
    if (parameter.varType == VT_BSTR || parameter.varType == VT_BOOL || parameter.varType == VT_BYTES ||
        IsSameValue(parameter.minimum, parameter.maximum))
        return true;

    Variant minimum;
    Variant maximum;
    Variant number;
    if (FAILED(ChangeVariantType(minimum, parameter.minimum, VT_R8)) ||
        FAILED(ChangeVariantType(maximum, parameter.maximum, VT_R8)) || FAILED(ChangeVariantType(number, value, VT_R8)))
        return true;
    return minimum.dblVal <= number.dblVal && number.dblVal <= maximum.dblVal;
}

bool ValidatePlainValue(const ParInfo& parameter, const VARIANT& value)
{
    if (value.vt == VT_EMPTY || !ConvertsTo(value, parameter.varType))
        return false;
    if (parameter.varType == VT_BSTR && !FitsMaximumLength(parameter, TextOf(value)))
        return false;
    return CheckTypeInformation(parameter, value) && IsInRange(parameter, value);
}

HRESULT ValidateEnumerationValue(const ParInfo& parameter, const VARIANT& value, bool& valid)
{
    RETURN_HR_IF(E_FAIL, parameter.enumeration.vt != VT_TEXTS);
    Variant number;
    valid = SUCCEEDED(ChangeVariantType(number, value, parameter.varType)) &&
            SUCCEEDED(ChangeVariantType(number, number, VT_I4)) &&
            FindEnumerationEntryByValue(parameter.enumeration, number.lVal);
    return S_OK;
}

HRESULT ValidateBitEnumerationValue(const ParInfo& parameter, const VARIANT& value, bool& valid)
{
    ULONG unlistedBits = 0;
    RETURN_IF_FAILED(VariantToULONG(value, unlistedBits));
    std::vector<EnumerationEntry> entries;
    RETURN_IF_FAILED(GetEnumerationEntries(parameter.enumeration, entries));
    for (const EnumerationEntry& entry : entries)
        unlistedBits &= ~static_cast<ULONG>(entry.value);
    valid = unlistedBits == 0;
    return S_OK;
}

HRESULT CheckValue(const ParInfo& parameter, const VARIANT& value, bool& valid)
{
    switch (parameter.valueKind)
    {
    case ParameterValueKind::Plain:
        valid = ValidatePlainValue(parameter, value);
        return S_OK;
    case ParameterValueKind::Enumeration:
        return ValidateEnumerationValue(parameter, value, valid);
    case ParameterValueKind::BitEnumeration:
        return ValidateBitEnumerationValue(parameter, value, valid);
    }
    return E_FAIL;
}

// Floating-point values that the user sees as one and the same have not changed.
HRESULT CompareWithStored(const ParInfo& parameter, const VARIANT& value, LCID language, bool& same)
{
    if (parameter.varType != VT_R4 && parameter.varType != VT_R8)
    {
        same = IsSameValue(parameter.value, value);
        return S_OK;
    }

    SNumberFormat format;
    RETURN_IF_FAILED(InitNumberFormat(format, language));
    format.ValueType = parameter.varType;
    Bstr storedText;
    Bstr newText;
    RETURN_IF_FAILED(FormatNumberForDisplay(parameter.value, storedText, format));
    RETURN_IF_FAILED(FormatNumberForDisplay(value, newText, format));
    same = storedText == newText;
    return S_OK;
}

} // namespace

HRESULT CxtFDT_ParameterHandlerImpl::Validate(ULONG id, const VARIANT& value, ULONG& flags)
{
    const ParInfo* parameter = FindParameter(id);
    RETURN_HR_IF(E_INVALIDARG, !parameter);
    flags = parameter->flags;
    RETURN_HR_IF(S_OK, flags & ParameterFlags::Disabled);

    bool valid = false;
    RETURN_IF_FAILED(CheckValue(*parameter, value, valid));
    flags = valid ? flags & ~ParameterFlags::Invalid : flags | ParameterFlags::Invalid;

    bool same = false;
    RETURN_IF_FAILED(CompareWithStored(*parameter, value, Dtm().Language(), same));
    if (!same)
        flags |= ParameterFlags::Changed;
    else if (parameter->IsDeviceParameter())
        flags &= ~ParameterFlags::Changed;
    return S_OK;
}

STDMETHODIMP CxtFDT_ParameterHandlerImpl::ValidateParameterValue(VARIANT id, VARIANT value, ULONG* result)
try
{
    RETURN_HR_IF(E_INVALIDARG, !result);
    *result = ParameterFlags::Disabled;
    ULONG key = 0;
    RETURN_IF_FAILED(VariantToULONG(id, key));
    return Validate(key, value, *result);
}
CATCH_RETURN()

STDMETHODIMP CxtFDT_ParameterHandlerImpl::ValidateAndChangeValue(VARIANT id, VARIANT value, VARIANT_BOOL* ok)
try
{
    RETURN_HR_IF(E_INVALIDARG, !ok);
    *ok = VARIANT_FALSE;
    ULONG key = 0;
    ULONG flags = 0;
    RETURN_IF_FAILED(VariantToULONG(id, key));
    RETURN_IF_FAILED(Validate(key, value, flags));

    if (!(flags & ParameterFlags::Disabled))
    {
        // An invalid value is stored, flagged. One that cannot be stored must not leave its flags on the old value.
        Variant converted;
        RETURN_IF_FAILED(ConvertForParameter(key, value, converted));
        RETURN_IF_FAILED(SetParameterValue(key, nullptr, &flags));
        RETURN_IF_FAILED(ChangeInBatch(key, converted, true));
    }
    *ok = VARIANT_TRUE;
    return S_OK;
}
CATCH_RETURN()
