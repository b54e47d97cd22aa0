#pragma once

#include "communication/xtFDT_BaseProtocolImpl.h"
#include "foundation/DtmMixin.h"
#include "interfaces/ToolkitMessages.h"
#include "platform/ComObject.h"
#include "platform/Dispatch.h"
#include "platform/OutsidePtr.h"

// The frame application answers the connection objects, so the DTM's own callbacks have nothing to do.
class CIgnoredCommunicationEvents : public FdtDual<IFdtCommunicationEvents>, public FdtDual<IFdtCommunicationEvents2>
{
public:
    STDMETHODIMP OnAbort(BSTR) override { return S_OK; }
    STDMETHODIMP OnConnectResponse(BSTR, BSTR) override { return S_OK; }
    STDMETHODIMP OnDisconnectResponse(BSTR, BSTR) override { return S_OK; }
    STDMETHODIMP OnTransactionResponse(BSTR, BSTR) override { return S_OK; }
    STDMETHODIMP OnConnectResponse2(BSTR, BSTR, BSTR) override { return S_OK; }
};

// Renames OnAbort, which would otherwise override the method of the same signature in IFdtCommunicationEvents too.
class CConnectionObjectCallback : public ToolkitDual<IxtFdtConnectionObjectCallback>
{
public:
    STDMETHODIMP OnAbort(BSTR name) override;

protected:
    virtual HRESULT OnConnectionAborted(TextView name) = 0;
};

