#include "platform/CooperativeTask.h"

#include <algorithm>
#include <array>
#include <climits>
#include <new>
#include <string>
#include <utility>

namespace
{

// Change it when the members of CCooperativeTask or ThreadWork change in layout or meaning. The modules of another
// build then keep to themselves: inside each other's work, they wait on top.
constexpr wchar_t LayoutVersion[] = L"2";

constexpr ULONGLONG NoDeadline = ULLONG_MAX;

// What runs on one thread, for every module of the process that links this code.
struct ThreadWork
{
    CCooperativeTask* running = nullptr; // the work at the top of the thread's stack
    void* converted = nullptr;           // the thread's own fiber, when it became one for work
    unsigned busyTasks = 0;              // started on this thread and not yet ended
    CCooperativeTask* onTop = nullptr;   // the work that waits on top wait for, the latest first
};

// The TLS slot that holds each thread's ThreadWork. The first module to need it allocates it and leaves its number in
// a section named after the process, which each module keeps open while it is loaded; the slot stays allocated for
// good, since another module may use it still. Without the section, this module keeps to itself.
class SharedSlot
{
public:
    SharedSlot() noexcept
    {
        const std::wstring name =
            std::wstring(L"Local\\CooperativeTask.") + LayoutVersion + L'.' + std::to_wstring(GetCurrentProcessId());
        m_section = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(LONG), name.c_str());
        if (m_section)
            m_shared = static_cast<LONG*>(MapViewOfFile(m_section, FILE_MAP_WRITE, 0, 0, sizeof(LONG)));
        m_slot = TlsAlloc();
        if (!m_shared || m_slot == TLS_OUT_OF_INDEXES)
            return;

        // The section holds the slot plus one, so that zero is none yet.
        const LONG before = InterlockedCompareExchange(m_shared, static_cast<LONG>(m_slot) + 1, 0);
        if (before == 0)
            return;
        TlsFree(m_slot);
        m_slot = static_cast<DWORD>(before - 1);
    }

    SharedSlot(const SharedSlot&) = delete;
    SharedSlot& operator=(const SharedSlot&) = delete;

    ~SharedSlot()
    {
        if (m_shared)
            UnmapViewOfFile(m_shared);
        if (m_section)
            CloseHandle(m_section);
    }

    DWORD get() const noexcept { return m_slot; }

private:
    HANDLE m_section = nullptr;
    LONG* m_shared = nullptr;
    DWORD m_slot = TLS_OUT_OF_INDEXES;
};

DWORD Slot() noexcept
{
    static const SharedSlot slot;
    return slot.get();
}

// Null while no work has been started on this thread since it last had none.
ThreadWork* ThisThread() noexcept
{
    const DWORD slot = Slot();
    return slot == TLS_OUT_OF_INDEXES ? nullptr : static_cast<ThreadWork*>(TlsGetValue(slot));
}

// The work at the top of this thread's stack, whatever lies above it; null in none.
CCooperativeTask* RunningTask() noexcept
{
    const ThreadWork* const thread = ThisThread();
    return thread ? thread->running : nullptr;
}

// From the process heap, since the module that frees it may be another one.
ThreadWork* ThisThreadForWork() noexcept
{
    if (ThreadWork* const thread = ThisThread())
        return thread;
    const DWORD slot = Slot();
    void* const memory = slot == TLS_OUT_OF_INDEXES ? nullptr : HeapAlloc(GetProcessHeap(), 0, sizeof(ThreadWork));
    if (!memory)
        return nullptr;
    auto* const thread = new (memory) ThreadWork;
    TlsSetValue(slot, thread);
    return thread;
}

// MinGW's GetCurrentFiber reads the thread's information block at offset 0, which GCC takes for an empty array.
void* ThisFiber() noexcept
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
    return GetCurrentFiber();
#pragma GCC diagnostic pop
}

// A thread that is not a fiber becomes one, for as long as work needs that; also when something else has turned it back
// meanwhile. Null when it cannot.
void* CurrentFiber(ThreadWork& thread) noexcept
{
    if (IsThreadAFiber())
        return ThisFiber();
    thread.converted = ConvertThreadToFiberEx(nullptr, FIBER_FLAG_FLOAT_SWITCH);
    return thread.converted;
}

