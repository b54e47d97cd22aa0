// The connections: opening and closing them, and the DTM state that follows from them.

#include "communication/xtFDT_GenericCommClientImpl.h"

#include "foundation/GuidText.h"
#include "interfaces/FdtCategories.h"
#include "platform/Answer.h"
#include "platform/SafeArray.h"

#include <algorithm>

namespace
{

// S_FALSE and VT_EMPTY for none.
HRESULT ListNames(const auto& connections, VARIANT* names, auto isWanted)
{
    RETURN_HR_IF(E_INVALIDARG, !names);
    std::vector<Variant> found;
    for (const auto& entry : connections)
    {
        if (isWanted(entry))
            found.emplace_back(entry.name);
    }
    *names = (found.empty() ? Variant() : MakeList(found)).detach();
    return found.empty() ? S_FALSE : S_OK;
}

bool GoesOnline(const ComPtr<IxtFdtCommClientOnlineState>& connection)
{
    VARIANT_BOOL online = VARIANT_FALSE;
    return connection && SUCCEEDED(connection->GoOnline(&online)) && online;
}

} // namespace

STDMETHODIMP CConnectionObjectCallback::OnAbort(BSTR name)
try
{
    return OnConnectionAborted(name);
}
CATCH_RETURN()

CxtFDT_GenericCommClientImpl::CxtFDT_GenericCommClientImpl()
{
    AddProtocolComponent(CLSID_xtDpV1Connection, CATID_ProfibusDpV1);
}

void CxtFDT_GenericCommClientImpl::AddProtocolComponent(REFCLSID clsid, REFGUID busCategory)
{
    m_protocolComponents.push_back({clsid, GuidToString(busCategory)});
}

STDMETHODIMP CxtFDT_GenericCommClientImpl::SetCommunication(IUnknown* communication)
try
{
    DropCommunication();
    if (!communication)
    {
        ResetProtocols();
        return S_OK;
    }
    m_communication = OutsideAs<IFdtCommunication>(communication);
    RETURN_HR_IF(E_NOINTERFACE, !m_communication);
    if (!m_currentProtocol)
        SelectProtocol(nullptr);
    return S_OK;
}
CATCH_RETURN()

// The connection objects hold the communication object too, and the DTM. They let go of both and report an abort.
void CxtFDT_GenericCommClientImpl::DropCommunication()
{
    m_communication.reset();
    for (const SConnectionEntry& entry : std::vector(m_connections))
    {
        if (const auto client = entry.object.As<IxtFdtCommunicationClient4>())
            client->SetCommunication(nullptr);
    }
}

HRESULT CxtFDT_GenericCommClientImpl::GetSupportedProtocols(std::vector<Bstr>& busCategories)
{
    const auto communication = m_communication;
    RETURN_HR_IF(E_POINTER, !communication);
    Bstr text;
    XmlDocument document;
    XmlNodes nodes;
    RETURN_IF_FAILED(communication->GetSupportedProtocols(text.put()));
    RETURN_IF_FAILED(CreateXMLDocument(text, document));
    RETURN_IF_FAILED(SelectNodes(document.get(), L"FDT/fdt:BusCategories/fdt:BusCategory", nodes));
    for (const XmlNode& node : nodes)
        RETURN_IF_FAILED(ReadXPathBSTR(node.get(), L"@busCategory", busCategories.emplace_back()));
    return S_OK;
}

STDMETHODIMP CxtFDT_GenericCommClientImpl::GoOnline(VARIANT_BOOL* online)
try
{
    RETURN_IF_FAILED(ClearAnswer(online));
    RETURN_HR_IF(E_POINTER, !m_communication);
    RETURN_HR_IF(E_FAIL, Dtm().State() != DtmState::GoingOnline);
    std::vector<Bstr> busCategories;
    RETURN_IF_FAILED(GetSupportedProtocols(busCategories));
    RETURN_IF_FAILED(OpenConnections(busCategories));
    *online = VARIANT_TRUE;
    return S_OK;
}
CATCH_RETURN()

