/*
 * Makes the workers' calls on the targets that the sequence's thread holds. Each Run returns the
 * failure of its query or the result of its call unaltered, since the sequence decides by that
 * code whether to run the worker again.
 */
#include "dtm/Workers.h"

#include "interfaces/ActiveXMessages.h"
#include "platform/ComPtr.h"
#include "platform/Variant.h"

void WorkerTargets::SetContainer(OutsidePtr<IFdtContainer> container) noexcept
{
    // The kept event interfaces belong to the former container; left in place, they would go on
    // receiving the events meant for the new one.
    m_events.reset();
    m_events2.reset();
    m_container = std::move(container);
}

template <class I>
HRESULT WorkerTargets::QueryOnce(OutsidePtr<I>& kept, OutsidePtr<I>& events)
{
    RETURN_HR_IF(E_POINTER, !m_container);
    if (!kept)
    {
        const OutsideCode outside;
        RETURN_IF_FAILED(m_container.Unmarked()->QueryInterface(__uuidof(I), kept.put_void()));
    }
    events = kept;
    return S_OK;
}

HRESULT CActiveXMessageWorker::Run(WorkerTargets& targets, BSTR)
{
    IxtFdtActiveXContainer* const controls = targets.Controls();
    RETURN_HR_IF(E_POINTER, !controls);
    return controls->SendActiveXMessage(Variant(AXMSG_DTM_EVENT), Variant(m_message));
}

HRESULT CProgressMessageWorker::Run(WorkerTargets& targets, BSTR systemTag)
{
    OutsidePtr<IDtmEvents> events;
    RETURN_IF_FAILED(targets.Query(events));
    return events->OnProgress(systemTag, m_text.get(), m_percent, ToVariantBool(m_show));
}

HRESULT COnStateChangedWorker::Run(WorkerTargets& targets, BSTR systemTag)
{
    OutsidePtr<IDtmEvents2> events;
    RETURN_IF_FAILED(targets.Query(events));
    return events->OnStateChanged(systemTag, m_document.get());
}
