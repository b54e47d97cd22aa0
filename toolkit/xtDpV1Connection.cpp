/*
 * Keeps one DP-V1 session for a DTM and lets single values and whole lists be transferred over it.
 * Init creates the session, GoOnline connects it, and transfers are refused until the phase is
 * Connected. Every way out, be it a failed connect, PrepareGoOffline or an abort, goes through
 * End, which gives the session up for good. Calls can overlap while one waits for the bus, so
 * methods work on their own reference to the session and look at the phase again after waiting.
 */
#include "toolkit/xtDpV1Connection.h"

#include "communication/TransferMode.h"
#include "foundation/FdtVariant.h"
#include "foundation/GuidText.h"
#include "interfaces/FdtCategories.h"
#include "platform/Answer.h"
#include "platform/Scope.h"

namespace
{

// S_FALSE is a success code: the caller learns from it and from the cleared answer that nothing
// was done, without an error.
HRESULT DeclineService(VARIANT_BOOL* done) noexcept
{
    RETURN_IF_FAILED(ClearAnswer(done));
    return S_FALSE;
}

} // namespace

// The schema folder is not needed: a response is checked field by field against its request.
STDMETHODIMP CxtDpV1Connection::Init(BSTR busCategory, IUnknown* dtm, IUnknown* communication, BSTR, BSTR* name)
try
{
    RETURN_HR_IF(E_INVALIDARG, !name);
    *name = nullptr;
    RETURN_HR_IF(E_INVALIDARG, !dtm || !communication || !EqualsIgnoringCase(busCategory, ProfibusDpV1ProtocolId));
    // End leaves the name in place, so an object takes part in one Init only, even after its
    // session is gone.
    RETURN_HR_IF(E_UNEXPECTED, !m_name.empty());
    const auto handler = QueryAs<IxtFdtParameterHandler4>(dtm);
    const auto bus = OutsideAs<IFdtCommunication>(communication);
    // GoOnline uses the callback interface without testing it, so a DTM that lacks it is turned
    // away here.
    RETURN_HR_IF(E_NOINTERFACE, !handler || !bus || !QueryAs<IxtFdtConnectionObjectCallback>(dtm));

    RETURN_IF_FAILED(CreateGuidString(m_name));
    m_session = std::make_shared<CDpV1Session>(handler, bus, [this] { Abort(); });
    *name = Bstr(m_name).detach();
    return S_OK;
}
CATCH_RETURN()

STDMETHODIMP CxtDpV1Connection::GoOnline(VARIANT_BOOL* online)
try
{
    RETURN_IF_FAILED(ClearAnswer(online));
    RETURN_HR_IF(E_UNEXPECTED, !m_session || m_phase == Phase::Connecting || m_phase == Phase::Disconnecting);
    // Abort may clear m_session while Connect waits; this reference keeps the session alive until
    // the method returns.
    const SessionPtr session = m_session;
    const auto dtm = session->Dtm().As<IxtFdtConnectionObjectCallback>();

    // This also makes the DTM forget us, so that its next attempt uses the communication object that it has then.
    ScopeExit abortUnlessOnline([this] { Abort(); });

    Bstr response;
    // When already connected, the bus is left alone, but the DTM still gets its connect response.
    bool connected = m_phase == Phase::Connected;
    if (!connected)
    {
        m_phase = Phase::Connecting;
        connected = session->Connect(response);
        // Another call ended the connection during Connect. If End has already taken the session,
        // the guard's Abort finds none and the DTM is not told again.
        RETURN_HR_IF(S_FALSE, m_phase != Phase::Connecting);
        m_phase = connected ? Phase::Connected : Phase::Unconnected;
    }
    RETURN_IF_FAILED(
        dtm->OnConnectResponse(m_name.get(), ToVariantBool(connected), Variant(response), connected ? S_OK : E_FAIL));
    RETURN_HR_IF(S_FALSE, !connected);
    // Only reached when the DTM has accepted a successful connect; a refused response also ends
    // the session.
    abortUnlessOnline.Dismiss();
    *online = VARIANT_TRUE;
    return S_OK;
}
CATCH_RETURN()

