/*
 * Keeps named channels in a vector and serves them through two COM interfaces that share that one
 * list. Lookup, removal and the duplicate check in Add resolve their key through Find, which
 * answers with an iterator, or end() when nothing matches. An enumerator gets its own vector of
 * channel references, so later changes to the collection neither disturb it nor end the channels
 * it still has to hand out.
 */
#include "toolkit/ChannelCollection.h"

#include <algorithm>
#include <span>

namespace
{

// Over the channels as they were when it was made.
class CChannelEnumerator : public IEnumVARIANT
{
public:
    using Interfaces = InterfaceList<IEnumVARIANT>;

    CChannelEnumerator(std::vector<ComPtr<IDispatch>> channels, std::size_t position)
        : m_channels(std::move(channels)), m_position(position)
    {
    }

    STDMETHODIMP Next(ULONG count, VARIANT* items, ULONG* fetched) override
    {
        RETURN_HR_IF(E_POINTER, !items);
        const ULONG available = AtMost(count);
        for (VARIANT& item : std::span(items, available))
        {
            item.vt = VT_DISPATCH;
            // The temporary ComPtr adds a reference and detach passes it to the caller, so the
            // enumerator keeps its own for Reset and Clone.
            item.pdispVal = ComPtr(m_channels[m_position++]).detach();
        }
        if (fetched)
            *fetched = available;
        return available == count ? S_OK : S_FALSE;
    }

    STDMETHODIMP Skip(ULONG count) override
    {
        const ULONG available = AtMost(count);
        m_position += available;
        return available == count ? S_OK : S_FALSE;
    }

    STDMETHODIMP Reset() override
    {
        m_position = 0;
        return S_OK;
    }

    STDMETHODIMP Clone(IEnumVARIANT** clone) override
    try
    {
        RETURN_HR_IF(E_POINTER, !clone);
        *clone = MakeObject<CChannelEnumerator>(m_channels, m_position).detach();
        return S_OK;
    }
    CATCH_RETURN()

private:
    // Next and Skip advance by no more than this result, so m_position never passes the size and
    // the subtraction cannot wrap. With 3 channels and position 2, a count of 5 gives 1, and the
    // caller returns S_FALSE.
    ULONG AtMost(ULONG count) const { return std::min(count, static_cast<ULONG>(m_channels.size() - m_position)); }

    std::vector<ComPtr<IDispatch>> m_channels;
    std::size_t m_position;
};

} // namespace

STDMETHODIMP CChannelCollection::get_Item(VARIANT* key, IFdtChannel** channel)
{
    RETURN_HR_IF(E_POINTER, !key || !channel);
    *channel = nullptr;
    const auto item = Find(*key);
    RETURN_HR_IF(E_INVALIDARG, item == m_items.end());
    *channel = ComPtr(item->channel).detach();
    return S_OK;
}

STDMETHODIMP CChannelCollection::GetItem(VARIANT* key, IUnknown** channel)
{
    RETURN_HR_IF(E_POINTER, !channel);
    ComPtr<IFdtChannel> item;
    // On failure item stays empty, so the caller's pointer becomes null.
    const HRESULT result = get_Item(key, item.put());
    *channel = item.detach();
    return result;
}

STDMETHODIMP CChannelCollection::GetCount(long* count)
{
    RETURN_HR_IF(E_POINTER, !count);
    *count = static_cast<long>(m_items.size());
    return S_OK;
}

STDMETHODIMP CChannelCollection::GetEnumerator(IUnknown** enumerator)
try
{
    RETURN_HR_IF(E_POINTER, !enumerator);
    *enumerator = nullptr;
    std::vector<ComPtr<IDispatch>> channels;
    for (const Item& item : m_items)
        channels.emplace_back(item.channel);
    *enumerator = MakeObject<CChannelEnumerator>(std::move(channels), 0).detach();
    return S_OK;
}
CATCH_RETURN()

STDMETHODIMP CChannelCollection::Clear()
{
    m_items.clear();
    return S_OK;
}

STDMETHODIMP CChannelCollection::Add(IUnknown* channel, VARIANT* name)
try
{
    RETURN_HR_IF(E_POINTER, !channel || !name);
    // The type is tested first because Find would take a number for an index, not a name.
    RETURN_HR_IF(E_INVALIDARG, name->vt != VT_BSTR || Find(*name) != m_items.end());
    Item item{Bstr(TextOf(*name)), QueryAs<IFdtChannel>(channel)};
    // Tested before the insertion, so that no entry ever holds a null channel.
    RETURN_HR_IF(E_NOINTERFACE, !item.channel);
    m_items.push_back(std::move(item));
    return S_OK;
}
CATCH_RETURN()

STDMETHODIMP CChannelCollection::Remove(VARIANT* key)
{
    RETURN_HR_IF(E_POINTER, !key);
    const auto item = Find(*key);
    RETURN_HR_IF(E_INVALIDARG, item == m_items.end());
    // Later channels move down: once the first is removed, index 3 becomes index 2.
    m_items.erase(item);
    return S_OK;
}

auto CChannelCollection::Find(const VARIANT& key) -> std::vector<Item>::iterator
{
    Variant value; // scripts pass their variables by reference
    if (FAILED(VariantCopyInd(value.put(), const_cast<VARIANT*>(&key))))
        return m_items.end();
    // A string is only ever a name: "2" does not find the second channel.
    if (value.vt == VT_BSTR)
        return std::ranges::find_if(m_items, [&](const Item& item) { return item.name.view() == TextOf(value); });
    // With 3 channels, 0 and 4 find nothing, while 3 gives begin() + 2.
    if (FAILED(VariantChangeType(&value, &value, 0, VT_I4)) || value.lVal < 1 || value.lVal > std::ssize(m_items))
        return m_items.end();
    return m_items.begin() + (value.lVal - 1);
}
