#pragma once

#include "toolkit/ListTransfer.h"

// One Profibus DP-V1 connection of a DTM, which creates it on its own thread and forwards its online operations to it.
//
// Every operation has ended when it returns, and dispatches messages while it waits. The object serves one connection:
// after a failed connect, a disconnect, an abort or several time-outs in a row it has told the DTM so, and holds
// neither it nor the frame application's communication object.
class CxtDpV1Connection : public ToolkitDual<IxtFdtConnectionInit>,
                          public ToolkitDual<IxtFdtCommClientOnlineState>,
                          public ToolkitDual<IxtFdtCommunicationClient4>,
                          public ToolkitDual<IxtFdtSyncCommunicationClient>,
                          public ToolkitDual<IxtFdtDirectParameterAccess>,
                          public ToolkitDual<IxtFDTCommClientTransferParamList2>,
                          public ToolkitDual<IxtFDTGenericCommService>
{
public:
    using Interfaces =
        InterfaceList<IxtFdtConnectionInit, Via<IDispatch, IxtFdtConnectionInit>, IxtFdtCommClientOnlineState,
                      IxtFdtCommunicationClient4, IxtFdtSyncCommunicationClient, IxtFdtDirectParameterAccess,
                      IxtFDTCommClientTransferParamList2, IxtFDTGenericCommService>;

    void FinalRelease() { m_session.reset(); }

    // IxtFdtConnectionInit
    STDMETHODIMP Init(BSTR busCategory, IUnknown* dtm, IUnknown* communication, BSTR schemaFolder, BSTR* name) override;

    // IxtFdtCommClientOnlineState
    STDMETHODIMP GoOnline(VARIANT_BOOL* online) override;
    STDMETHODIMP PrepareGoOffline(VARIANT_BOOL* released) override;

    // IxtFdtCommunicationClient4. The communication object can only be taken away, which aborts the connection.
    STDMETHODIMP SetCommunication(IUnknown* communication) override;
    STDMETHODIMP ReadRequest(VARIANT parameterId, VARIANT_BOOL* done) override { return Read(parameterId, done); }
    STDMETHODIMP WriteRequest(VARIANT parameterId, VARIANT value, VARIANT_BOOL* done) override;
    STDMETHODIMP ReservedMethod10() override { return E_NOTIMPL; }
    STDMETHODIMP ReservedMethod11() override { return E_NOTIMPL; }
    STDMETHODIMP ReservedMethod12() override { return E_NOTIMPL; }

    // IxtFdtSyncCommunicationClient. The outcome also goes to IxtFdtParameterHandler4::SetTransferResult.
    STDMETHODIMP Read(VARIANT parameterId, VARIANT_BOOL* done) override;
    STDMETHODIMP Write(VARIANT parameterId, VARIANT value, VARIANT_BOOL* done) override;

    // IxtFdtDirectParameterAccess. Only the caller learns the outcome.
    STDMETHODIMP ReadDirect(VARIANT parameterId, VARIANT* value) override;
    STDMETHODIMP WriteDirect(VARIANT parameterId, VARIANT value) override;

    // IxtFDTCommClientTransferParamList2
    STDMETHODIMP TransferParameters(VARIANT list, BSTR transferName, LONG mode, VARIANT_BOOL* done) override;
    STDMETHODIMP TransferParameterList(VARIANT list, BSTR transferName, LONG mode, VARIANT_BOOL* done) override;
    STDMETHODIMP CancelTransfer(BSTR transferName, VARIANT_BOOL* done) override;

    // IxtFDTGenericCommService. DP-V1 has no service beyond read and write: all answer S_FALSE, not done.
    STDMETHODIMP ServiceRequest(BSTR, VARIANT, VARIANT, VARIANT*, VARIANT_BOOL* done) override;
    STDMETHODIMP ServiceRequestEx(BSTR, VARIANT, VARIANT, VARIANT, VARIANT*, VARIANT_BOOL* done) override;
    STDMETHODIMP ServiceCommand(BSTR, BSTR, VARIANT_BOOL* done) override;
    STDMETHODIMP ServiceQuery(VARIANT, VARIANT_BOOL* done) override;

private:
    enum class Phase
    {
        Unconnected,
        Connecting,
        Connected,
        Disconnecting,
    };

    using SessionPtr = std::shared_ptr<CDpV1Session>;

    HRESULT GetConnectedSession(SessionPtr& session) const;
    HRESULT TransferOne(const VARIANT& parameterId, const VARIANT* value, VARIANT_BOOL* done);
    HRESULT RunTransfer(const VARIANT& list, TextView name, Direction direction, VARIANT_BOOL* done);

    // Hands out whom to tell; null when the connection has ended before.
    ComPtr<IxtFdtConnectionObjectCallback> End();
    void Abort();

    Bstr m_name;
    SessionPtr m_session;
    Phase m_phase = Phase::Unconnected;
    std::vector<CListTransfer*> m_transfers;
};
