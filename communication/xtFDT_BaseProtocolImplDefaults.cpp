// What a protocol does not override, it does not offer.

#include "communication/xtFDT_BaseProtocolImpl.h"

HRESULT CxtFDT_BaseProtocolImpl::GetPduPosition(IXMLDOMNode*, ULONG&, ULONG&) const
{
    return E_NOTIMPL;
}

HRESULT CxtFDT_BaseProtocolImpl::CreateConnectRequestDocument(SRequestDocument&) const
{
    return E_NOTIMPL;
}

HRESULT CxtFDT_BaseProtocolImpl::CreateDisconnectRequestDocument(TextView, Bstr&) const
{
    return E_NOTIMPL;
}

HRESULT CxtFDT_BaseProtocolImpl::CreatePassThroughRequestDocument(const VARIANT&, SRequestDocument&) const
{
    return E_NOTIMPL;
}

HRESULT CxtFDT_BaseProtocolImpl::CreateReadRequestDocument(ULONG, TextView, SRequestDocument&) const
{
    return E_NOTIMPL;
}

HRESULT CxtFDT_BaseProtocolImpl::CreateWriteRequestDocument(ULONG, const VARIANT&, TextView, bool,
                                                            SRequestDocument&) const
{
    return E_NOTIMPL;
}

HRESULT CxtFDT_BaseProtocolImpl::CreateReadRequest(ULONG, TextView, Variant&) const
{
    return E_NOTIMPL;
}

HRESULT CxtFDT_BaseProtocolImpl::CreateWriteRequest(ULONG, const VARIANT&, TextView, Variant&) const
{
    return E_NOTIMPL;
}

HRESULT CxtFDT_BaseProtocolImpl::CreateTransactionRequestDocument(const VARIANT&, TextView, Bstr&) const
{
    return E_NOTIMPL;
}

HRESULT CxtFDT_BaseProtocolImpl::HandleConnectResponse(TextView, Bstr&, bool&, Bstr&) const
{
    return E_NOTIMPL;
}

HRESULT CxtFDT_BaseProtocolImpl::HandleDisconnectResponse(TextView, TextView, bool&, Bstr&) const
{
    return E_NOTIMPL;
}

HRESULT CxtFDT_BaseProtocolImpl::GetResponseData(TextView, Variant&) const
{
    return E_NOTIMPL;
}

HRESULT CxtFDT_BaseProtocolImpl::HandleTransactionResponse(const VARIANT&, TextView, TextView, bool, Variant&) const
{
    return E_NOTIMPL;
}

HRESULT CxtFDT_BaseProtocolImpl::HandleWriteResult(ULONG, const VARIANT&) const
{
    return E_NOTIMPL;
}

HRESULT CxtFDT_BaseProtocolImpl::GetBusInformationFragment(Bstr&) const
{
    return E_NOTIMPL;
}

HRESULT CxtFDT_BaseProtocolImpl::SetBusInformation(IUnknown*)
{
    return E_NOTIMPL;
}

HRESULT CxtFDT_BaseProtocolImpl::GetInfo(const VARIANT&, const VARIANT&, Variant&) const
{
    return E_INVALIDARG;
}

HRESULT CxtFDT_BaseProtocolImpl::GetInfoEx(const VARIANT&, const VARIANT&, const VARIANT&, Variant&) const
{
    return E_INVALIDARG;
}
