#include "dtm/Workers.h"

#include "interfaces/ActiveXMessages.h"
#include "platform/ComPtr.h"
#include "platform/Variant.h"

HRESULT CActiveXMessageWorker::Run(IFdtContainer&, BSTR, IxtFdtBaseDTM* dtm)
{
    RETURN_HR_IF(E_POINTER, !dtm);
    ComPtr<IxtFdtActiveXContainer> controls;
    RETURN_IF_FAILED(dtm->QueryInterface(__uuidof(IxtFdtActiveXContainer), controls.put_void()));
    return controls->SendActiveXMessage(Variant(AXMSG_DTM_EVENT), Variant(m_message));
}

HRESULT CProgressMessageWorker::Run(IFdtContainer& container, BSTR systemTag, IxtFdtBaseDTM*)
{
    ComPtr<IDtmEvents> events;
    RETURN_IF_FAILED(container.QueryInterface(__uuidof(IDtmEvents), events.put_void()));
    return events->OnProgress(systemTag, m_text.get(), m_percent, ToVariantBool(m_show));
}

HRESULT COnStateChangedWorker::Run(IFdtContainer& container, BSTR systemTag, IxtFdtBaseDTM*)
{
    ComPtr<IDtmEvents2> events;
    RETURN_IF_FAILED(container.QueryInterface(__uuidof(IDtmEvents2), events.put_void()));
    return events->OnStateChanged(systemTag, m_document.get());
}
