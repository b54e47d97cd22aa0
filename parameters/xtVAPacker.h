#pragma once

#include "platform/SafeArray.h"

#include <vector>

// The base of a record that crosses threads and components as a VT_LIST of its members. One routine serves both ways:
//
//     bool Serialize() override { return SerializeBSTR(text) && SerializeInt(percent); }
class CxtVAPacker
{
public:
    // `packed` is unchanged on failure.
    bool Pack(Variant& packed);

    // False for anything but a VT_LIST, and at the first element that is missing or of another type. The members
    // before that one are then filled.
    bool Unpack(const VARIANT& packed);

protected:
    CxtVAPacker() = default;
    CxtVAPacker(const CxtVAPacker&) noexcept {}
    CxtVAPacker& operator=(const CxtVAPacker&) noexcept { return *this; }
    virtual ~CxtVAPacker() = default;

    virtual bool Serialize() = 0;

    bool SerializeVariant(Variant& member);
    bool SerializeBool(bool& member);
    bool SerializeByte(BYTE& member);
    bool SerializeInt(int& member);
    bool SerializeInt(LONG& member);
    bool SerializeULONG(ULONG& member);
    bool SerializeBSTR(Bstr& member);

    // A nested record that does not pack or unpack is no failure of the outer one.
    bool SerializePacker(CxtVAPacker& member);

private:
    template <class Member, class Reader>
    bool SerializeAs(VARTYPE type, Member& member, Reader read);

    std::vector<Variant>* m_packed = nullptr; // while packing
    std::span<const VARIANT> m_unread;        // while unpacking
};
