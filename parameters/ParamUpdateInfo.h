#pragma once

#include "parameters/xtVAPacker.h"

#include <optional>

// A subscription: a parameter that is to be read from the device again and again.
struct SParamUpdateInfo : CxtVAPacker
{
    SParamUpdateInfo() = default;
    SParamUpdateInfo(ULONG id, ULONG milliseconds) noexcept : parameterId(id), cycleTime(milliseconds) {}

    ULONG parameterId = 0;
    ULONG cycleTime = 0; // milliseconds

private:
    bool Serialize() override { return SerializeULONG(parameterId) && SerializeULONG(cycleTime); }
};

// The position of the first subscription of this parameter.
std::optional<std::size_t> FindParamUpdateInfo(std::span<const SParamUpdateInfo> list, ULONG id) noexcept;

// A VT_LIST of packed records.
HRESULT PackParamUpdateInfoList(std::span<const SParamUpdateInfo> list, Variant& packed);

// VT_EMPTY is an empty list. E_INVALIDARG for any other type; E_FAIL at the first element that is no subscription.
HRESULT UnpackParamUpdateInfoList(const VARIANT& packed, std::vector<SParamUpdateInfo>& list);
