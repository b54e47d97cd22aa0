/*
 * Passes a channel's document calls on to the DTM, adding the channel name that Init stored;
 * without a DTM they answer E_UNEXPECTED.
 */
#include "toolkit/ProcessChannel.h"

STDMETHODIMP CProcessChannel::GetChannelParameters(BSTR parameterPath, BSTR protocolId, BSTR* document)
{
    RETURN_HR_IF(E_POINTER, !document);
    *document = nullptr;
    // The answer is already null here, so a call that ends without a DTM leaves the caller nothing
    // to free.
    const auto dtm = Dtm();
    return dtm ? dtm->GetChannelParameters(m_name.get(), parameterPath, protocolId, document) : E_UNEXPECTED;
}

STDMETHODIMP CProcessChannel::SetChannelParameters(BSTR parameterPath, BSTR protocolId, BSTR document,
                                                   VARIANT_BOOL* result)
{
    RETURN_HR_IF(E_POINTER, !result);
    *result = VARIANT_FALSE;
    const auto dtm = Dtm();
    return dtm ? dtm->SetChannelParameters(m_name.get(), parameterPath, protocolId, document, result) : E_UNEXPECTED;
}

STDMETHODIMP CProcessChannel::Init(BSTR name, IUnknown* dtm)
try
{
    m_dtm = dtm;
    m_name = Bstr(name);
    return S_OK;
}
CATCH_RETURN()
