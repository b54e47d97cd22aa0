#pragma once

// Calls to the frame application and to the open controls that must not be made from inside the DTM's own call.

#include "interfaces/DtmEvents.h"
#include "interfaces/Fdt.h"
#include "interfaces/Toolkit.h"
#include "platform/Bstr.h"
#include "platform/OutsidePtr.h"

// What the workers of a sequence call, in the apartment of the sequence's thread: the frame application's container,
// and what stands for the DTM's controls. The thread takes each of them once and keeps it for the workers that follow,
// and with it the container's event interfaces, once a worker has asked for them.
class WorkerTargets
{
public:
    const OutsidePtr<IFdtContainer>& Container() const noexcept { return m_container; }
    IxtFdtActiveXContainer* Controls() const noexcept { return m_controls.get(); }

    void SetContainer(OutsidePtr<IFdtContainer> container) noexcept;
    void SetControls(ComPtr<IxtFdtActiveXContainer> controls) noexcept { m_controls = std::move(controls); }

    // The container as one of its event interfaces. A query that fails is made again the next time: a busy frame
    // application may turn the query away too.
    HRESULT Query(OutsidePtr<IDtmEvents>& events) { return QueryOnce(m_events, events); }
    HRESULT Query(OutsidePtr<IDtmEvents2>& events) { return QueryOnce(m_events2, events); }

private:
    template <class I>
    HRESULT QueryOnce(OutsidePtr<I>& kept, OutsidePtr<I>& events);

    OutsidePtr<IFdtContainer> m_container;
    OutsidePtr<IDtmEvents> m_events;
    OutsidePtr<IDtmEvents2> m_events2;
    ComPtr<IxtFdtActiveXContainer> m_controls;
};

// One call to the frame application or to the controls. See WorkerSequence. Run answers with the result of its first
// failing call, and is run again if that call was only turned away.
class CWorker
{
public:
    virtual ~CWorker() = default;

    virtual bool TellsControls() const noexcept { return false; }

    // The system tag is the DTM's when the worker was handed over. The controls are there when TellsControls.
    virtual HRESULT Run(WorkerTargets& targets, BSTR systemTag) = 0;
};

// Tells the open controls of a DTM event.
class CActiveXMessageWorker final : public CWorker
{
public:
    explicit CActiveXMessageWorker(DtmEvent message) noexcept : m_message(message) {}

    bool TellsControls() const noexcept override { return true; }
    HRESULT Run(WorkerTargets& targets, BSTR systemTag) override;

private:
    DtmEvent m_message;
};

class CProgressMessageWorker final : public CWorker
{
public:
    CProgressMessageWorker(TextView text, short percent, bool show)
        : m_text(text.c_str()), m_percent(percent), m_show(show)
    {
    }

    HRESULT Run(WorkerTargets& targets, BSTR systemTag) override;

private:
    Bstr m_text;
    short m_percent;
    bool m_show;
};

// Delivers a state document to an FDT 1.2.1 frame application.
class COnStateChangedWorker final : public CWorker
{
public:
    explicit COnStateChangedWorker(Bstr document) noexcept : m_document(std::move(document)) {}

    HRESULT Run(WorkerTargets& targets, BSTR systemTag) override;

private:
    Bstr m_document;
};
