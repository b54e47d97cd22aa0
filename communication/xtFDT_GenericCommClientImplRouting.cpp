// The operations that a connection object carries out, and the choice of that object.

#include "communication/xtFDT_GenericCommClientImpl.h"

#include "communication/ParameterQueries.h"
#include "foundation/FdtVariant.h"
#include "platform/Answer.h"
#include "platform/Scope.h"

#include <algorithm>

// No protocol id means the first connection.
HRESULT CxtFDT_GenericCommClientImpl::GetConnectionObject(BSTR protocolId, ComPtr<IUnknown>& connection) const
{
    RETURN_HR_IF(E_UNEXPECTED, m_connections.empty());
    const auto serves = [&](const SConnectionEntry& entry) {
        return !protocolId || EqualsIgnoringCase(entry.protocolId, protocolId);
    };

    // One that was left unconnected must not stand in the way of one that works.
    auto found =
        std::ranges::find_if(m_connections, [&](const auto& entry) { return entry.connected && serves(entry); });
    if (found == m_connections.end())
        found = std::ranges::find_if(m_connections, serves);
    RETURN_HR_IF(E_FAIL, found == m_connections.end());
    connection = found->object;
    return S_OK;
}

HRESULT CxtFDT_GenericCommClientImpl::GetConnectionObjectForParameter(const VARIANT& parameterId,
                                                                      ComPtr<IUnknown>& connection)
{
    RETURN_HR_IF(E_UNEXPECTED, m_connections.empty());
    const auto handler = Dtm().Query<IxtFdtParameterHandler4>();
    RETURN_HR_IF(E_NOINTERFACE, !handler);

    // The protocol object has read the addresses of its parameters already.
    ULONG id = 0;
    if (m_currentProtocol && SUCCEEDED(VariantToULONG(parameterId, id)) && m_currentProtocol->FindParameterEntry(id))
        RETURN_HR_IF(S_OK, SUCCEEDED(GetConnectionObject(m_currentProtocol->ProtocolId().get(), connection)));

    XmlDocument address;
    XmlNodes protocols;
    RETURN_IF_FAILED(LoadAddressInformation(*handler, parameterId, address));
    RETURN_IF_FAILED(SelectNodes(address.get(), L"AddressInformation/Protocol", protocols));
    RETURN_HR_IF(E_UNEXPECTED, protocols.empty());
    for (const XmlNode& protocol : protocols)
    {
        Bstr protocolId;
        RETURN_IF_FAILED(ReadXPathBSTR(protocol.get(), L"@id", protocolId));
        RETURN_HR_IF(S_OK, SUCCEEDED(GetConnectionObject(protocolId.get(), connection)));
    }
    return GetConnectionObject(nullptr, connection);
}

HRESULT CxtFDT_GenericCommClientImpl::GetConnectionObjectForParamList(const VARIANT& listName,
                                                                      ComPtr<IUnknown>& connection)
{
    RETURN_HR_IF(E_UNEXPECTED, m_connections.empty());
    const auto handler = Dtm().Query<IxtFdtParameterHandler4>();
    Variant items;
    RETURN_IF_FAILED(ReadListItems(handler.get(), listName, items));
    RETURN_HR_IF(E_UNEXPECTED, items.vt != VT_EMPTY && ElementsOf<VARIANT>(items).empty());
    for (const VARIANT& id : ElementsOf<VARIANT>(items))
    {
        bool isDevice = false;
        RETURN_IF_FAILED(IsDeviceParameter(*handler, id, isDevice));
        if (isDevice)
            return GetConnectionObjectForParameter(id, connection);
    }
    return GetConnectionObject(nullptr, connection);
}

template <class I, class... Parameters, class... Arguments>
HRESULT CxtFDT_GenericCommClientImpl::ForwardByParameter(HRESULT (STDMETHODCALLTYPE I::*method)(VARIANT, Parameters...),
                                                         const VARIANT& parameterId, Arguments... arguments)
try
{
    ComPtr<IUnknown> connection;
    RETURN_IF_FAILED(GetConnectionObjectForParameter(parameterId, connection));
    const auto target = connection.As<I>();
    return target ? (target.get()->*method)(parameterId, arguments...) : E_NOINTERFACE;
}
CATCH_RETURN()