STDMETHODIMP CxtDpV1Connection::PrepareGoOffline(VARIANT_BOOL* released)
try
{
    RETURN_IF_FAILED(ClearAnswer(released));

    // A connect or a disconnect that is under way lies below us in the stack and cannot be waited for.
    Bstr response;
    // Setting the phase first makes GoOnline refuse from here on. A second call during the
    // disconnect sees Disconnecting, skips to End and takes the session, so the first then finds
    // none and the DTM hears of it once.
    if (std::exchange(m_phase, Phase::Disconnecting) == Phase::Connected)
        SessionPtr(m_session)->Disconnect(response);
    if (const auto dtm = End())
        dtm->OnDisconnectResponse(m_name.get(), VARIANT_TRUE, Variant(response), S_OK);
    *released = VARIANT_TRUE;
    return S_OK;
}
CATCH_RETURN()

STDMETHODIMP CxtDpV1Connection::SetCommunication(IUnknown* communication)
try
{
    // Only null is accepted, and it ends the connection; another communication object needs a new
    // connection object.
    RETURN_HR_IF(E_INVALIDARG, communication);
    Abort();
    return S_OK;
}
CATCH_RETURN()

ComPtr<IxtFdtConnectionObjectCallback> CxtDpV1Connection::End()
{
    m_phase = Phase::Unconnected;
    // Taken out before it is aborted, so a nested call gets null and each session is ended, and
    // its end announced, once.
    const SessionPtr session = std::exchange(m_session, nullptr);
    if (!session)
        return nullptr;
    session->Abort();
    return session->Dtm().As<IxtFdtConnectionObjectCallback>();
}

void CxtDpV1Connection::Abort()
{
    const ComPtr<CxtDpV1Connection> self = this; // the DTM lets go of us when it hears of this
    if (const auto dtm = End())
        dtm->OnAbort(m_name.get());
}

HRESULT CxtDpV1Connection::GetConnectedSession(SessionPtr& session) const
{
    RETURN_HR_IF(E_FAIL, m_phase != Phase::Connected);
    session = m_session;
    return S_OK;
}

// A write when there is a value, else a read.
HRESULT CxtDpV1Connection::TransferOne(const VARIANT& parameterId, const VARIANT* value, VARIANT_BOOL* done)
try
{
    ULONG id = 0;
    SessionPtr session;
    RETURN_IF_FAILED(ClearAnswer(done));
    RETURN_IF_FAILED(VariantToULONG(parameterId, id));
    RETURN_IF_FAILED(GetConnectedSession(session));

    Transaction transaction;
    // The result holds a failure, or nothing on success. Only a successful transfer is published
    // to the DTM; a failed one is reported to the user.
    const MaybeFailure failure = value ? session->Write(id, *value, transaction) : session->Read(id, transaction);
    if (!failure)
        session->Publish(transaction);
    else if (value)
        session->Report(Direction::Write, *failure);
    else
        session->ReportReadOnce(*failure);
    *done = ToVariantBool(!failure);
    return failure ? E_FAIL : S_OK;
}
CATCH_RETURN()

STDMETHODIMP CxtDpV1Connection::Read(VARIANT parameterId, VARIANT_BOOL* done)
{
    return TransferOne(parameterId, nullptr, done);
}

STDMETHODIMP CxtDpV1Connection::Write(VARIANT parameterId, VARIANT value, VARIANT_BOOL* done)
{
    return TransferOne(parameterId, &value, done);
}

STDMETHODIMP CxtDpV1Connection::WriteRequest(VARIANT parameterId, VARIANT value, VARIANT_BOOL* done)
{
    return Write(parameterId, value, done);
}

