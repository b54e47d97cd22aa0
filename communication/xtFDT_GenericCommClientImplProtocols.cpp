// The questions that the protocol objects answer, and the choice of the current one.

#include "communication/xtFDT_GenericCommClientImpl.h"

#include "communication/ParameterQueries.h"
#include "foundation/FdtVariant.h"

namespace
{

// The kinds of IxtFdtCommClientInfo::GetInfo that ask for a value as an array of 32-bit words.
constexpr ULONG FirstWordArrayKind = 1;
constexpr ULONG LastWordArrayKind = 2;

HRESULT ValueToI4Array(const VARIANT& value, Variant& words)
{
    RETURN_HR_IF(E_INVALIDARG, value.vt != VT_UI4);
    words = MakeVector(VT_UI4, 1);
    ElementsOf<ULONG>(words).front() = value.ulVal;
    return S_OK;
}

} // namespace

HRESULT CxtFDT_GenericCommClientImpl::SelectProtocol(IUnknown* document)
{
    RETURN_HR_IF(E_UNEXPECTED, m_currentProtocol || m_protocols.empty());
    std::vector<CxtFDT_BaseProtocolImpl*> candidates = m_protocols;
    if (candidates.size() > 1 && document)
    {
        std::erase_if(candidates, [&](CxtFDT_BaseProtocolImpl* protocol) {
            protocol->Init(Dtm().GetUnknown());
            return protocol->SetBusInformation(document) != S_OK;
        });
    }
    if (candidates.size() == 1)
        m_currentProtocol = candidates.front();
    else
        RETURN_IF_FAILED(SelectProtocolOfFrame());
    m_currentProtocol->Init(Dtm().GetUnknown());
    return S_OK;
}

HRESULT CxtFDT_GenericCommClientImpl::SelectProtocolOfFrame()
{
    std::vector<Bstr> busCategories;
    RETURN_IF_FAILED(GetSupportedProtocols(busCategories));
    for (const Bstr& busCategory : busCategories)
    {
        for (CxtFDT_BaseProtocolImpl* protocol : m_protocols)
        {
            if (EqualsIgnoringCase(protocol->ProtocolId(), busCategory))
            {
                m_currentProtocol = protocol;
                return S_OK;
            }
        }
    }
    return E_FAIL;
}

void CxtFDT_GenericCommClientImpl::ResetProtocols()
{
    if (!Dtm().IsReleasing())
        return;
    m_currentProtocol = nullptr;
    for (CxtFDT_BaseProtocolImpl* protocol : m_protocols)
        protocol->Reset();
}

HRESULT CxtFDT_GenericCommClientImpl::RegisterProtocolParameters()
{
    RETURN_HR_IF(E_FAIL, m_protocols.empty());
    (m_currentProtocol ? m_currentProtocol : m_protocols.front())->RegisterAllParameters();
    return S_OK;
}

STDMETHODIMP CxtFDT_GenericCommClientImpl::GetBusInformation(BSTR* xml, VARIANT_BOOL* done)
try
{
    RETURN_HR_IF(E_INVALIDARG, !xml || !done);
    *xml = nullptr;
    *done = VARIANT_FALSE;
    if (Dtm().IsFdt121Frame())
        *xml = GetBusInformationOfAllProtocols().detach();
    else if (!m_protocols.empty())
    {
        CxtFDT_BaseProtocolImpl& protocol = m_currentProtocol ? *m_currentProtocol : *m_protocols.front();
        protocol.Init(Dtm().GetUnknown());
        Bstr fragment;
        if (const HRESULT result = protocol.GetBusInformationFragment(fragment); result != S_OK)
            return result;
        *xml = FormatBSTR(L"<BusInformation>%s</BusInformation>", fragment).detach();
    }
    *done = VARIANT_TRUE;
    return S_OK;
}
CATCH_RETURN()

