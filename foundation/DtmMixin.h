#pragma once

#include "foundation/xtFDTXMLHandlerImpl.h"
#include "interfaces/DtmEvents.h"
#include "interfaces/DtmStates.h"
#include "interfaces/Fdt.h"
#include "platform/OutsidePtr.h"

// What the DTM object offers each of its mixins beside its COM interfaces. Everything runs on the DTM's own thread: the
// frame application's.
class DtmCore
{
public:
    virtual IUnknown* GetUnknown() = 0;

    // Another interface of the DTM; null when it has none.
    template <class I>
    ComPtr<I> Query()
    {
        return QueryAs<I>(GetUnknown());
    }

    virtual DtmState State() const = 0;
    virtual LCID Language() const = 0;
    virtual UserLevel CurrentUserLevel() const = 0;
    virtual OperationPhase CurrentOperationPhase() const = 0;
    virtual bool IsFdt121Frame() const = 0;

    // From IDtm::PrepareToRelease on.
    virtual bool IsReleasing() const = 0;

    // The frame application's; empty and null before IDtm::Environment.
    virtual const Bstr& SystemTag() const = 0;
    virtual const OutsidePtr<IFdtContainer>& Container() const = 0;

    virtual CxtFDTXMLHandlerImpl& Xml() = 0;

    // A plain text, never a format.
    virtual void ReportMessage(TextView text) = 0;

    // A report that shows may be dropped while the one before it is still on its way.
    virtual HRESULT ReportProgress(TextView text, short percent, bool show) = 0;

    // Returns at once. E_FAIL while there is no DTM thread.
    virtual HRESULT PostCommand(DtmThreadCommand command, const VARIANT& argument) = 0;

    // Posts GoOnline and waits, dispatching messages, until the attempt has ended or timed out. Fails if the post does.
    virtual HRESULT ConnectAndWait() = 0;

    // Waits, dispatching messages, while the DTM is going online or offline.
    virtual void WaitForOnlineEvent() = 0;

    // Marks the data set modified. The frame application is asked to save when the outermost batch ends.
    virtual HRESULT MarkModified() = 0;
    virtual HRESULT SetModificationBatch(bool begin) = 0;

    // The frame application's lock. It may refuse, so ask HoldsDataSetLock; every counted lock needs its unlock.
    virtual HRESULT LockDataSet(bool counted) = 0;
    virtual HRESULT UnlockDataSet() = 0;
    virtual bool HoldsDataSetLock() const = 0;

protected:
    ~DtmCore() = default;
};

// The base of the DTM's mixins, which inherit it virtually. A mixin implements a group of interfaces, lists them as
// `Interfaces`, and leaves IUnknown to the object. What it needs beyond Dtm() it declares as a pure virtual hook.
class DtmMixin
{
protected:
    ~DtmMixin() = default;

    virtual DtmCore& Dtm() = 0;
};

// A modification batch for the length of a scope.
class [[nodiscard]] ModificationBatch
{
public:
    explicit ModificationBatch(DtmCore& dtm) : m_dtm(dtm) { m_dtm.SetModificationBatch(true); }
    ModificationBatch(const ModificationBatch&) = delete;
    ModificationBatch& operator=(const ModificationBatch&) = delete;

    ~ModificationBatch()
    {
        try
        {
            m_dtm.SetModificationBatch(false);
        }
        CATCH_IGNORE()
    }

private:
    DtmCore& m_dtm;
};
