#include "communication/xtFDT_ChannelContainerImpl.h"

#include "communication/ChannelSet.h"
#include "communication/ChannelTopology.h"
#include "foundation/GuidText.h"
#include "interfaces/ActiveXMessages.h"
#include "platform/Answer.h"
#include "platform/OutsidePtr.h"

namespace
{

// The bits of GetChannelStateValue.
constexpr ULONG KnownChannelBit = 0x1;
constexpr ULONG HasChildrenBit = 0x2;

HRESULT EnumerateChannels(IFdtChannelCollection& collection, std::vector<ComPtr<IDispatch>>& channels)
{
    ComPtr<IUnknown> object;
    RETURN_IF_FAILED(collection.NewEnum(object.put()));
    const auto enumerator = object.As<IEnumVARIANT>();
    RETURN_HR_IF(E_FAIL, !enumerator);

    enumerator->Reset();
    for (Variant item; enumerator->Next(1, item.put(), nullptr) == S_OK && item.vt == VT_DISPATCH;)
        channels.emplace_back(item.pdispVal);
    return S_OK;
}

} // namespace

CxtFDT_ChannelContainerImpl::CxtFDT_ChannelContainerImpl() : m_channels(std::make_shared<ChannelSet>()) {}

STDMETHODIMP CxtFDT_ChannelContainerImpl::GetChannels(IFdtChannelCollection** collection)
{
    if (collection)
        *collection = nullptr;
    RETURN_HR_IF(S_FALSE, !IsDtmInitialized());
    RETURN_HR_IF(E_POINTER, !collection);
    RETURN_HR_IF(E_UNEXPECTED, !m_channels->Collection());
    return m_channels->Collection()->QueryInterface(IID_PPV_ARGS(collection));
}

STDMETHODIMP CxtFDT_ChannelContainerImpl::CanReleaseChannels(VARIANT_BOOL* result)
try
{
    RETURN_HR_IF(E_POINTER, !result);
    *result = VARIANT_FALSE;
    for (const auto& channel : m_channels->ObjectsAs<IxtFdtChannelObject>())
    {
        VARIANT_BOOL agrees = VARIANT_FALSE;
        RETURN_IF_FAILED(channel->CanRelease(&agrees));
        RETURN_HR_IF(E_UNEXPECTED, !agrees);
    }
    *result = VARIANT_TRUE;
    return S_OK;
}
CATCH_RETURN()

STDMETHODIMP CxtFDT_ChannelContainerImpl::InitChannels(VARIANT_BOOL* result)
try
{
    RETURN_IF_FAILED(ClearAnswer(result));
    for (const SChannelObjectEntry& entry : m_channels->Entries())
    {
        if (entry.kind == ChannelKind::Object)
            InitChannelObjectEx(FindChannelObject(entry.name).get(), entry);
    }
    if (Dtm().State() == DtmState::DataSetLoaded)
        BroadcastToChannels(Variant(static_cast<LONG>(AXMSG_DATA_SET_LOADED)), Variant());
    *result = VARIANT_TRUE;
    return S_OK;
}
CATCH_RETURN()

STDMETHODIMP CxtFDT_ChannelContainerImpl::NotifyChannels()
try
{
    ComPtr<IFdtChannelCollection> collection;
    RETURN_IF_FAILED(GetChannels(collection.put()));
    RETURN_HR_IF(E_UNEXPECTED, !collection);
    std::vector<ComPtr<IDispatch>> items;
    RETURN_IF_FAILED(EnumerateChannels(*collection, items));

    bool accepted = false;
    for (const ComPtr<IDispatch>& item : items)
    {
        const auto channel = item.As<IxtFdtChannelObject>();
        if (channel && SUCCEEDED(channel->CheckReady()))
            accepted |= SUCCEEDED(channel->OnChannelEvent(Variant(AXMSG_CHANNEL_NOTIFY), Variant()));
    }
    return accepted || items.empty() ? S_OK : E_FAIL;
}
CATCH_RETURN()

STDMETHODIMP CxtFDT_ChannelContainerImpl::ResetChannels(VARIANT_BOOL* result)
try
{
    RETURN_IF_FAILED(CanReleaseChannels(result));
    m_channels = std::make_shared<ChannelSet>();
    return S_OK;
}
CATCH_RETURN()

