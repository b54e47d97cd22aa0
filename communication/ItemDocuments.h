#pragma once

// The DTMItemListSchema documents of single-item access.

#include "foundation/DtmMixin.h"
#include "parameters/ParamCollection.h"

#include <optional>

enum class ItemAccess
{
    Instance, // the data set
    Device,
};

// Describes the parameters that are exposed to this kind of access.
Bstr WriteItemInfoList(DtmCore& dtm, const CParamCollection& parameters, ItemAccess access);

// One ItemKind line for each bit of the mask that has a name; "others" when there is none.
std::wstring WriteItemKinds(ULONG mask);

enum class ItemQuality
{
    Good,
    Bad,
};

enum class ItemError
{
    InvalidValue,
    NoLock,
    NoConnection,
};

// What a DtmItem says of one item of a request.
struct ItemAnswer
{
    ItemAnswer(ItemQuality itemQuality, const VARIANT& value);
    ItemAnswer(ItemQuality itemQuality, ItemError error);

    ItemQuality quality;
    std::wstring content;
    std::optional<Bstr> time; // now, unless set
};

std::wstring WriteItem(TextView idText, const ItemAnswer& answer);
Bstr WriteItemList(TextView items);