STDMETHODIMP CxtFDT_GenericCommClientImpl::ReadRequest(VARIANT parameterId, VARIANT_BOOL* done)
{
    RETURN_IF_FAILED(ClearAnswer(done));
    return ForwardByParameter(&IxtFdtCommunicationClient4::ReadRequest, parameterId, done);
}

STDMETHODIMP CxtFDT_GenericCommClientImpl::WriteRequest(VARIANT parameterId, VARIANT value, VARIANT_BOOL* done)
{
    RETURN_IF_FAILED(ClearAnswer(done));
    return ForwardByParameter(&IxtFdtCommunicationClient4::WriteRequest, parameterId, value, done);
}

STDMETHODIMP CxtFDT_GenericCommClientImpl::Read(VARIANT parameterId, VARIANT_BOOL* done)
{
    RETURN_IF_FAILED(ClearAnswer(done));
    return ForwardByParameter(&IxtFdtSyncCommunicationClient::Read, parameterId, done);
}

STDMETHODIMP CxtFDT_GenericCommClientImpl::Write(VARIANT parameterId, VARIANT value, VARIANT_BOOL* done)
{
    RETURN_IF_FAILED(ClearAnswer(done));
    return ForwardByParameter(&IxtFdtSyncCommunicationClient::Write, parameterId, value, done);
}

STDMETHODIMP CxtFDT_GenericCommClientImpl::ReadDirect(VARIANT parameterId, VARIANT* value)
{
    RETURN_HR_IF(E_INVALIDARG, !value);
    RETURN_HR_IF(E_FAIL, Dtm().State() != DtmState::Online);
    return ForwardByParameter(&IxtFdtDirectParameterAccess::ReadDirect, parameterId, value);
}

STDMETHODIMP CxtFDT_GenericCommClientImpl::WriteDirect(VARIANT parameterId, VARIANT value)
{
    RETURN_HR_IF(E_FAIL, Dtm().State() != DtmState::Online);
    return ForwardByParameter(&IxtFdtDirectParameterAccess::WriteDirect, parameterId, value);
}

HRESULT CxtFDT_GenericCommClientImpl::GetService(BSTR protocolId, ComPtr<IxtFDTGenericCommService>& service) const
{
    ComPtr<IUnknown> connection;
    RETURN_IF_FAILED(GetConnectionObject(protocolId, connection));
    service = connection.As<IxtFDTGenericCommService>();
    return service ? S_OK : E_NOINTERFACE;
}

STDMETHODIMP CxtFDT_GenericCommClientImpl::ServiceRequest(BSTR protocolId, VARIANT service, VARIANT arguments,
                                                          VARIANT* result, VARIANT_BOOL* done)
{
    RETURN_IF_FAILED(ClearAnswer(done));
    RETURN_HR_IF(S_FALSE, !m_communication);
    ComPtr<IxtFDTGenericCommService> target;
    RETURN_IF_FAILED(GetService(protocolId, target));
    return target->ServiceRequest(protocolId, service, arguments, result, done);
}

STDMETHODIMP CxtFDT_GenericCommClientImpl::ServiceRequestEx(BSTR protocolId, VARIANT service, VARIANT arguments,
                                                            VARIANT options, VARIANT* result, VARIANT_BOOL* done)
{
    RETURN_IF_FAILED(ClearAnswer(done));
    RETURN_HR_IF(S_FALSE, !m_communication);
    ComPtr<IxtFDTGenericCommService> target;
    RETURN_IF_FAILED(GetService(protocolId, target));
    return target->ServiceRequestEx(protocolId, service, arguments, options, result, done);
}

STDMETHODIMP CxtFDT_GenericCommClientImpl::ServiceCommand(BSTR command, BSTR argument, VARIANT_BOOL* done)
{
    RETURN_IF_FAILED(ClearAnswer(done));
    RETURN_HR_IF(E_INVALIDARG, !command || !argument);
    ComPtr<IxtFDTGenericCommService> target;
    RETURN_IF_FAILED(GetService(nullptr, target));
    return target->ServiceCommand(command, argument, done);
}