STDMETHODIMP CxtFDT_ChannelContainerImpl::BroadcastToChannels(VARIANT code, VARIANT argument)
try
{
    for (const auto& channel : m_channels->ObjectsAs<IxtFdtChannelObject>())
        channel->Notify(code, argument);
    return S_OK;
}
CATCH_RETURN()

STDMETHODIMP CxtFDT_ChannelContainerImpl::GetChannelObject(VARIANT* key, IUnknown** channel)
{
    RETURN_HR_IF(E_POINTER, !key || !channel);
    *channel = nullptr;
    RETURN_HR_IF(E_UNEXPECTED, !m_channels->Collection());
    return SUCCEEDED(m_channels->Collection()->GetItem(key, channel)) && *channel ? S_OK : E_FAIL;
}

STDMETHODIMP CxtFDT_ChannelContainerImpl::InitNewChannels(VARIANT_BOOL* ok)
try
{
    RETURN_HR_IF(E_POINTER, !ok);
    *ok = VARIANT_FALSE;
    RETURN_IF_FAILED(m_channels->CreateCollection());
    for (const auto& channel : m_channels->ObjectsAs<IPersistStreamInit>())
        channel->InitNew();
    OnChannelsChanged();
    *ok = VARIANT_TRUE;
    return S_OK;
}
CATCH_RETURN()

STDMETHODIMP CxtFDT_ChannelContainerImpl::GetChannelReferences(BSTR* references)
try
{
    RETURN_HR_IF(E_POINTER, !references);
    *references = nullptr;
    RETURN_HR_IF(S_OK, GetChannelCount() == 0);

    ChannelTopology channels;
    for (const Bstr& name : ChannelNames())
        channels.Add(name, NoModule);
    *references = channels.References().detach();
    return S_OK;
}
CATCH_RETURN()

STDMETHODIMP CxtFDT_ChannelContainerImpl::OpenChannel(BSTR name, BSTR classId, VARIANT_BOOL* opened)
try
{
    RETURN_HR_IF(E_POINTER, !opened);
    *opened = VARIANT_FALSE;
    return ConfirmChange(OpenChannelUnmarked(name, classId), *opened);
}
CATCH_RETURN()

STDMETHODIMP CxtFDT_ChannelContainerImpl::RemoveChannel(BSTR name, VARIANT_BOOL* removed)
try
{
    RETURN_HR_IF(E_POINTER, !removed);
    *removed = VARIANT_FALSE;
    return ConfirmChange(RemoveChannelUnmarked(name), *removed);
}
CATCH_RETURN()

STDMETHODIMP CxtFDT_ChannelContainerImpl::GetChannelStateValue(BSTR name, VARIANT* state)
try
{
    RETURN_HR_IF(E_POINTER, !state);
    ChannelState channel;
    RETURN_IF_FAILED(GetChannelState(name, channel));
    *state = Variant((channel.known ? KnownChannelBit : 0) | (channel.hasChildren ? HasChildrenBit : 0)).detach();
    return S_OK;
}
CATCH_RETURN()

STDMETHODIMP CxtFDT_ChannelContainerImpl::GetChannelCountValue(VARIANT* count)
try
{
    RETURN_HR_IF(E_POINTER, !count);
    *count = Variant(GetChannelCount()).detach();
    return S_OK;
}
CATCH_RETURN()

HRESULT CxtFDT_ChannelContainerImpl::OpenChannelUnmarked(TextView name, TextView classId)
{
    ChannelState state;
    RETURN_IF_FAILED(GetChannelState(name, state));
    RETURN_HR_IF(S_FALSE, state.known);

    SChannelObjectEntry entry{Bstr(name), {}};
    RETURN_IF_FAILED(StringToGuid(classId, entry.classId));
    RETURN_HR_IF(E_FAIL, Dtm().State() == DtmState::Created || m_channels->Add(std::move(entry)) != S_OK);
    RETURN_HR_IF(S_OK, !IsDtmInitialized()); // InitChannels is still to come

    const HRESULT result = InitChannelObject(FindChannelObject(name).get(), name);
    if (FAILED(result))
        m_channels->Remove(name);
    return result;
}