STDMETHODIMP CxtDpV1Connection::ReadDirect(VARIANT parameterId, VARIANT* value)
try
{
    ULONG id = 0;
    SessionPtr session;
    RETURN_HR_IF(E_INVALIDARG, !value);
    VariantInit(value);
    RETURN_IF_FAILED(VariantToULONG(parameterId, id));
    RETURN_IF_FAILED(GetConnectedSession(session));

    // The value goes to the caller alone: unlike Read, this neither publishes the transaction nor
    // reports a failure.
    Transaction transaction;
    RETURN_HR_IF(E_FAIL, session->Read(id, transaction));
    *value = transaction.values[id].detach();
    return S_OK;
}
CATCH_RETURN()

STDMETHODIMP CxtDpV1Connection::WriteDirect(VARIANT parameterId, VARIANT value)
try
{
    ULONG id = 0;
    SessionPtr session;
    RETURN_IF_FAILED(VariantToULONG(parameterId, id));
    RETURN_IF_FAILED(GetConnectedSession(session));
    Transaction transaction;
    // As with ReadDirect, the caller learns the outcome only from the returned code.
    return session->Write(id, value, transaction) ? E_FAIL : S_OK;
}
CATCH_RETURN()

HRESULT CxtDpV1Connection::RunTransfer(const VARIANT& list, TextView name, Direction direction, VARIANT_BOOL* done)
try
{
    SessionPtr session;
    RETURN_IF_FAILED(ClearAnswer(done));
    RETURN_IF_FAILED(GetConnectedSession(session));

    CListTransfer transfer(session, direction, name);
    m_transfers.push_back(&transfer);
    // The list holds plain pointers to objects on the stack. Declared after the transfer, this
    // guard runs before the transfer is destroyed, also on a failure or an exception.
    const ScopeExit remove([&] { std::erase(m_transfers, &transfer); });
    RETURN_IF_FAILED(transfer.Run(list));
    *done = VARIANT_TRUE;
    return S_OK;
}
CATCH_RETURN()

STDMETHODIMP CxtDpV1Connection::TransferParameters(VARIANT list, BSTR transferName, LONG mode, VARIANT_BOOL* done)
{
    // Any mode other than TransferToDevice is an upload.
    return RunTransfer(list, transferName, mode == TransferToDevice ? Direction::Write : Direction::Read, done);
}

STDMETHODIMP CxtDpV1Connection::TransferParameterList(VARIANT list, BSTR transferName, LONG, VARIANT_BOOL* done)
{
    return RunTransfer(list, transferName, Direction::Write, done);
}

STDMETHODIMP CxtDpV1Connection::CancelTransfer(BSTR transferName, VARIANT_BOOL* done)
{
    RETURN_IF_FAILED(ClearAnswer(done));
    // The search goes on after a match, so transfers that share the name are all cancelled. Cancel
    // only sets a flag; the transfer itself ends later, in its own call to Run.
    for (CListTransfer* transfer : m_transfers)
    {
        if (transfer->Name() == TextView(transferName))
        {
            transfer->Cancel();
            *done = VARIANT_TRUE;
        }
    }
    return *done ? S_OK : S_FALSE;
}

STDMETHODIMP CxtDpV1Connection::ServiceRequest(BSTR, VARIANT, VARIANT, VARIANT*, VARIANT_BOOL* done)
{
    return DeclineService(done);
}

STDMETHODIMP CxtDpV1Connection::ServiceRequestEx(BSTR, VARIANT, VARIANT, VARIANT, VARIANT*, VARIANT_BOOL* done)
{
    return DeclineService(done);
}

STDMETHODIMP CxtDpV1Connection::ServiceCommand(BSTR, BSTR, VARIANT_BOOL* done)
{
    return DeclineService(done);
}

STDMETHODIMP CxtDpV1Connection::ServiceQuery(VARIANT, VARIANT_BOOL* done)
{
    return DeclineService(done);
}