STDMETHODIMP CxtFDT_GenericCommClientImpl::ServiceQuery(VARIANT query, VARIANT_BOOL* done)
{
    RETURN_IF_FAILED(ClearAnswer(done));
    ComPtr<IxtFDTGenericCommService> target;
    RETURN_IF_FAILED(GetService(nullptr, target));
    return target->ServiceQuery(query, done);
}

HRESULT CxtFDT_GenericCommClientImpl::RequestSubscription(BSTR protocolId, TextView service,
                                                          const VARIANT& arguments) const
try
{
    ComPtr<IxtFDTGenericCommService> target;
    RETURN_IF_FAILED(GetService(protocolId, target));
    Variant discarded;
    VARIANT_BOOL done = VARIANT_FALSE;
    target->ServiceRequest(protocolId, Variant(service), arguments, discarded.put(), &done);
    return done ? S_OK : E_FAIL;
}
CATCH_RETURN()

STDMETHODIMP CxtFDT_GenericCommClientImpl::Subscribe(BSTR protocolId, VARIANT arguments)
{
    return RequestSubscription(protocolId, L"subscribe", arguments);
}

STDMETHODIMP CxtFDT_GenericCommClientImpl::Unsubscribe(BSTR protocolId, VARIANT arguments)
{
    return RequestSubscription(protocolId, L"unsubscribe", arguments);
}

HRESULT CxtFDT_GenericCommClientImpl::ForwardTransfer(ListTransfer method, const VARIANT& list, BSTR transferName,
                                                      LONG mode, VARIANT_BOOL* done)
try
{
    RETURN_IF_FAILED(ClearAnswer(done));
    RETURN_HR_IF(E_FAIL, Dtm().State() != DtmState::Online);
    ComPtr<IUnknown> connection;
    RETURN_IF_FAILED(GetConnectionObjectForParamList(list, connection));
    const auto target = connection.As<IxtFDTCommClientTransferParamList2>();
    RETURN_HR_IF(E_NOINTERFACE, !target);

    // Transfers overlap only by nesting, so the last to begin is the first to end.
    m_runningTransfers.push_back({Bstr(transferName), target});
    const ScopeExit remove([this] { m_runningTransfers.pop_back(); });
    return (target.get()->*method)(list, transferName, mode, done);
}
CATCH_RETURN()

STDMETHODIMP CxtFDT_GenericCommClientImpl::TransferParameters(VARIANT list, BSTR transferName, LONG mode,
                                                              VARIANT_BOOL* done)
{
    return ForwardTransfer(&IxtFDTCommClientTransferParamList2::TransferParameters, list, transferName, mode, done);
}

STDMETHODIMP CxtFDT_GenericCommClientImpl::TransferParameterList(VARIANT list, BSTR transferName, LONG mode,
                                                                 VARIANT_BOOL* done)
{
    return ForwardTransfer(&IxtFDTCommClientTransferParamList2::TransferParameterList, list, transferName, mode, done);
}

STDMETHODIMP CxtFDT_GenericCommClientImpl::TransferParameters(VARIANT list, LONG mode, VARIANT_BOOL* done)
{
    return TransferParameters(list, nullptr, mode, done);
}

STDMETHODIMP CxtFDT_GenericCommClientImpl::TransferParameterList(VARIANT list, LONG mode, VARIANT_BOOL* done)
{
    return TransferParameterList(list, nullptr, mode, done);
}

STDMETHODIMP CxtFDT_GenericCommClientImpl::CancelTransfer(BSTR transferName, VARIANT_BOOL* done)
{
    RETURN_IF_FAILED(ClearAnswer(done));
    const auto connection = FindTransferByName(transferName);
    return connection ? connection->CancelTransfer(transferName, done) : S_FALSE;
}

// The connection object that carries it. Null when none runs under this name, and for no name.
ComPtr<IxtFDTCommClientTransferParamList2> CxtFDT_GenericCommClientImpl::FindTransferByName(TextView name) const
{
    const auto running =
        std::ranges::find_if(m_runningTransfers, [&](const STransferEntry& entry) { return entry.name == name; });
    return name.empty() || running == m_runningTransfers.end() ? nullptr : running->connection;
}
