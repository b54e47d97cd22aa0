#include "platform/SafeArray.h"

#include <algorithm>

Variant MakeVector(VARTYPE elementType, std::size_t count)
{
    // Not SafeArrayCreateVector: its arrays are of fixed size, and lists grow.
    SAFEARRAYBOUND bound{static_cast<ULONG>(count), 0};
    Variant vector;
    vector.parray = ThrowIfNull(SafeArrayCreate(elementType, 1, &bound));
    vector.vt = VT_ARRAY | elementType;
    return vector;
}

Variant MakeByteArray(std::span<const BYTE> bytes)
{
    Variant array = MakeVector(VT_UI1, bytes.size());
    std::ranges::copy(bytes, ElementsOf<BYTE>(array).begin());
    return array;
}

Variant MakeList(std::span<const Variant> items)
{
    Variant list = MakeVector(VT_VARIANT, items.size());
    std::ranges::transform(items, ElementsOf<VARIANT>(list).begin(), [](Variant copy) { return copy.detach(); });
    return list;
}

Variant MakeList(std::initializer_list<Variant> items)
{
    return MakeList(std::span(items.begin(), items.size()));
}
