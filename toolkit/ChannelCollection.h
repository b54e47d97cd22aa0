#pragma once

#include "platform/ComObject.h"
#include "platform/Dispatch.h"
#include "platform/Variant.h"

#include <vector>

// A DTM's channels, in the order in which they were added. A key is a name, or an index from 1; one that finds nothing
// is E_INVALIDARG.
class CChannelCollection : public FdtDual<IFdtChannelCollection>, public ToolkitDual<IxtFdtChannelCollection>
{
public:
    using Interfaces =
        InterfaceList<IFdtChannelCollection, Via<IDispatch, IFdtChannelCollection>, IxtFdtChannelCollection>;

    // IFdtChannelCollection
    STDMETHODIMP get_Item(VARIANT* key, IFdtChannel** channel) override;
    STDMETHODIMP get_Count(long* count) override { return GetCount(count); }
    STDMETHODIMP NewEnum(IUnknown** enumerator) override { return GetEnumerator(enumerator); }

    // IxtFdtChannelCollection
    STDMETHODIMP GetItem(VARIANT* key, IUnknown** channel) override;
    STDMETHODIMP GetCount(long* count) override;
    STDMETHODIMP GetEnumerator(IUnknown** enumerator) override;
    STDMETHODIMP Clear() override;
    STDMETHODIMP Add(IUnknown* channel, VARIANT* name) override;
    STDMETHODIMP Remove(VARIANT* key) override;

private:
    struct Item
    {
        Bstr name;
        ComPtr<IFdtChannel> channel;
    };

    std::vector<Item>::iterator Find(const VARIANT& key);

    std::vector<Item> m_items;
};
