#include "parameters/ParamUpdateInfo.h"

#include <algorithm>

std::optional<std::size_t> FindParamUpdateInfo(std::span<const SParamUpdateInfo> list, ULONG id) noexcept
{
    const auto found = std::ranges::find(list, id, &SParamUpdateInfo::parameterId);
    if (found == list.end())
        return std::nullopt;
    return found - list.begin();
}

HRESULT PackParamUpdateInfoList(std::span<const SParamUpdateInfo> list, Variant& packed)
{
    std::vector<Variant> elements;
    for (SParamUpdateInfo subscription : list)
        RETURN_HR_IF(E_FAIL, !subscription.Pack(elements.emplace_back()));
    packed = MakeList(elements);
    return S_OK;
}

HRESULT UnpackParamUpdateInfoList(const VARIANT& packed, std::vector<SParamUpdateInfo>& list)
{
    list.clear();
    RETURN_HR_IF(E_INVALIDARG, packed.vt != VT_EMPTY && packed.vt != VT_LIST);
    for (const VARIANT& element : ElementsOf<VARIANT>(packed))
    {
        SParamUpdateInfo subscription;
        RETURN_HR_IF(E_FAIL, !subscription.Unpack(element));
        list.push_back(subscription);
    }
    return S_OK;
}
