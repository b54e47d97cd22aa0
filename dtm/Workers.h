#pragma once

// Calls to the frame application and to the open controls that must not be made from inside the DTM's own call.

#include "interfaces/DtmEvents.h"
#include "interfaces/Fdt.h"
#include "interfaces/Toolkit.h"
#include "platform/Bstr.h"
#include "platform/OutsidePtr.h"

// A unit of work for a short-lived thread, into which the container has been marshalled, and what stands for the
// DTM's controls for a worker that tells them. See WorkerSequence. Run answers with the result of its first failing
// call, and is run again if that call was only turned away.
class CWorker
{
public:
    virtual ~CWorker() = default;

    virtual bool TellsControls() const noexcept { return false; }

    // The system tag is the DTM's when the worker was handed over; `controls` is null unless TellsControls.
    virtual HRESULT Run(const OutsidePtr<IFdtContainer>& container, BSTR systemTag,
                        IxtFdtActiveXContainer* controls) = 0;
};

// Tells the open controls of a DTM event.
class CActiveXMessageWorker final : public CWorker
{
public:
    explicit CActiveXMessageWorker(DtmEvent message) noexcept : m_message(message) {}

    bool TellsControls() const noexcept override { return true; }
    HRESULT Run(const OutsidePtr<IFdtContainer>& container, BSTR systemTag, IxtFdtActiveXContainer* controls) override;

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

    HRESULT Run(const OutsidePtr<IFdtContainer>& container, BSTR systemTag, IxtFdtActiveXContainer* controls) override;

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

    HRESULT Run(const OutsidePtr<IFdtContainer>& container, BSTR systemTag, IxtFdtActiveXContainer* controls) override;

private:
    Bstr m_document;
};
