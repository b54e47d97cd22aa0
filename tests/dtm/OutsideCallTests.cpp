// What parts of the DTM call of the frame application while they run as work: every entry into the frame's objects,
// their queries and releases included, must come as outside code, so that a wait in there waits on top.

#include "dtm/DataSetLock.h"
#include "dtm/xtFDT_AuditTrailImpl.h"
#include "dtm/xtFDT_FunctionContainerImpl.h"
#include "parameters/xtFDT_ParameterHandlerImpl.h"
#include "platform/Event.h"
#include "tests/support/FakeDtmCore.h"
#include "tests/support/Testing.h"

#include <algorithm>

namespace
{

// Every entry into the frame, and those that came while the DTM's own code of work was on top.
struct EntryLog
{
    // Names in the order of the calls, with repeats, so that back() is the last entry made.
    Texts entries;
    Texts fromWork;

    // Asks for the state of the work at the moment of the call, while the caller is still on the
    // stack. Later would be too late: the mark that tells the DTM's own code from outside code
    // changes with each call out. The S_OK lets a frame method log and answer in one expression.
    HRESULT Enter(const wchar_t* name)
    {
        entries.emplace_back(name);
        if (OwnCodeOfWorkRuns())
            fromWork.emplace_back(name);
        return S_OK;
    }
};

// The methods that answer E_NOTIMPL leave no trace in the log. A test that wants to look for one
// of them must first let it call Enter.
class Frame : public FdtDual<IFdtContainer>,
              public FdtDual<IDtmEvents>,
              public FdtDual<IFdtDialog>,
              public FdtDual<IFdtActiveX>,
              public FdtDual<IDtmAuditTrailEvents>
{
public:
    using Interfaces = InterfaceList<IFdtContainer, IDtmEvents, IFdtDialog, IFdtActiveX, IDtmAuditTrailEvents>;

    // Null until the Recorder sets it right after creation; the methods use it unchecked, so a
    // Frame needs its Recorder.
    EntryLog* log = nullptr;

    STDMETHODIMP SaveRequest(BSTR, VARIANT_BOOL*) override { return log->Enter(L"SaveRequest"); }
    STDMETHODIMP LockDataSet(BSTR, VARIANT_BOOL* granted) override { return Grant(L"LockDataSet", granted, true); }
    // The call succeeds but the answer is VARIANT_FALSE: a refusal, not a failed call. The lock
    // must notice it from the answer alone.
    STDMETHODIMP UnlockDataSet(BSTR, VARIANT_BOOL* done) override { return Grant(L"UnlockDataSet", done, false); }
    STDMETHODIMP GetXmlSchemaPath(BSTR*) override { return log->Enter(L"GetXmlSchemaPath"); }

    STDMETHODIMP OnParameterChanged(BSTR, BSTR) override { return E_NOTIMPL; }
    STDMETHODIMP OnErrorMessage(BSTR, BSTR) override { return log->Enter(L"OnErrorMessage"); }
    STDMETHODIMP OnProgress(BSTR, BSTR, short, VARIANT_BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP OnUploadFinished(BSTR, VARIANT_BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP OnDownloadFinished(BSTR, VARIANT_BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP OnApplicationClosed(BSTR) override { return E_NOTIMPL; }
    STDMETHODIMP OnFunctionChanged(BSTR) override { return E_NOTIMPL; }
    STDMETHODIMP OnChannelFunctionChanged(BSTR, BSTR) override { return E_NOTIMPL; }
    STDMETHODIMP OnPrint(BSTR, BSTR) override { return E_NOTIMPL; }
    STDMETHODIMP OnNavigation(BSTR) override { return E_NOTIMPL; }
    STDMETHODIMP OnOnlineStateChanged(BSTR, VARIANT_BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP OnPreparedToRelease(BSTR) override { return E_NOTIMPL; }
    STDMETHODIMP OnPreparedToReleaseCommunication(BSTR) override { return E_NOTIMPL; }
    STDMETHODIMP OnInvokedFunctionFinished(BSTR, VARIANT_BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP OnScanResponse(BSTR, BSTR) override { return E_NOTIMPL; }

    // The reply names buttonYes, which the test expects back as IDYES. With detach the string
    // passes to the caller, who has to free it.
    STDMETHODIMP UserDialog(BSTR, BSTR, BSTR* reply) override
    {
        *reply = Bstr(L"<FDT><UserMessage resultMessage='buttonYes'/></FDT>").detach();
        return log->Enter(L"UserDialog");
    }

    STDMETHODIMP OpenActiveXControlRequest(BSTR, BSTR, VARIANT_BOOL* opened) override
    {
        return Grant(L"OpenActiveXControlRequest", opened, true);
    }
    STDMETHODIMP CloseActiveXControlRequest(BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }

    STDMETHODIMP OnStartTransaction(BSTR, VARIANT_BOOL* done) override
    {
        return Grant(L"OnStartTransaction", done, true);
    }
    STDMETHODIMP OnAuditTrailEvent(BSTR, BSTR) override { return log->Enter(L"OnAuditTrailEvent"); }
    STDMETHODIMP OnEndTransaction(BSTR, VARIANT_BOOL* done) override { return Grant(L"OnEndTransaction", done, true); }

private:
    HRESULT Grant(const wchar_t* name, VARIANT_BOOL* answer, bool granted)
    {
        *answer = ToVariantBool(granted);
        return log->Enter(name);
    }
};

// Aggregates the frame, so that its QueryInterface, AddRef and Release are entries too.
class Recorder final : public IUnknown
{
public:
    explicit Recorder(EntryLog& log) : m_log(log)
    {
        // The frame is created with this object as its outer one, and what comes back is its inner
        // IUnknown. References to the frame's other interfaces are therefore counted, and logged,
        // by the Recorder.
        ThrowIfFailed(ComObject<Frame>::Create(this, m_frame));
        ComObject<Frame>::FromInner(m_frame.get())->log = &log;
    }

    // IUnknown is answered here, as the identity of an aggregate belongs to its outer object. For
    // other interfaces the inner object is asked, and the reference it hands out comes back to
    // AddRef below.
    STDMETHODIMP QueryInterface(REFIID iid, void** object) override
    {
        m_log.Enter(L"QueryInterface");
        if (iid != IID_IUnknown)
            return m_frame->QueryInterface(iid, object);
        *object = this;
        AddRef();
        return S_OK;
    }

    STDMETHODIMP_(ULONG) AddRef() override
    {
        m_log.Enter(L"AddRef");
        return ++m_count;
    }

    // Logs before counting down, as the members are gone after the delete; for the same reason the
    // count is returned from a local.
    STDMETHODIMP_(ULONG) Release() override
    {
        m_log.Enter(L"Release");
        const ULONG count = --m_count;
        if (count == 0)
            delete this;
        return count;
    }

private:
    // Belongs to the test and must outlive the last Release, which still writes to it.
    EntryLog& m_log;
    // Starts at zero, so nobody owns a new Recorder until the first AddRef.
    ULONG m_count = 0;
    // Holds the inner IUnknown, whose count is the frame's own, so the two objects don't keep each
    // other alive.
    ComPtr<IUnknown> m_frame;
};

// The parts of a DTM that ask the frame application for its services.
class Parts : public CxtFDT_FunctionContainerImpl, public CxtFDT_ParameterHandlerImpl, public CxtFDT_AuditTrailImpl
{
public:
    using Interfaces = InterfaceList<CxtFDT_FunctionContainerImpl::Interfaces, CxtFDT_AuditTrailImpl::Interfaces>;

    Parts() { core.object = Interfaces::First(this); }

    FakeDtmCore core;
    // Built from core and so declared after it: members are constructed in this order and
    // destroyed in reverse.
    DataSetLock lock{core};

private:
    DtmCore& Dtm() override { return core; }
    CxtFDT_ParameterHandlerImpl& Parameters() override { return *this; }
    const Bstr& DeviceTypeText() const override { return m_deviceType; }
    bool PrivateDialogsEnabled() const override { return true; }

    Bstr m_deviceType{L"<Type/>"};
};

TEST(OutsideCalls, ReachTheFrameFromWorkOnlyAsOutsideCode)
{
    EntryLog log;
    const auto parts = MakeObject<Parts>();
    // The temporary ComPtr ends with this statement, which leaves the container as the holder of
    // the recorder.
    parts->core.container = OutsideAs<IFdtContainer>(ComPtr<IUnknown>(new Recorder(log)).get());

    // Guards against an empty success: if the work were not recognised as such, fromWork would
    // stay empty whatever the DTM did.
    bool ranAsWork = false;
    RunAsWork([&] {
        ranAsWork = OwnCodeOfWorkRuns();
        LONG answer = 0;
        parts->ShowUserMessage(Bstr(L"Go on?").get(), Bstr(L"Motor").get(), Variant(ULONG{MB_YESNO}), &answer);
        EXPECT_EQ(answer, IDYES);

        VARIANT_BOOL done = VARIANT_FALSE;
        parts->RequestOpenFunction(OfflineParameterizeFunction, &done);
        parts->Transaction(VARIANT_TRUE, &done);
        parts->AuditFunctionEvent(L"Upload");
        parts->EndTransaction();

        // The frame grants the lock but refuses to take it back, which the DTM reports.
        parts->lock.Lock(true);
        parts->lock.Unlock();
        EXPECT_RESULT(E_FAIL, parts->lock.Release(false));
        // Dropped inside the lambda on purpose. Left to the destructor of parts, the last Release
        // would come after the work and show nothing about it.
        parts->core.container.reset();
    });

    ASSERT_TRUE(ranAsWork);
    // An empty fromWork means something only for calls that were made, so each service used above
    // must appear in the log at least once.
    for (const wchar_t* call :
         {L"UserDialog", L"OpenActiveXControlRequest", L"OnStartTransaction", L"OnAuditTrailEvent", L"OnEndTransaction",
          L"LockDataSet", L"UnlockDataSet", L"OnErrorMessage"})
        EXPECT_TRUE(std::ranges::count(log.entries, call)) << call;
    // Compared with an empty list instead of asking empty(), so that a failure prints the names of
    // the offending calls.
    EXPECT_EQ(log.fromWork, Texts{});
    EXPECT_EQ(log.entries.back(), L"Release"); // the last reference went inside the work too
}

} // namespace