HRESULT CxtFDT_GenericCommClientImpl::OpenConnections(std::span<const Bstr> busCategories)
{
    for (const Bstr& busCategory : busCategories)
    {
        for (const SProtocolComponentInfo& component : m_protocolComponents)
        {
            if (!EqualsIgnoringCase(component.busCategory, busCategory))
                continue;
            if (const HRESULT result = OpenConnection(component); result != S_FALSE)
                return result;
        }
    }
    return E_FAIL;
}

// S_FALSE when neither a connection object that exists nor a new one goes online.
HRESULT CxtFDT_GenericCommClientImpl::OpenConnection(const SProtocolComponentInfo& component)
{
    for (const SConnectionEntry& entry : std::vector(m_connections))
    {
        if (EqualsIgnoringCase(entry.protocolId, component.busCategory) &&
            GoesOnline(entry.object.As<IxtFdtCommClientOnlineState>()))
            return S_OK;
    }
    SConnectionEntry created;
    RETURN_IF_FAILED(CreateConnectionObject(component, created));
    const auto connection = created.object.As<IxtFdtCommClientOnlineState>();
    RETURN_HR_IF(E_NOINTERFACE, !connection);
    return GoesOnline(connection) ? S_OK : S_FALSE;
}

HRESULT CxtFDT_GenericCommClientImpl::CreateConnectionObject(const SProtocolComponentInfo& component,
                                                             SConnectionEntry& created)
{
    created.protocolId = component.busCategory;
    RETURN_IF_FAILED(CreateInstance(component.clsid, created.object, CLSCTX_ALL));
    const auto init = created.object.As<IxtFdtConnectionInit>();
    RETURN_HR_IF(E_NOINTERFACE, !init);
    RETURN_IF_FAILED(init->Init(component.busCategory.get(), Dtm().GetUnknown(), m_communication.Unmarked(),
                                Bstr(Dtm().Xml().SchemaFolder()).get(), created.name.put()));
    m_connections.push_back(created);
    return S_OK;
}

STDMETHODIMP CxtFDT_GenericCommClientImpl::PrepareGoOffline(VARIANT_BOOL* released)
try
{
    RETURN_IF_FAILED(ClearAnswer(released));
    RETURN_HR_IF(E_FAIL, Dtm().State() != DtmState::GoingOffline);
    for (const SConnectionEntry& entry : std::vector(m_connections))
    {
        VARIANT_BOOL agreed = VARIANT_TRUE;
        if (const auto connection = entry.object.As<IxtFdtCommClientOnlineState>())
            RETURN_IF_FAILED(connection->PrepareGoOffline(&agreed));
        RETURN_HR_IF(S_FALSE, !agreed);
    }
    *released = VARIANT_TRUE;
    return S_OK;
}
CATCH_RETURN()

STDMETHODIMP CxtFDT_GenericCommClientImpl::GetConnectionCount(LONG* count)
{
    RETURN_HR_IF(E_INVALIDARG, !count);
    *count = static_cast<LONG>(m_connections.size());
    return S_OK;
}

STDMETHODIMP CxtFDT_GenericCommClientImpl::GetConnectionByIndex(LONG index, IUnknown** connection)
{
    RETURN_HR_IF(E_INVALIDARG, !connection);
    *connection = nullptr;
    RETURN_HR_IF(E_INVALIDARG, index < 0);
    RETURN_HR_IF(DISP_E_OVERFLOW, index >= std::ssize(m_connections));
    *connection = ComPtr(m_connections[index].object).detach();
    return S_OK;
}

STDMETHODIMP CxtFDT_GenericCommClientImpl::GetConnectionByName(BSTR name, IUnknown** connection)
{
    RETURN_HR_IF(E_INVALIDARG, !connection);
    const SConnectionEntry* entry = FindConnection(name);
    *connection = entry ? ComPtr(entry->object).detach() : nullptr;
    return entry ? S_OK : E_FAIL;
}

STDMETHODIMP CxtFDT_GenericCommClientImpl::GetConnectionNames(BSTR protocolId, VARIANT* names)
try
{
    return ListNames(m_connections, names,
                     [&](const SConnectionEntry& entry) { return EqualsIgnoringCase(entry.protocolId, protocolId); });
}
CATCH_RETURN()