// Everything between the DTM and the bus. The client does not talk to the device: it routes each operation to a
// connection object, which does so through the frame application's communication object and reports back when it is
// connected and when no longer. What it knows about addresses comes from the DTM's protocol objects.
class CxtFDT_GenericCommClientImpl : public ToolkitDual<IxtFdtCommunicationClient4>,
                                     public ToolkitDual<IxtFdtSyncCommunicationClient>,
                                     public ToolkitDual<IxtFdtCommClientOnlineState>,
                                     public ToolkitDual<IxtFdtCommClientParameterProtocol>,
                                     public ToolkitDual<IxtFdtCommClientInfo>,
                                     public ToolkitDual<IxtFDTGenericCommService>,
                                     public ToolkitDual<IxtFDTCommClientTransferParamList>,
                                     public ToolkitDual<IxtFDTCommClientTransferParamList2>,
                                     public ToolkitDual<IxtFdtConnectionManagement>,
                                     public CConnectionObjectCallback,
                                     public ToolkitDual<IxtFdtDirectParameterAccess>,
                                     public CIgnoredCommunicationEvents,
                                     public ToolkitDual<IxtFdtSubscriptions>,
                                     public virtual DtmMixin
{
public:
    using Interfaces =
        InterfaceList<IxtFdtCommunicationClient4, IxtFdtSyncCommunicationClient, IxtFdtCommClientOnlineState,
                      IxtFdtCommClientParameterProtocol, IxtFdtCommClientInfo, IxtFDTGenericCommService,
                      IxtFDTCommClientTransferParamList, IxtFDTCommClientTransferParamList2, IxtFdtConnectionManagement,
                      IxtFdtConnectionObjectCallback, IxtFdtDirectParameterAccess, IFdtCommunicationEvents,
                      IFdtCommunicationEvents2, IxtFdtSubscriptions>;

    CxtFDT_GenericCommClientImpl();

    // The protocol object stays the DTM's.
    void AddProtocol(CxtFDT_BaseProtocolImpl& protocol) { m_protocols.push_back(&protocol); }

    // After the parameter table has changed.
    HRESULT RegisterProtocolParameters();

    // Compares the connected device with the defaults of the verification list, once after each arming; the client
    // starts armed. S_FALSE when they differ and the user chose to disconnect.
    HRESULT VerifyDevice();
    void ArmDeviceVerification() noexcept { m_verificationArmed = true; }

    // IxtFdtCommunicationClient4
    STDMETHODIMP SetCommunication(IUnknown* communication) override;
    STDMETHODIMP ReadRequest(VARIANT parameterId, VARIANT_BOOL* done) override;
    STDMETHODIMP WriteRequest(VARIANT parameterId, VARIANT value, VARIANT_BOOL* done) override;
    STDMETHODIMP ReservedMethod10() override { return E_NOTIMPL; }
    STDMETHODIMP ReservedMethod11() override { return E_NOTIMPL; }
    STDMETHODIMP ReservedMethod12() override { return E_NOTIMPL; }

    // IxtFdtSyncCommunicationClient
    STDMETHODIMP Read(VARIANT parameterId, VARIANT_BOOL* done) override;
    STDMETHODIMP Write(VARIANT parameterId, VARIANT value, VARIANT_BOOL* done) override;

    // IxtFdtCommClientOnlineState
    STDMETHODIMP GoOnline(VARIANT_BOOL* online) override;
    STDMETHODIMP PrepareGoOffline(VARIANT_BOOL* released) override;

    // IxtFdtCommClientParameterProtocol
    STDMETHODIMP GetBusInformation(BSTR* xml, VARIANT_BOOL* done) override;
    STDMETHODIMP SetBusInformation(IUnknown* document, VARIANT_BOOL* accepted) override;
    STDMETHODIMP GetSemanticInformation(VARIANT parameterId, BSTR* fragment) override;

    // IxtFdtCommClientInfo
    STDMETHODIMP GetInfo(VARIANT kind, VARIANT value, VARIANT* result) override;
    STDMETHODIMP GetInfoEx(VARIANT kind, VARIANT value, VARIANT options, VARIANT* result) override;

    // IxtFDTGenericCommService
    STDMETHODIMP ServiceRequest(BSTR protocolId, VARIANT service, VARIANT arguments, VARIANT* result,
                                VARIANT_BOOL* done) override;
    STDMETHODIMP ServiceRequestEx(BSTR protocolId, VARIANT service, VARIANT arguments, VARIANT options, VARIANT* result,
                                  VARIANT_BOOL* done) override;
    STDMETHODIMP ServiceCommand(BSTR command, BSTR argument, VARIANT_BOOL* done) override;
    STDMETHODIMP ServiceQuery(VARIANT query, VARIANT_BOOL* done) override;

    // IxtFDTCommClientTransferParamList and IxtFDTCommClientTransferParamList2; the mode is a TransferMode
    STDMETHODIMP TransferParameters(VARIANT list, LONG mode, VARIANT_BOOL* done) override;
    STDMETHODIMP TransferParameterList(VARIANT list, LONG mode, VARIANT_BOOL* done) override;
    STDMETHODIMP TransferParameters(VARIANT list, BSTR transferName, LONG mode, VARIANT_BOOL* done) override;
    STDMETHODIMP TransferParameterList(VARIANT list, BSTR transferName, LONG mode, VARIANT_BOOL* done) override;
    STDMETHODIMP CancelTransfer(BSTR transferName, VARIANT_BOOL* done) override;

    // IxtFdtConnectionManagement
    STDMETHODIMP GetConnectionCount(LONG* count) override;
    STDMETHODIMP GetConnectionByIndex(LONG index, IUnknown** connection) override;
    STDMETHODIMP GetConnectionByName(BSTR name, IUnknown** connection) override;
    STDMETHODIMP GetConnectionNames(BSTR protocolId, VARIANT* names) override;
    STDMETHODIMP GetConnectedNames(VARIANT* names) override;
    STDMETHODIMP CreateConnection(BSTR busCategory, BSTR* name) override;
    STDMETHODIMP ReleaseConnection(BSTR name) override;

    // IxtFdtConnectionObjectCallback
    using CConnectionObjectCallback::OnAbort;
    using CIgnoredCommunicationEvents::OnConnectResponse;
    using CIgnoredCommunicationEvents::OnDisconnectResponse;
    STDMETHODIMP OnConnectResponse(BSTR name, VARIANT_BOOL success, VARIANT response, LONG code) override;
    STDMETHODIMP OnDisconnectResponse(BSTR name, VARIANT_BOOL success, VARIANT response, LONG code) override;

    // IxtFdtDirectParameterAccess
    STDMETHODIMP ReadDirect(VARIANT parameterId, VARIANT* value) override;
    STDMETHODIMP WriteDirect(VARIANT parameterId, VARIANT value) override;

    // IxtFdtSubscriptions
    STDMETHODIMP Subscribe(BSTR protocolId, VARIANT arguments) override;
    STDMETHODIMP Unsubscribe(BSTR protocolId, VARIANT arguments) override;

protected:
    // A failure of the first keeps the connection from counting as connected.
    virtual HRESULT OnConnectResponseHook(const VARIANT& /*response*/, bool /*success*/, LONG /*code*/) { return S_OK; }
    virtual void OnDisconnectResponseHook(const VARIANT& /*response*/, bool /*success*/, LONG /*code*/) {}
    virtual void OnAbortHook() {}

private:
    struct SProtocolComponentInfo
    {
        CLSID clsid;
        Bstr busCategory;
    };

    struct SConnectionEntry
    {
        ComPtr<IUnknown> object;
        Bstr protocolId;
        Bstr name;
        bool connected = false;
    };

    struct STransferEntry
    {
        Bstr name;
        ComPtr<IxtFDTCommClientTransferParamList2> connection;
    };

    using ListTransfer = decltype(&IxtFDTCommClientTransferParamList2::TransferParameters);

    // Connections
    void AddProtocolComponent(REFCLSID clsid, REFGUID busCategory);
    HRESULT GetSupportedProtocols(std::vector<Bstr>& busCategories);
    HRESULT OpenConnections(std::span<const Bstr> busCategories);
    HRESULT OpenConnection(const SProtocolComponentInfo& component);
    HRESULT CreateConnectionObject(const SProtocolComponentInfo& component, SConnectionEntry& created);
    SConnectionEntry* FindConnection(TextView name);
    HRESULT SetConnectionState(TextView name, bool connected);
    HRESULT RemoveConnection(TextView name);
    HRESULT OnConnectionAborted(TextView name) override;
    void DropCommunication();

    // Routing
    HRESULT GetConnectionObject(BSTR protocolId, ComPtr<IUnknown>& connection) const;
    HRESULT GetConnectionObjectForParameter(const VARIANT& parameterId, ComPtr<IUnknown>& connection);
    HRESULT GetConnectionObjectForParamList(const VARIANT& listName, ComPtr<IUnknown>& connection);
    template <class I, class... Parameters, class... Arguments>
    HRESULT ForwardByParameter(HRESULT (STDMETHODCALLTYPE I::*method)(VARIANT, Parameters...),
                               const VARIANT& parameterId, Arguments... arguments);
    HRESULT GetService(BSTR protocolId, ComPtr<IxtFDTGenericCommService>& service) const;
    HRESULT RequestSubscription(BSTR protocolId, TextView service, const VARIANT& arguments) const;
    HRESULT ForwardTransfer(ListTransfer method, const VARIANT& list, BSTR transferName, LONG mode, VARIANT_BOOL* done);
    ComPtr<IxtFDTCommClientTransferParamList2> FindTransferByName(TextView name) const;

    // Protocol objects
    HRESULT SelectProtocol(IUnknown* document);
    HRESULT SelectProtocolOfFrame();
    void ResetProtocols();
    Bstr GetBusInformationOfAllProtocols();
    HRESULT GetSemanticInformationOfAllProtocols(const VARIANT& parameterId, std::wstring& fragment);

    // Verification
    HRESULT CompareDeviceParameters(const VARIANT& ids, IxtFdtDirectParameterAccess& access);
    HRESULT OfferToDisconnect(TextView differences);
    std::wstring GetVerificationMessage(ToolkitMessage id);

    OutsidePtr<IFdtCommunication> m_communication; // the frame application's, or a parent DTM's channel
    std::vector<SProtocolComponentInfo> m_protocolComponents;
    std::vector<SConnectionEntry> m_connections;
    std::vector<CxtFDT_BaseProtocolImpl*> m_protocols;
    CxtFDT_BaseProtocolImpl* m_currentProtocol = nullptr;
    std::vector<STransferEntry> m_runningTransfers;
    XmlDocument m_address; // kept only so that the next address needs no new one
    bool m_verificationArmed = true;
};
