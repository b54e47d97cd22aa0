#include "platform/CooperativeWork.h"

#include "platform/CooperativeTask.h"
#include "platform/Registry.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace
{

DWORD TimeLeft(ULONGLONG start, DWORD milliseconds) noexcept
{
    if (milliseconds == INFINITE)
        return INFINITE;
    return milliseconds - static_cast<DWORD>(std::min<ULONGLONG>(GetTickCount64() - start, milliseconds));
}

// Holds a WM_QUIT back, and posts it again at the end.
class MessagePump
{
public:
    MessagePump() = default;
    MessagePump(const MessagePump&) = delete;

    ~MessagePump()
    {
        if (m_exitCode)
            PostQuitMessage(*m_exitCode);
    }

    // False when there is none. Whatever it dispatches is not the code of work that may lie below.
    bool DispatchNext() noexcept
    {
        const OutsideCode outside;
        MSG message;
        if (!PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            return false;
        if (message.message == WM_QUIT)
        {
            m_exitCode = static_cast<int>(message.wParam);
            return true;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
        return true;
    }

private:
    std::optional<int> m_exitCode;
};

// Whether one of `handles` cannot be waited for.
bool AnyFails(std::span<const HANDLE> handles) noexcept
{
    return std::ranges::any_of(handles, [](HANDLE handle) { return WaitForSingleObject(handle, 0) == WAIT_FAILED; });
}

// Waits for the first of `handles` or until `done`, dispatching messages and resuming the work waited for on top whose
// wait is over. True when a handle was signalled, false on time-out, when done, and when one of `handles` fails or is
// abandoned. The handles of the work on top are that work's own: one that fails ends that work's wait only.
bool WaitOnTop(std::span<const HANDLE> handles, DWORD milliseconds, const std::function<bool()>& done) noexcept
{
    std::array<HANDLE, MAXIMUM_WAIT_OBJECTS - 1> awaited{};
    const std::size_t count = std::min(handles.size(), awaited.size());
    std::ranges::copy(handles.first(count), awaited.begin());

    const CCooperativeTask::OwnWaitOnTop own;
    MessagePump pump;
    const ULONGLONG start = GetTickCount64();
    for (;;)
    {
        CCooperativeTask::ResumeReadyOnTop();
        if (done())
            return false;
        const DWORD left = TimeLeft(start, milliseconds);
        DWORD wait = left;
        const std::size_t all = count + CCooperativeTask::AwaitedOnTop(std::span(awaited).subspan(count), wait);
        const DWORD woken = MsgWaitForMultipleObjectsEx(static_cast<DWORD>(all), awaited.data(), wait, QS_ALLINPUT,
                                                        MWMO_INPUTAVAILABLE);
        if (woken < WAIT_OBJECT_0 + count)
            return true;
        if (left == 0 || (woken >= WAIT_ABANDONED_0 && woken < WAIT_ABANDONED_0 + count))
            return false;
        // Otherwise a handle of work on top: that work is ready now, and finds it failed when it is resumed.
        if (woken == WAIT_FAILED && AnyFails(std::span(awaited).first(count)))
            return false;
        if (woken == WAIT_OBJECT_0 + all)
            pump.DispatchNext();
    }
}

// The work of this module's threads. `withFibers` is false for a module that keeps to itself: its work then runs on
// top, as work does that cannot have a fiber.
class LocalWork final : public ICooperativeWork
{
public:
    explicit constexpr LocalWork(bool withFibers) noexcept : m_withFibers(withFibers) {}

    STDMETHODIMP QueryInterface(REFIID iid, void** object) override
    {
        RETURN_HR_IF(E_POINTER, !object);
        *object = iid == IID_IUnknown || iid == __uuidof(ICooperativeWork) ? this : nullptr;
        RETURN_HR_IF(E_NOINTERFACE, !*object);
        AddRef();
        return S_OK;
    }

    // Static, and keeps the module loaded for as long as another one holds it.
    STDMETHODIMP_(ULONG) AddRef() override
    {
        LockModule();
        return 2;
    }
    STDMETHODIMP_(ULONG) Release() override
    {
        UnlockModule();
        return 1;
    }

    STDMETHODIMP_(ULONG) Version() override { return CooperativeWorkVersion; }

    STDMETHODIMP_(BOOL) WaitWithMessageLoop(const HANDLE* handles, ULONG count, DWORD milliseconds) override
    {
        if (CCooperativeTask* const task = CCooperativeTask::Current(); task && count == 1)
            return task->Wait(handles[0], milliseconds);
        return WaitOnTop(std::span(handles, count), milliseconds, [] { return false; });
    }

    // A wait on top waits for the signal's event, and the set sets that event only while one does.
    STDMETHODIMP_(BOOL) WaitForSignal(CSignal* signal, DWORD milliseconds) override
    {
        if (CCooperativeTask* const task = CCooperativeTask::Current())
            return task->Wait(*signal, milliseconds);
        if (signal->IsSet())
            return TRUE;
        const HANDLE event = CCooperativeTask::EventForWaitOnTop(*signal);
        return event && WaitOnTop(std::span(&event, 1), milliseconds, [] { return false; });
    }

    STDMETHODIMP_(void) SetSignal(CSignal* signal) override { CCooperativeTask::SetSignal(*signal); }
    STDMETHODIMP_(void) ForgetSignal(CSignal* signal) override { CCooperativeTask::ForgetSignal(*signal); }

    STDMETHODIMP_(void) DispatchWaitingMessages() override
    {
        if (CCooperativeTask* const task = CCooperativeTask::Current())
            return task->GiveTurn();

        // Limited, because a handler may post the next message every time.
        constexpr int MaxMessages = 64;
        const CCooperativeTask::OwnWaitOnTop own;
        CCooperativeTask::ResumeReadyOnTop();
        MessagePump pump;
        for (int count = 0; count < MaxMessages; ++count)
        {
            if (!pump.DispatchNext())
                return;
        }
    }

    // Returns only once the work has ended: a wait on top ends early only where its own handle fails, and this one has
    // none.
    STDMETHODIMP RunAsWork(void(STDMETHODCALLTYPE* run)(void*), void* context) override
    {
        CCooperativeTask task;
        if (!m_withFibers || CCooperativeTask::Current() || !task.Start([run, context] { run(context); }))
        {
            run(context);
            return S_FALSE;
        }
        if (task.IsIdle())
            return S_OK;
        task.JoinWaitsOnTop();
        while (!task.IsIdle())
            WaitOnTop({}, INFINITE, [&task] { return task.IsIdle(); });
        task.LeaveWaitsOnTop();
        return S_OK;
    }

    STDMETHODIMP_(void*) EnterOutsideCode() override { return CCooperativeTask::EnterOutsideCode(); }

    STDMETHODIMP_(void) LeaveOutsideCode(void* entered) override
    {
        CCooperativeTask::LeaveOutsideCode(static_cast<CCooperativeTask*>(entered));
    }

    STDMETHODIMP_(BOOL) OwnCodeRuns() override { return CCooperativeTask::Current() != nullptr; }

private:
    bool m_withFibers;
};

LocalWork g_ownWork(true);
LocalWork g_apartWork(false);

// The module whose work this one takes part in, once it has been found. Nothing here is destroyed when the module is
// unloaded: the owner may be gone by then.
struct Joined
{
    SRWLOCK lock = SRWLOCK_INIT;
    const CLSID* ownerClass = nullptr;
    std::atomic<ICooperativeWork*> work = nullptr;
    ICooperativeWork* owner = nullptr; // a reference, while joined
};

constinit Joined g_joined;

// Only an apartment of the owner's threading model gets its class factory itself rather than a proxy, which could not
// carry ICooperativeWork. Work runs in such apartments only.
bool CanFindOwner() noexcept
{
    APTTYPE type{};
    APTTYPEQUALIFIER qualifier{};
    return SUCCEEDED(CoGetApartmentType(&type, &qualifier)) && (type == APTTYPE_STA || type == APTTYPE_MAINSTA);
}

// Decided on the first need in an apartment that can tell; until then, this module keeps to itself.
ICooperativeWork& DecideJoinedWork(Joined& joined) noexcept
{
    if (!CanFindOwner())
        return g_apartWork;
    AcquireSRWLockExclusive(&joined.lock);
    ICooperativeWork* work = joined.work.load();
    if (!work)
    {
        ComPtr<ICooperativeWork> owner;
        const bool agrees = SUCCEEDED(CoGetClassObject(*joined.ownerClass, CLSCTX_INPROC_SERVER, nullptr,
                                                       __uuidof(ICooperativeWork), owner.put_void())) &&
                            owner->Version() == CooperativeWorkVersion;
        if (agrees)
            joined.owner = owner.detach();
        work = agrees ? joined.owner : &g_apartWork;
        joined.work.store(work, std::memory_order_release);
    }
    ReleaseSRWLockExclusive(&joined.lock);
    return *work;
}

std::wstring g_watchedModule; // the file name of the module whose work OwnCodeOfWorkRuns looks at too
const CLSID* g_watchedClass = nullptr;

} // namespace

ICooperativeWork& ThisModuleWork() noexcept
{
    if (ICooperativeWork* const work = g_joined.work.load(std::memory_order_acquire))
        return *work;
    return g_joined.ownerClass ? DecideJoinedWork(g_joined) : g_ownWork;
}

JoinCooperativeWork::JoinCooperativeWork(const CLSID& ownerClass) noexcept
{
    g_joined.ownerClass = &ownerClass;
}

void LeaveJoinedWork() noexcept
{
    AcquireSRWLockExclusive(&g_joined.lock);
    g_joined.work.store(nullptr);
    ICooperativeWork* const owner = std::exchange(g_joined.owner, nullptr);
    ReleaseSRWLockExclusive(&g_joined.lock);
    if (owner)
        owner->Release();
}

void WatchCooperativeWorkOf(const CLSID& ownerClass)
{
    wchar_t clsid[39];
    StringFromGUID2(ownerClass, clsid, std::size(clsid));
    const std::wstring path =
        ReadRegistryString(HKEY_CLASSES_ROOT, std::wstring(L"CLSID\\") + clsid + L"\\InprocServer32", L"", MAX_PATH)
            .value_or(L"");
    g_watchedModule = path.substr(path.find_last_of(L"\\/") + 1);
    g_watchedClass = &ownerClass;
}

bool SharesCooperativeWork(IUnknown* object) noexcept
{
    const auto member = QueryAs<ICooperativeWorkMember>(object);
    ComPtr<ICooperativeWork> work;
    return member && SUCCEEDED(member->GetCooperativeWork(work.put())) && work.get() == &ThisModuleWork();
}

STDMETHODIMP CooperativeWorkMember::GetCooperativeWork(ICooperativeWork** work)
{
    RETURN_HR_IF(E_POINTER, !work);
    *work = &ThisModuleWork();
    (*work)->AddRef();
    return S_OK;
}

// Asks the watched module, if it is loaded, through its own entry; it stays loaded only for the call.
bool OwnCodeOfWorkRuns() noexcept
{
    if (ThisModuleWork().OwnCodeRuns())
        return true;
    HMODULE module = nullptr;
    if (!g_watchedClass || !GetModuleHandleExW(0, g_watchedModule.c_str(), &module))
        return false;
    using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
    const auto get = reinterpret_cast<GetClassObject>( // through the type that GCC takes for any function
        reinterpret_cast<void (*)()>(GetProcAddress(module, "DllGetClassObject")));
    ComPtr<ICooperativeWork> work;
    const bool runs = get && SUCCEEDED(get(*g_watchedClass, __uuidof(ICooperativeWork), work.put_void())) &&
                      work->Version() == CooperativeWorkVersion && work->OwnCodeRuns();
    work.reset();
    FreeLibrary(module);
    return runs;
}