STDMETHODIMP CxtFDT_GenericCommClientImpl::GetConnectedNames(VARIANT* names)
try
{
    return ListNames(m_connections, names, [](const SConnectionEntry& entry) { return entry.connected; });
}
CATCH_RETURN()

STDMETHODIMP CxtFDT_GenericCommClientImpl::CreateConnection(BSTR busCategory, BSTR* name)
try
{
    RETURN_HR_IF(E_INVALIDARG, !name);
    *name = nullptr;
    RETURN_HR_IF(E_POINTER, !m_communication);
    const auto component = std::ranges::find_if(m_protocolComponents, [&](const SProtocolComponentInfo& known) {
        return EqualsIgnoringCase(known.busCategory, busCategory);
    });
    RETURN_HR_IF(E_FAIL, component == m_protocolComponents.end());
    SConnectionEntry created;
    RETURN_IF_FAILED(CreateConnectionObject(*component, created));
    *name = created.name.detach();
    return S_OK;
}
CATCH_RETURN()

STDMETHODIMP CxtFDT_GenericCommClientImpl::ReleaseConnection(BSTR name)
{
    const SConnectionEntry* entry = FindConnection(name);
    RETURN_HR_IF(E_INVALIDARG, !entry);
    if (!entry->connected)
        return RemoveConnection(name);
    const auto connection = entry->object.As<IxtFdtCommClientOnlineState>();
    RETURN_HR_IF(E_NOINTERFACE, !connection);
    VARIANT_BOOL released = VARIANT_FALSE;
    return connection->PrepareGoOffline(&released);
}

HRESULT CxtFDT_GenericCommClientImpl::OnConnectionAborted(TextView name)
{
    RETURN_IF_FAILED(SetConnectionState(name, false));
    RETURN_IF_FAILED(RemoveConnection(name));
    OnAbortHook();
    return S_OK;
}

STDMETHODIMP CxtFDT_GenericCommClientImpl::OnConnectResponse(BSTR name, VARIANT_BOOL success, VARIANT response,
                                                             LONG code)
try
{
    RETURN_IF_FAILED(OnConnectResponseHook(response, success, code));
    return SetConnectionState(name, success);
}
CATCH_RETURN()

STDMETHODIMP CxtFDT_GenericCommClientImpl::OnDisconnectResponse(BSTR name, VARIANT_BOOL success, VARIANT response,
                                                                LONG code)
try
{
    RETURN_IF_FAILED(SetConnectionState(name, !success));
    OnDisconnectResponseHook(response, success, code);
    return success ? RemoveConnection(name) : S_OK;
}
CATCH_RETURN()

auto CxtFDT_GenericCommClientImpl::FindConnection(TextView name) -> SConnectionEntry*
{
    const auto found =
        std::ranges::find_if(m_connections, [&](const SConnectionEntry& entry) { return entry.name == name; });
    return found != m_connections.end() ? &*found : nullptr;
}

HRESULT CxtFDT_GenericCommClientImpl::SetConnectionState(TextView name, bool connected)
{
    SConnectionEntry* entry = FindConnection(name);
    RETURN_HR_IF(E_FAIL, !entry);
    entry->connected = connected;

    const DtmState state = Dtm().State();
    const auto dtm = Dtm().Query<IxtFdtBaseDTM>();
    RETURN_HR_IF(S_OK, !dtm || state == (connected ? DtmState::Online : DtmState::CommunicationSet));
    if (std::ranges::any_of(m_connections, &SConnectionEntry::connected))
    {
        if (state != DtmState::Online && state != DtmState::GoingOffline)
            dtm->SetState(static_cast<LONG>(DtmState::Online));
    }
    else if (state > DtmState::CommunicationSet)
        dtm->SetState(static_cast<LONG>(DtmState::CommunicationSet));
    return S_OK;
}

HRESULT CxtFDT_GenericCommClientImpl::RemoveConnection(TextView name)
{
    SConnectionEntry* entry = FindConnection(name);
    RETURN_HR_IF(E_FAIL, !entry);

    // Released only when the list is whole again.
    const SConnectionEntry removed = std::move(*entry);
    m_connections.erase(m_connections.begin() + (entry - m_connections.data()));
    return S_OK;
}
