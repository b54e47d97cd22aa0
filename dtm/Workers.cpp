#include "dtm/Workers.h"

#include "interfaces/ActiveXMessages.h"
#include "platform/ComPtr.h"
#include "platform/Variant.h"

HRESULT CActiveXMessageWorker::Run(const OutsidePtr<IFdtContainer>&, BSTR, IxtFdtActiveXContainer* controls)
{
    RETURN_HR_IF(E_POINTER, !controls);
    return controls->SendActiveXMessage(Variant(AXMSG_DTM_EVENT), Variant(m_message));
}

// The query's own failure counts: a busy frame application may turn it away too.
HRESULT CProgressMessageWorker::Run(const OutsidePtr<IFdtContainer>& container, BSTR systemTag, IxtFdtActiveXContainer*)
{
    OutsidePtr<IDtmEvents> events;
    RETURN_IF_FAILED(container->QueryInterface(__uuidof(IDtmEvents), events.put_void()));
    return events->OnProgress(systemTag, m_text.get(), m_percent, ToVariantBool(m_show));
}

HRESULT COnStateChangedWorker::Run(const OutsidePtr<IFdtContainer>& container, BSTR systemTag, IxtFdtActiveXContainer*)
{
    OutsidePtr<IDtmEvents2> events;
    RETURN_IF_FAILED(container->QueryInterface(__uuidof(IDtmEvents2), events.put_void()));
    return events->OnStateChanged(systemTag, m_document.get());
}
