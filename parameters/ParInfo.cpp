#include "parameters/ParInfo.h"

#include "parameters/ParameterValue.h"
#include "platform/Module.h"

namespace
{

// Calls visit(attribute, member) for every member that has an attribute bit.
template <class Visitor>
void ForEachAttribute(Visitor visit)
{
    using namespace ParInfoAttribute;
    visit(Origin, &ParInfo::origin);
    visit(Address, &ParInfo::address);
    visit(Name, &ParInfo::name);
    visit(NameStringId, &ParInfo::nameStringId);
    visit(VarType, &ParInfo::varType);
    visit(Minimum, &ParInfo::minimum);
    visit(Maximum, &ParInfo::maximum);
    visit(Value, &ParInfo::value);
    visit(DefaultValue, &ParInfo::defaultValue);
    visit(Persistent, &ParInfo::persistent);
    visit(AuxInt1, &ParInfo::auxInt1);
    visit(AuxInt2, &ParInfo::auxInt2);
    visit(AuxText, &ParInfo::auxText);
    visit(Exposure, &ParInfo::exposure);
    visit(Flags, &ParInfo::flags);
    visit(Description, &ParInfo::description);
    visit(Enumeration, &ParInfo::enumeration);
    visit(ValueKind, &ParInfo::valueKind);
    visit(Unit, &ParInfo::unit);
    visit(Directives, &ParInfo::directives);
    visit(StringId, &ParInfo::stringId);
    visit(DeviceValue, &ParInfo::deviceValue);
    visit(TypeInformation, &ParInfo::typeInformation);
    visit(PrivateProperties, &ParInfo::privateProperties);
}

template <class Member>
Variant ToAttribute(const Member& member)
{
    if constexpr (std::same_as<Member, LONG>)
        return Variant(static_cast<ULONG>(member));
    else
        return Variant(member);
}

HRESULT FromAttribute(const VARIANT& source, Variant& member)
{
    member = source;
    return S_OK;
}

HRESULT FromAttribute(const VARIANT& source, Bstr& member)
{
    RETURN_HR_IF(E_INVALIDARG, source.vt != VT_BSTR);
    member = Bstr(source.bstrVal);
    return S_OK;
}

template <class Number>
HRESULT FromAttribute(const VARIANT& source, Number& member)
{
    const std::optional<ULONG> bits = IntegerBitsOf(source);
    RETURN_HR_IF(E_INVALIDARG, !bits);
    member = static_cast<Number>(*bits);
    return S_OK;
}

bool ConvertInPlace(Variant& value, VARTYPE type)
{
    if (value.vt == type)
        return true;
    Variant converted;
    if (FAILED(VariantChangeType(converted.put(), &value, 0, type)))
        return false;
    value = std::move(converted);
    return true;
}

} // namespace

ParameterCallback ParInfo::Callback(TransferHookType type) const noexcept
{
    switch (type)
    {
    case TransferHookType::BeforeRead:
        return beforeRead;
    case TransferHookType::AfterRead:
        return afterRead;
    case TransferHookType::BeforeWrite:
        return beforeWrite;
    case TransferHookType::AfterWrite:
        return afterWrite;
    case TransferHookType::BeforeChange:
        return beforeChange;
    case TransferHookType::AfterChange:
        return afterChange;
    }
    return nullptr;
}

void ParInfo::CopyAttributes(ULONG mask, const ParInfo& source)
{
    ForEachAttribute([&](ULONG bit, auto member) {
        if (mask & bit)
            this->*member = source.*member;
    });
}

HRESULT ParInfo::GetAttribute(ULONG attribute, Variant& result) const
{
    if (attribute == ParInfoAttribute::Persistent)
    {
        result = Variant(true);
        result.boolVal = static_cast<VARIANT_BOOL>(persistent); // as stored: 1 stays 1
        return S_OK;
    }

    HRESULT outcome = E_FAIL;
    ForEachAttribute([&](ULONG bit, auto member) {
        if (bit != attribute)
            return;
        result = ToAttribute(this->*member);
        outcome = S_OK;
    });
    return outcome;
}

HRESULT ParInfo::SetAttribute(ULONG attribute, const VARIANT& source)
{
    RETURN_HR_IF(E_FAIL, attribute == ParInfoAttribute::VarType);
    HRESULT outcome = E_FAIL;
    ForEachAttribute([&](ULONG bit, auto member) {
        if (bit == attribute)
            outcome = FromAttribute(source, this->*member);
    });
    return outcome;
}

ParInfo MakeParInfo(ParInfo definition)
{
    for (Variant* value : {&definition.value, &definition.defaultValue})
    {
        if (!ConvertInPlace(*value, definition.varType))
            value->reset();
    }
    definition.deviceValue = definition.defaultValue;
    ConvertInPlace(definition.minimum, definition.varType);
    ConvertInPlace(definition.maximum, definition.varType);

    if (definition.nameStringId != 0)
    {
        if (const std::wstring name = ModuleString(definition.nameStringId); !name.empty())
            definition.name = Bstr(name);
    }
    if (definition.stringId.empty())
        definition.stringId = definition.name;
    return definition;
}
