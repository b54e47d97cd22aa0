#include "dtm/Workers.h"

#include "interfaces/ActiveXMessages.h"
#include "platform/ComPtr.h"
#include "platform/Variant.h"

HRESULT CActiveXMessageWorker::Run(IFdtContainer&, IxtFdtBaseDTM& dtm)
{
    ComPtr<IxtFdtActiveXContainer> controls;
    RETURN_IF_FAILED(dtm.QueryInterface(__uuidof(IxtFdtActiveXContainer), controls.put_void()));
    return controls->SendActiveXMessage(Variant(AXMSG_DTM_EVENT), Variant(m_message));
}

HRESULT CProgressMessageWorker::Run(IFdtContainer& container, IxtFdtBaseDTM& dtm)
{
    Bstr systemTag;
    RETURN_IF_FAILED(dtm.GetSystemTag(systemTag.put()));
    ComPtr<IDtmEvents> events;
    RETURN_IF_FAILED(container.QueryInterface(__uuidof(IDtmEvents), events.put_void()));
    return events->OnProgress(systemTag.get(), m_text.get(), m_percent, ToVariantBool(m_show));
}

HRESULT COnStateChangedWorker::Run(IFdtContainer& container, IxtFdtBaseDTM& dtm)
{
    Bstr systemTag;
    RETURN_IF_FAILED(dtm.GetSystemTag(systemTag.put()));
    ComPtr<IDtmEvents2> events;
    RETURN_IF_FAILED(container.QueryInterface(__uuidof(IDtmEvents2), events.put_void()));
    return events->OnStateChanged(systemTag.get(), m_document.get());
}
