// The callbacks of single parameters and the event handlers of parameter lists.

#include "parameters/xtFDT_ParameterHandlerImpl.h"

#include "foundation/FdtVariant.h"
#include "parameters/ParameterValue.h"

#include <algorithm>

namespace
{

std::optional<ULONG> EventOf(TransferHookType type) noexcept
{
    using namespace ParameterEvent;
    switch (type)
    {
    case TransferHookType::BeforeRead:
        return Before | Transfer | Read;
    case TransferHookType::AfterRead:
        return After | Transfer | Read;
    case TransferHookType::BeforeWrite:
        return Before | Transfer | Write;
    case TransferHookType::AfterWrite:
        return After | Transfer | Write;
    default:
        return std::nullopt;
    }
}

HRESULT TopLevelListHolds(IxtFDTParamList& lists, const VARIANT& listName, ULONG id, bool& holds)
{
    Variant names;
    VARIANT_BOOL done = VARIANT_FALSE;
    RETURN_IF_FAILED(lists.GetChildLists(Variant(), names.put(), &done));
    RETURN_HR_IF(E_FAIL, !done);
    RETURN_HR_IF(E_INVALIDARG, names.vt != VT_LIST);

    Variant items;
    const auto isTheList = [&](const VARIANT& name) { return IsSameValue(name, listName); };
    if (std::ranges::any_of(ElementsOf<VARIANT>(names), isTheList))
        RETURN_IF_FAILED(lists.GetListItems(listName, items.put(), &done));
    const auto isTheId = [&](const VARIANT& item) { return IntegerBitsOf(item) == id; };
    holds = std::ranges::any_of(ElementsOf<VARIANT>(items), isTheId);
    return S_OK;
}

} // namespace

HRESULT CxtFDT_ParameterHandlerImpl::CallTransferHook(ULONG id, TransferHookType type)
{
    const HRESULT result = m_collection.CallParameterCallback(id, type, this);
    const std::optional<ULONG> event = EventOf(type);
    return SUCCEEDED(result) && event ? DispatchParameterEvent(id, *event, Variant()) : result;
}

HRESULT CxtFDT_ParameterHandlerImpl::DispatchParameterEvent(ULONG id, ULONG event, const VARIANT& argument)
{
    const auto client = Dtm().Query<IxtFdtCommunicationClient4>();
    RETURN_HR_IF(E_POINTER, !client);
    SParamEventHandler handler;
    const HRESULT result = FindParameterEventHandler(id, event, handler);
    return handler.callback ? handler.callback(this, client.get(), Variant(id), argument) : result;
}

HRESULT CxtFDT_ParameterHandlerImpl::FindParameterEventHandler(ULONG id, ULONG event, SParamEventHandler& handler)
{
    handler.callback = nullptr;
    const auto lists = Dtm().Query<IxtFDTParamList>();
    RETURN_HR_IF(S_FALSE, !lists);

    for (const SParamEventHandler& candidate : m_eventHandlers)
    {
        bool applies = false;
        if ((event & candidate.eventMask) && (event & candidate.eventMask2))
            RETURN_IF_FAILED(TopLevelListHolds(*lists, candidate.listName, id, applies));
        if (applies)
        {
            handler = candidate;
            break;
        }
    }
    return S_OK;
}
