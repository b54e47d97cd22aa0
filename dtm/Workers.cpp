#include "dtm/Workers.h"

#include "interfaces/ActiveXMessages.h"
#include "platform/ComPtr.h"
#include "platform/Variant.h"

HRESULT CActiveXMessageWorker::Run(IFdtContainer&, IxtFdtBaseDTM& dtm)
{
    if (const auto controls = QueryAs<IxtFdtActiveXContainer>(&dtm))
        controls->SendActiveXMessage(Variant(AXMSG_DTM_EVENT), Variant(m_message));
    return S_OK;
}

HRESULT CProgressMessageWorker::Run(IFdtContainer& container, IxtFdtBaseDTM& dtm)
{
    Bstr systemTag;
    RETURN_IF_FAILED(dtm.GetSystemTag(systemTag.put()));
    const auto events = QueryAs<IDtmEvents>(&container);
    RETURN_HR_IF(E_FAIL, !events);
    return events->OnProgress(systemTag.get(), m_text.get(), m_percent, ToVariantBool(m_show));
}

HRESULT COnStateChangedWorker::Run(IFdtContainer& container, IxtFdtBaseDTM& dtm)
{
    Bstr systemTag;
    RETURN_IF_FAILED(dtm.GetSystemTag(systemTag.put()));
    const auto events = QueryAs<IDtmEvents2>(&container);
    RETURN_HR_IF(E_NOINTERFACE, !events);
    events->OnStateChanged(systemTag.get(), m_document.get());
    return S_OK;
}