HRESULT CxtFDT_ChannelContainerImpl::RemoveChannelUnmarked(TextView name)
{
    ChannelState state;
    RETURN_IF_FAILED(GetChannelState(name, state));
    RETURN_HR_IF(S_FALSE, !state.known || state.hasChildren || m_channels->processChannels.Find(name));
    return m_channels->Remove(name);
}

HRESULT CxtFDT_ChannelContainerImpl::ConfirmChange(HRESULT outcome, VARIANT_BOOL& changed)
{
    RETURN_HR_IF(outcome, outcome != S_OK);
    if (IsDtmInitialized())
        MarkChannelsModified();
    changed = VARIANT_TRUE;
    return S_OK;
}

void CxtFDT_ChannelContainerImpl::MarkChannelsModified()
{
    m_channelsModified = true; // first: the frame application may save at once
    Dtm().MarkModified();
}

std::vector<Bstr> CxtFDT_ChannelContainerImpl::ChannelNames() const
{
    std::vector<Bstr> names;
    for (SChannelObjectEntry& entry : m_channels->Entries())
        names.push_back(std::move(entry.name));
    return names;
}

ComPtr<IUnknown> CxtFDT_ChannelContainerImpl::FindChannelObject(TextView name) const
{
    return m_channels->ObjectOf(name);
}

ULONG CxtFDT_ChannelContainerImpl::GetChannelCount() const
{
    return static_cast<ULONG>(m_channels->Entries().size());
}

HRESULT CxtFDT_ChannelContainerImpl::GetChannelState(TextView name, ChannelState& state)
{
    state = {.known = m_channels->Find(name) != nullptr};
    RETURN_HR_IF(S_OK, !state.known);

    const auto topology = Dtm().Container().As<IFdtTopology>();
    RETURN_HR_IF(E_POINTER, !topology);
    Bstr childList;
    RETURN_IF_FAILED(topology->GetChildNodes(Dtm().SystemTag().get(), PathOf(name).get(), childList.put()));
    XmlDocument document;
    RETURN_HR_IF(E_FAIL, FAILED(Dtm().Xml().LoadXMLDocument(childList, document)));
    state.hasChildren = XPathNodeExists(document.get(), L"FDT/DtmChildList/DtmSystemTagList/*");
    return S_OK;
}

void CxtFDT_ChannelContainerImpl::GetInternalTopology(Bstr& references, Bstr& topology) const
{
    references.reset();
    topology.reset();
    if (GetChannelCount() == 0)
        return;

    ChannelTopology channels;
    for (const SChannelObjectEntry& entry : m_channels->Entries())
    {
        const auto object = FindChannelObject(entry.name).As<IxtFdtChannelParameters>();
        if (entry.kind == ChannelKind::Object && object)
            channels.Add(entry.name, ModuleIndexOf(object.get()));
    }
    references = channels.References();
    topology = channels.InternalTopology([](LONG) { return ModuleDescription(); });
}

Bstr CxtFDT_ChannelContainerImpl::PathOf(TextView name)
{
    return Bstr(Dtm().SystemTag().str() + L'/' + name.c_str());
}

// S_FALSE for an object that does not take instructions from the DTM.
HRESULT CxtFDT_ChannelContainerImpl::InitChannelObject(IUnknown* object, TextView name)
{
    RETURN_HR_IF(E_POINTER, !object);
    RETURN_HR_IF(E_INVALIDARG, name.empty());
    const auto channel = QueryAs<IxtFdtChannelObject>(object);
    RETURN_HR_IF(S_FALSE, !channel);

    channel->SetDtm(Dtm().GetUnknown());
    if (Dtm().Container())
        channel->SetContainer(Dtm().Container().Unmarked());
    RETURN_IF_FAILED(channel->SetName(Bstr(name).get()));
    RETURN_IF_FAILED(channel->Notify(Variant(AXMSG_LANGUAGE), Variant(static_cast<LONG>(Dtm().Language()))));
    return S_OK;
}

HRESULT CxtFDT_ChannelContainerImpl::InitChannelObjectEx(IUnknown* object, const SChannelObjectEntry& entry)
{
    RETURN_IF_FAILED(InitChannelObject(object, entry.name));
    const auto parameters = QueryAs<IxtFdtChannelParameters>(object);
    if (parameters && (!entry.text.empty() || entry.value != 0))
        parameters->SetDocument(entry.text.get(), Variant(entry.value));
    return S_OK;
}
