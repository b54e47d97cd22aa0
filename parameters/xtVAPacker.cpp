#include "parameters/xtVAPacker.h"

#include "platform/Scope.h"

bool CxtVAPacker::Pack(Variant& packed)
{
    std::vector<Variant> elements;
    const ScopedValue packing(m_packed, &elements);
    if (!Serialize())
        return false;
    packed = MakeList(elements);
    return true;
}

bool CxtVAPacker::Unpack(const VARIANT& packed)
{
    const ScopedValue<std::span<const VARIANT>> unpacking(m_unread, ElementsOf<VARIANT>(packed));
    return packed.vt == VT_LIST && Serialize();
}

// VT_VARIANT stands for any type.
template <class Member, class Reader>
bool CxtVAPacker::SerializeAs(VARTYPE type, Member& member, Reader read)
{
    if (m_packed)
    {
        m_packed->emplace_back(member);
        return true;
    }
    if (m_unread.empty() || (type != VT_VARIANT && m_unread.front().vt != type))
        return false;
    member = read(m_unread.front());
    m_unread = m_unread.subspan(1);
    return true;
}

bool CxtVAPacker::SerializeVariant(Variant& member)
{
    return SerializeAs(VT_VARIANT, member, [](const VARIANT& element) { return Variant(element); });
}

bool CxtVAPacker::SerializeBool(bool& member)
{
    return SerializeAs(VT_BOOL, member, [](const VARIANT& element) { return element.boolVal != VARIANT_FALSE; });
}

bool CxtVAPacker::SerializeByte(BYTE& member)
{
    return SerializeAs(VT_UI1, member, [](const VARIANT& element) { return element.bVal; });
}

bool CxtVAPacker::SerializeInt(int& member)
{
    return SerializeAs(VT_I4, member, [](const VARIANT& element) { return element.lVal; });
}

bool CxtVAPacker::SerializeInt(LONG& member)
{
    return SerializeAs(VT_I4, member, [](const VARIANT& element) { return element.lVal; });
}

bool CxtVAPacker::SerializeULONG(ULONG& member)
{
    return SerializeAs(VT_UI4, member, [](const VARIANT& element) { return element.ulVal; });
}

bool CxtVAPacker::SerializeBSTR(Bstr& member)
{
    return SerializeAs(VT_BSTR, member, [](const VARIANT& element) { return Bstr(element.bstrVal); });
}

bool CxtVAPacker::SerializePacker(CxtVAPacker& member)
{
    Variant element;
    if (m_packed)
        member.Pack(element);
    if (!SerializeVariant(element))
        return false;
    if (!m_packed)
        member.Unpack(element);
    return true;
}
