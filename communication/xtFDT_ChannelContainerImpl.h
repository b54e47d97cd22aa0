#pragma once

#include "foundation/DtmMixin.h"
#include "platform/ComObject.h"
#include "platform/Dispatch.h"

#include <memory>

class ChannelProtocol;
class ChannelSet;
class StreamReader;
class StreamWriter;
struct SChannelObjectEntry;

struct ChannelState
{
    bool known = false;
    bool hasChildren = false; // the frame application lists DTMs below the channel
};

// The DTM's channels: outside objects, created by class id and known by name.
class CxtFDT_ChannelContainerImpl : public FdtDual<IDtmChannel>,
                                    public ToolkitDual<IxtFdtChannelContainer4>,
                                    public ToolkitDual<IxtFdtChannelManagement>,
                                    public ToolkitDual<IxtFdtChannelPersist>,
                                    public ToolkitDual<IxtFdtProcessChannelImpl>,
                                    public virtual DtmMixin
{
public:
    using Interfaces = InterfaceList<IDtmChannel, IxtFdtChannelContainer4, IxtFdtChannelManagement,
                                     IxtFdtChannelPersist, IxtFdtProcessChannelImpl>;

    CxtFDT_ChannelContainerImpl();

    // IDtmChannel
    STDMETHODIMP GetChannels(IFdtChannelCollection** collection) override;

    // IxtFdtChannelContainer4
    STDMETHODIMP CanReleaseChannels(VARIANT_BOOL* result) override;
    STDMETHODIMP InitChannels(VARIANT_BOOL* result) override;
    STDMETHODIMP NotifyChannels() override;
    STDMETHODIMP ResetChannels(VARIANT_BOOL* result) override;
    STDMETHODIMP BroadcastToChannels(VARIANT code, VARIANT argument) override;
    STDMETHODIMP GetChannelObject(VARIANT* key, IUnknown** channel) override;
    STDMETHODIMP InitNewChannels(VARIANT_BOOL* ok) override;
    STDMETHODIMP LoadChannels(IUnknown* source, VARIANT_BOOL* ok) override; // changes nothing when it fails
    STDMETHODIMP SaveChannels(IUnknown* target, VARIANT_BOOL* ok) override;
    STDMETHODIMP GetChannelReferences(BSTR* references) override;

    // IxtFdtChannelManagement
    STDMETHODIMP OpenChannel(BSTR name, BSTR classId, VARIANT_BOOL* opened) override;
    STDMETHODIMP RemoveChannel(BSTR name, VARIANT_BOOL* removed) override;
    STDMETHODIMP GetChannelStateValue(BSTR name, VARIANT* state) override;
    STDMETHODIMP GetChannelCountValue(VARIANT* count) override;

    // IxtFdtChannelPersist
    STDMETHODIMP SaveChannelCollection(BSTR* text) override;
    STDMETHODIMP LoadChannelCollection(BSTR text) override;
    STDMETHODIMP SetChannelPersistFlag(VARIANT_BOOL modified) override;

    // IxtFdtProcessChannelImpl
    STDMETHODIMP GetChannelParameters(BSTR name, BSTR parameterPath, BSTR protocolId, BSTR* document) override;
    STDMETHODIMP SetChannelParameters(BSTR name, BSTR parameterPath, BSTR protocolId, BSTR document,
                                      VARIANT_BOOL* result) override;
    STDMETHODIMP GetChannelPath(BSTR name, BSTR* path) override;
    STDMETHODIMP OnChannelModified() override;

    // For taking back a LoadChannels when a later step of loading the data set fails.
    using ChannelSnapshot = std::shared_ptr<ChannelSet>;
    ChannelSnapshot SnapshotChannels() const noexcept { return m_channels; }
    void RestoreChannels(ChannelSnapshot snapshot) noexcept { m_channels = std::move(snapshot); }

    // OpenChannel and RemoveChannel without marking anything modified. S_FALSE when they did nothing.
    HRESULT OpenChannelUnmarked(TextView name, TextView classId);
    HRESULT RemoveChannelUnmarked(TextView name);

    // Marks the data set modified, and has its next save tell other instances of the channels.
    void MarkChannelsModified();

    std::vector<Bstr> ChannelNames() const;
    ComPtr<IUnknown> FindChannelObject(TextView name) const;
    ULONG GetChannelCount() const;
    HRESULT GetChannelState(TextView name, ChannelState& state);
    void GetInternalTopology(Bstr& references, Bstr& topology) const;

    // Process channels: one for each parameter that is an input or output variable, where a channel protocol has one.
    void CreateChannelsForParameter(const VARIANT& parameterId);
    void CreateProtocolChannel(const VARIANT& parameterId, TextView name, IXMLDOMDocument* address);
    bool CreateChannel(const VARIANT& parameterId, TextView name, const VARIANT& protocolData);

protected:
    virtual ChannelProtocol* GetChannelProtocol(TextView /*protocolId*/) { return nullptr; }
    virtual void OnChannelsChanged() {}

private:
    bool IsDtmInitialized() { return Dtm().State() >= DtmState::Initialized; }
    HRESULT ConfirmChange(HRESULT outcome, VARIANT_BOOL& changed);
    Bstr PathOf(TextView name);
    HRESULT InitChannelObject(IUnknown* object, TextView name);
    HRESULT InitChannelObjectEx(IUnknown* object, const SChannelObjectEntry& entry);
    HRESULT InitProcessChannel(IUnknown* object, TextView name);
    Bstr EmptyChannelDocument(const SChannelObjectEntry& entry);

    void SaveChannelHeader(StreamWriter& writer) const;
    HRESULT SaveChannelBody(IStream* stream, const SChannelObjectEntry& entry) const;
    static HRESULT LoadChannelHeader(StreamReader& reader, ChannelSet& channels);
    HRESULT LoadChannelBody(IStream* stream, const SChannelObjectEntry& entry, ChannelSet& channels);

    std::shared_ptr<ChannelSet> m_channels; // never null
    bool m_channelsModified = false;
};