// The thread belongs to its owner, who may want to make it a fiber of its own later.
void ConvertBackWhenUnused(ThreadWork& thread) noexcept
{
    if (thread.busyTasks != 0 || thread.running || thread.onTop)
        return;
    if (thread.converted && IsThreadAFiber() && ThisFiber() == thread.converted)
        ConvertFiberToThread();
    thread.~ThreadWork();
    HeapFree(GetProcessHeap(), 0, &thread);
    TlsSetValue(Slot(), nullptr);
}

} // namespace

CCooperativeTask::~CCooperativeTask()
{
    // Work that still waits holds references on its stack, which are better leaked than thrown away.
    if (m_fiber && IsIdle())
        DeleteFiber(m_fiber);
}

bool CCooperativeTask::Start(std::function<void()> work) noexcept
{
    ThreadWork* const thread = IsIdle() ? ThisThreadForWork() : nullptr;
    if (!thread)
        return false;
    if (!m_fiber)
        m_fiber = CreateFiberEx(0, StackReserve, FIBER_FLAG_FLOAT_SWITCH, FiberMain, this);
    m_resumer = m_fiber ? CurrentFiber(*thread) : nullptr;
    if (!m_resumer)
    {
        ConvertBackWhenUnused(*thread);
        return false;
    }
    if (!GetCurrentActCtx(&m_activationContext))
        m_activationContext = nullptr;
    m_work = std::move(work);
    ++thread->busyTasks;
    SwitchIn();
    return true;
}

void CCooperativeTask::Resume() noexcept
{
    ThreadWork* const thread = IsWaiting() ? ThisThread() : nullptr;
    if (!thread)
        return;
    m_resumer = CurrentFiber(*thread);
    if (m_resumer)
        SwitchIn();
}

void CCooperativeTask::SwitchIn() noexcept
{
    ThreadWork& thread = *ThisThread();
    m_outer = std::exchange(thread.running, this);
    m_state = State::Running;
    SwitchToFiber(m_fiber);

    // The work waits or has ended.
    thread.running = m_outer;
    if (!IsIdle())
        return;
    --thread.busyTasks;
    ConvertBackWhenUnused(thread);
}

void CCooperativeTask::SwitchOut(State state) noexcept
{
    m_state = state;
    SwitchToFiber(m_resumer);
}

void WINAPI CCooperativeTask::FiberMain(void* parameter) noexcept
{
    auto& task = *static_cast<CCooperativeTask*>(parameter);
    for (;;)
    {
        task.RunWork();
        task.m_work = nullptr;
        task.m_awaited = nullptr;
        task.SwitchOut(State::Idle); // until the next work starts
    }
}

// A fiber has activation contexts of its own, and starts without any, where the frame application's code that the work
// calls expects those of the place where the work began. Where the fiber has them already, it shares the thread's.
void CCooperativeTask::RunWork() noexcept
{
    HANDLE active = nullptr;
    ULONG_PTR cookie = 0;
    const bool activated = m_activationContext && GetCurrentActCtx(&active) && active != m_activationContext &&
                           ActivateActCtx(m_activationContext, &cookie);
    if (active)
        ReleaseActCtx(active);
    try
    {
        m_work();
    }
    catch (...)
    {
    }
    if (activated)
        DeactivateActCtx(0, cookie);
    if (const HANDLE context = std::exchange(m_activationContext, nullptr))
        ReleaseActCtx(context);
}

CCooperativeTask* CCooperativeTask::Current() noexcept
{
    CCooperativeTask* const task = RunningTask();
    return task && task->m_outsideDepth == 0 ? task : nullptr;
}

bool CCooperativeTask::IsInsideOutsideCode() noexcept
{
    const CCooperativeTask* const task = RunningTask();
    return task && task->m_outsideDepth > 0;
}