Bstr CxtFDT_GenericCommClientImpl::GetBusInformationOfAllProtocols()
{
    std::wstring xml;
    for (CxtFDT_BaseProtocolImpl* protocol : m_protocols)
    {
        protocol->Init(Dtm().GetUnknown());
        Bstr fragment;
        if (protocol->GetBusInformationFragment(fragment) == S_OK && !fragment.empty())
            xml += FormatBSTR(L"<BusInformation fdt:busCategory=\"%s\">%s</BusInformation>", protocol->ProtocolId(),
                              fragment);
    }
    return xml.empty() ? Bstr() : Bstr(xml);
}

STDMETHODIMP CxtFDT_GenericCommClientImpl::SetBusInformation(IUnknown* document, VARIANT_BOOL* accepted)
try
{
    RETURN_HR_IF(E_INVALIDARG, !accepted || !document);
    *accepted = VARIANT_FALSE;
    RETURN_HR_IF(E_UNEXPECTED, m_protocols.empty());
    if (!m_currentProtocol)
        SelectProtocol(document);
    const HRESULT result = m_currentProtocol ? m_currentProtocol->SetBusInformation(document) : S_OK;
    *accepted = ToVariantBool(result == S_OK);
    return result;
}
CATCH_RETURN()

STDMETHODIMP CxtFDT_GenericCommClientImpl::GetSemanticInformation(VARIANT parameterId, BSTR* fragment)
try
{
    RETURN_HR_IF(E_INVALIDARG, !fragment);
    RETURN_HR_IF(S_FALSE, !Dtm().IsFdt121Frame());
    std::wstring parts;
    RETURN_IF_FAILED(GetSemanticInformationOfAllProtocols(parameterId, parts));
    *fragment = Bstr(parts).detach();
    return S_OK;
}
CATCH_RETURN()

HRESULT CxtFDT_GenericCommClientImpl::GetSemanticInformationOfAllProtocols(const VARIANT& parameterId,
                                                                           std::wstring& fragment)
{
    const auto handler = Dtm().Query<IxtFdtParameterHandler4>();
    bool isDevice = false;
    if (handler)
        RETURN_IF_FAILED(IsDeviceParameter(*handler, parameterId, isDevice));
    RETURN_HR_IF(S_OK, !isDevice);

    ULONG id = 0;
    RETURN_IF_FAILED(VariantToULONG(parameterId, id));
    RETURN_IF_FAILED(LoadAddressInformation(*handler, parameterId, m_address));
    for (CxtFDT_BaseProtocolImpl* protocol : m_protocols)
    {
        protocol->Init(Dtm().GetUnknown());
        Bstr part;
        if (protocol->GetSemanticInformation(m_address.get(), id, part) == S_OK)
            fragment += part;
    }
    return S_OK;
}

STDMETHODIMP CxtFDT_GenericCommClientImpl::GetInfo(VARIANT kind, VARIANT value, VARIANT* result)
try
{
    RETURN_HR_IF(E_INVALIDARG, !result);
    ULONG number = 0;
    VariantToULONG(kind, number);
    Variant answer;
    if (number >= FirstWordArrayKind && number <= LastWordArrayKind)
        RETURN_IF_FAILED(ValueToI4Array(value, answer));
    else if (m_currentProtocol)
        RETURN_IF_FAILED(m_currentProtocol->GetInfo(kind, value, answer));
    *result = answer.detach();
    return S_OK;
}
CATCH_RETURN()

STDMETHODIMP CxtFDT_GenericCommClientImpl::GetInfoEx(VARIANT kind, VARIANT value, VARIANT options, VARIANT* result)
try
{
    RETURN_HR_IF(E_INVALIDARG, !result);
    Variant answer;
    if (m_currentProtocol)
        RETURN_IF_FAILED(m_currentProtocol->GetInfoEx(kind, value, options, answer));
    *result = answer.detach();
    return S_OK;
}
CATCH_RETURN()
