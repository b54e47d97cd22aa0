/*
 * Declares a persistent COM object that presents one small record through several interfaces.
 * Callers set the DTM first, because CheckReady and SetChannelParameters depend on it. The record
 * then arrives by Load, InitNew, ImportParameters or the setters, and leaves by Save or
 * ExportParameters.
 */
#pragma once

#include "toolkit/ChannelBase.h"

// One input or output of a Profibus module. It keeps its channel parameter document and the index of its module, and
// has no connections of its own.
class CDpChannel : public CChannelBase,
                   public ToolkitDual<IxtFdtChannelObject>,
                   public ToolkitDual<IxtFdtChannelParameters>,
                   public ToolkitDual<IxtFdtParametersImportExport>,
                   public IPersistStreamInit
{
public:
    using Interfaces = InterfaceList<CChannelBase::Interfaces, IxtFdtChannelObject, IxtFdtChannelParameters,
                                     IxtFdtParametersImportExport, IPersistStreamInit, IPersist>;

    // IFdtChannel
    STDMETHODIMP GetChannelParameters(BSTR parameterPath, BSTR protocolId, BSTR* document) override;
    STDMETHODIMP SetChannelParameters(BSTR parameterPath, BSTR protocolId, BSTR document,
                                      VARIANT_BOOL* result) override;

    // IxtFdtChannelObject
    STDMETHODIMP GetActiveConnections(VARIANT* count) override;
    STDMETHODIMP SetDtm(IUnknown* dtm) override;
    STDMETHODIMP SetContainer(IUnknown*) override { return S_OK; }
    STDMETHODIMP SetName(BSTR name) override;
    STDMETHODIMP CanRelease(VARIANT_BOOL* result) override;
    // A channel without its DTM is not ready, since changes to its parameters could not be passed
    // on.
    STDMETHODIMP CheckReady() override { return m_dtm ? S_OK : E_UNEXPECTED; }
    STDMETHODIMP Notify(VARIANT, VARIANT) override { return S_OK; }
    STDMETHODIMP OnChannelEvent(VARIANT, VARIANT) override { return S_OK; }

    // IxtFdtChannelParameters
    STDMETHODIMP SetDocument(BSTR document, VARIANT value) override;
    STDMETHODIMP GetModuleIndex(long* index) override;
    STDMETHODIMP SetModuleIndex(long index) override;

    // IxtFdtParametersImportExport
    STDMETHODIMP ExportParameters(BSTR* parameters) override;
    STDMETHODIMP ImportParameters(BSTR parameters) override;

    // IPersistStreamInit
    STDMETHODIMP GetClassID(CLSID* classId) override;
    // S_OK means dirty. Contents are compared instead of a flag being kept, so a change that is
    // taken back makes the channel clean again.
    STDMETHODIMP IsDirty() override { return m_data == m_savedData ? S_FALSE : S_OK; }
    STDMETHODIMP Load(IStream* stream) override;
    STDMETHODIMP Save(IStream* stream, BOOL clearDirty) override;
    STDMETHODIMP GetSizeMax(ULARGE_INTEGER* size) override;
    STDMETHODIMP InitNew() override;

private:
    struct Data
    {
        // Compares member by member, so a new member counts for IsDirty at once. Load, Save and
        // GetSizeMax must be extended by hand.
        bool operator==(const Data&) const = default;

        Bstr document;
        LONG moduleIndex = -1; // none
    };

    Data m_data;
    // The record as last loaded, initialised or saved with clearDirty.
    Data m_savedData;
};