DWORD CCooperativeTask::TimeLeft() const noexcept
{
    if (m_deadline == NoDeadline)
        return INFINITE;
    const ULONGLONG now = GetTickCount64();
    return now >= m_deadline ? 0 : static_cast<DWORD>(std::min<ULONGLONG>(m_deadline - now, INFINITE - 1));
}

bool CCooperativeTask::IsReady() const noexcept
{
    return IsWaiting() && (TimeLeft() == 0 || (m_awaited && WaitForSingleObject(m_awaited, 0) != WAIT_TIMEOUT));
}

UniqueHandle CCooperativeTask::DuplicateAwaited() const noexcept
{
    UniqueHandle duplicate;
    const HANDLE process = GetCurrentProcess();
    if (IsWaiting() && m_awaited)
        DuplicateHandle(process, m_awaited, process, duplicate.put(), SYNCHRONIZE, FALSE, 0);
    return duplicate;
}

bool CCooperativeTask::Wait(HANDLE handle, DWORD milliseconds) noexcept
{
    m_awaited = handle;
    m_deadline = milliseconds == INFINITE ? NoDeadline : GetTickCount64() + milliseconds;
    for (;;)
    {
        // A handle that cannot be waited for ends the wait, as it ends a wait of the thread.
        const DWORD signalled = WaitForSingleObject(handle, 0);
        if (signalled != WAIT_TIMEOUT || TimeLeft() == 0)
        {
            m_awaited = nullptr;
            return signalled == WAIT_OBJECT_0 || signalled == WAIT_ABANDONED;
        }
        SwitchOut(State::Waiting);
    }
}

void CCooperativeTask::GiveTurn() noexcept
{
    m_awaited = nullptr;
    m_deadline = GetTickCount64();
    SwitchOut(State::Waiting);
}

void CCooperativeTask::JoinWaitsOnTop() noexcept
{
    // Started, so the thread has its ThreadWork until the work has ended.
    ThreadWork& thread = *ThisThread();
    m_nextOnTop = std::exchange(thread.onTop, this);
}

// The work of the innermost caller leaves first, since the callers nest.
void CCooperativeTask::LeaveWaitsOnTop() noexcept
{
    ThreadWork& thread = *ThisThread();
    for (CCooperativeTask** link = &thread.onTop; *link; link = &(*link)->m_nextOnTop)
    {
        if (*link == this)
        {
            *link = std::exchange(m_nextOnTop, nullptr);
            break;
        }
    }
    ConvertBackWhenUnused(thread);
}

// Each at most once a turn: work that only gives others a turn is ready again at once.
void CCooperativeTask::ResumeReadyOnTop() noexcept
{
    const ThreadWork* const thread = ThisThread();
    std::array<CCooperativeTask*, MAXIMUM_WAIT_OBJECTS> ready{};
    std::size_t count = 0;
    for (CCooperativeTask* task = thread ? thread->onTop : nullptr; task && count < ready.size();
         task = task->m_nextOnTop)
        if (task->IsReady())
            ready[count++] = task;

    // Resuming one cannot end another: the callers that wait for them lie below.
    for (CCooperativeTask* const task : std::span(ready).first(count))
        task->Resume();
}

std::size_t CCooperativeTask::AwaitedOnTop(std::span<HANDLE> handles, DWORD& milliseconds) noexcept
{
    const ThreadWork* const thread = ThisThread();
    std::size_t count = 0;
    for (const CCooperativeTask* task = thread ? thread->onTop : nullptr; task; task = task->m_nextOnTop)
    {
        if (!task->IsWaiting())
            continue;
        milliseconds = std::min(milliseconds, task->TimeLeft());
        if (task->m_awaited && count < handles.size())
            handles[count++] = task->m_awaited;
    }
    return count;
}

OutsideCode::OutsideCode() noexcept : m_task(RunningTask())
{
    if (m_task)
        ++m_task->m_outsideDepth;
}

OutsideCode::~OutsideCode()
{
    if (m_task)
        --m_task->m_outsideDepth;
}

bool OwnCodeOfWorkRuns() noexcept
{
    return CCooperativeTask::Current() != nullptr;
}
