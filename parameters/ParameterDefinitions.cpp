/*
 * Turns range, list and text definitions into ParInfo records and puts them into a collection.
 * Each Add function works on its own copy of the parameter, fills in limits, default and value,
 * and hands the copy over last. A failed check only sets a flag, so the record is added either
 * way. Both converters work through a temporary and leave the result empty when they fail, so no
 * member keeps a stale value from the incoming parameter.
 */
#include "parameters/ParameterDefinitions.h"

#include "foundation/Enumerations.h"
#include "foundation/FdtVariant.h"
#include "foundation/Hex.h"

namespace
{

// Replaces whatever address and unit the parameter brought. The default numbers, 0xFFFFFFFF and 0,
// make both empty.
ParInfo WithNumbers(ParInfo parameter, AddressAndUnit numbers)
{
    parameter.address = numbers.address == AddressAndUnit::NoAddress ? Variant() : Variant(numbers.address);
    parameter.unit = numbers.unit == AddressAndUnit::NoUnit ? Variant() : Variant(numbers.unit);
    return parameter;
}

Variant MakeEnumerationList(std::span<const ListEntry> entries)
{
    std::vector<std::wstring> texts;
    for (const ListEntry& entry : entries)
        texts.push_back(FormatEnumerationEntry(entry.value, entry.label));
    return MakeBSTRArray(texts);
}

// Empty when the texts can stay.
std::wstring ZeroFillFor(const TextDefinition& texts)
{
    // _wtoi gives 0 for text that does not begin with a number, so such limits never cause a fill.
    // The limits are compared as text: "4" and "04" count as different.
    const int length = _wtoi(TextView(texts.minimum).c_str());
    if (length <= 0 || TextView(texts.minimum) != TextView(texts.maximum))
        return {};
    // Limits of "4" ask for 8 digits. A value "0A0B" has only 4, so eight zeros come back, even if
    // the default was long enough.
    const std::size_t digits = 2 * static_cast<std::size_t>(length);
    const bool tooShort = TextView(texts.value).size() < digits || TextView(texts.defaultValue).size() < digits;
    return std::wstring(tooShort ? digits : 0, L'0');
}

bool IsConsistent(const RangeDefinition& range)
{
    // Equal limits switch the check off: 0 to 0 accepts a default of 7. Reversed limits such as 10
    // to 5 admit no number and so fail.
    const auto inRange = [&](double number) { return range.minimum <= number && number <= range.maximum; };
    return range.minimum == range.maximum || (inRange(range.defaultValue) && inRange(range.value));
}

bool ConvertLimits(const TextDefinition& texts, VARTYPE type, ParInfo& parameter)
{
    // Both conversions run before the results are combined, so the maximum is written even when
    // the minimum fails.
    const bool minimum = ConvertTextToVariant(texts.minimum, type, parameter.minimum);
    const bool maximum = ConvertTextToVariant(texts.maximum, type, parameter.maximum);
    return minimum && maximum;
}

void Resize(Variant& array, ULONG count)
{
    if (!(array.vt & VT_ARRAY) || !array.parray)
        return;
    // Keeps the lower bound, since only the number of elements is to change.
    SAFEARRAYBOUND bound{count, array.parray->rgsabound[0].lLbound};
    ThrowIfFailed(SafeArrayRedim(array.parray, &bound));
}

} // namespace

void AddRangeParameter(CParamCollection& collection, ParInfo parameter, const RangeDefinition& range)
{
    CheckRangeDefinition(range, parameter);
    collection.Add(MakeParInfo(std::move(parameter)));
}

void AddIntegerParameter(CParamCollection& collection, ParInfo parameter, const RangeDefinition& range,
                         AddressAndUnit numbers)
{
    AddRangeParameter(collection, WithNumbers(std::move(parameter), numbers), range);
}

void AddEnumParameter(CParamCollection& collection, ParInfo parameter, const ListDefinition& list)
{
    // A list has no limits to check, so neither Check function runs. The default and value keep
    // the type that Variant gives them and are not converted to varType.
    parameter.enumeration = MakeEnumerationList(list.entries);
    parameter.defaultValue = Variant(list.defaultValue);
    parameter.value = Variant(list.value);
    collection.Add(MakeParInfo(std::move(parameter)));
}

void AddByteEnumParameter(CParamCollection& collection, ParInfo parameter, const ListDefinition& list,
                          AddressAndUnit numbers)
{
    AddEnumParameter(collection, WithNumbers(std::move(parameter), numbers), list);
}

void AddStringParameter(CParamCollection& collection, ParInfo parameter, const TextDefinition& texts,
                        AddressAndUnit numbers)
{
    TextDefinition filled = texts;
    const std::wstring zeros = ZeroFillFor(texts);
    if (!zeros.empty())
        filled.defaultValue = filled.value = zeros.c_str();
    // Must come before the move below, because it writes the converted texts and the flags into
    // `parameter`.
    CheckTextDefinition(filled, parameter);
    collection.Add(MakeParInfo(WithNumbers(std::move(parameter), numbers)));
}

void CheckRangeDefinition(const RangeDefinition& range, ParInfo& parameter)
{
    bool converted = ConvertDoubleToVariant(range.minimum, parameter.varType, parameter.minimum);
    // `&=` does not short-circuit: all four members are written even after one has failed.
    converted &= ConvertDoubleToVariant(range.maximum, parameter.varType, parameter.maximum);
    converted &= ConvertDoubleToVariant(range.defaultValue, parameter.varType, parameter.defaultValue);
    converted &= ConvertDoubleToVariant(range.value, parameter.varType, parameter.value);
    if (!converted || !IsConsistent(range))
        parameter.flags |= ParameterFlags::Invalid;
}

void CheckTextDefinition(const TextDefinition& texts, ParInfo& parameter)
{
    // For an array type the limits are first tried as element counts. If either is no number, both
    // are converted again in the array type, overwriting the first attempt.
    const bool limitsAreCounts = (parameter.varType & VT_ARRAY) && ConvertLimits(texts, VT_UI4, parameter);
    bool converted = limitsAreCounts || ConvertLimits(texts, parameter.varType, parameter);
    converted &= ConvertTextToVariant(texts.defaultValue, parameter.varType, parameter.defaultValue);
    converted &= ConvertTextToVariant(texts.value, parameter.varType, parameter.value);
    if (!converted)
        parameter.flags |= ParameterFlags::Disabled;
    else if (limitsAreCounts)
        Resize(parameter.value, parameter.minimum.ulVal);
}

bool ConvertDoubleToVariant(double number, VARTYPE type, Variant& result)
{
    Variant converted;
    // A conversion that succeeds but yields another VARTYPE counts as failed.
    const bool ok = SUCCEEDED(ChangeVariantType(converted, Variant(number), type)) && converted.vt == type;
    result = ok ? std::move(converted) : Variant();
    return ok;
}

bool ConvertTextToVariant(TextView text, VARTYPE type, Variant& result)
{
    Variant converted;
    // Byte arrays are read as hexadecimal digits: "0A0B" gives two bytes.
    const bool ok = SUCCEEDED(type == VT_BYTES ? HexStringToByteArray(text, converted, /*keepEmpty*/ true)
                                               : ChangeVariantType(converted, Variant(text), type));
    result = ok ? std::move(converted) : Variant();
    return ok;
}
