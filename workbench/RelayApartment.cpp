/*
 * Runs relays on a thread of their own and hands out marshalled channels to them. The constructor
 * starts the thread and waits for its message queue; RunThere then posts work to it and blocks
 * until it is done. The destructor uses the same path to release the relays before it stops the
 * thread.
 */
#include "workbench/RelayApartment.h"

#include "platform/Event.h"

#include <exception>
#include <memory>

namespace workbench
{
namespace
{

constexpr UINT RunMessage = WM_APP; // lParam: the std::function to run

// Shared by the constructor and the thread, so it lives as long as either needs it.
struct Start
{
    CEventHandle ready;
    DWORD threadId = 0;
};

void Serve(Start& start)
{
    // The queue exists before anyone can post to it.
    MSG message;
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
    // Written before the event is set, since the constructor reads it as soon as the wait ends.
    start.threadId = GetCurrentThreadId();
    start.ready.Set();

    while (GetMessageW(&message, nullptr, 0, 0) > 0)
    {
        // A posted thread message has no window. The same number sent to a window is that window's
        // own message and is dispatched.
        if (!message.hwnd && message.message == RunMessage)
        {
            (*reinterpret_cast<const std::function<void()>*>(message.lParam))();
            continue;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

} // namespace

RelayApartment::RelayApartment()
{
    const auto start = std::make_shared<Start>();
    ThrowIfFailed(StartApartmentThread([start] { Serve(*start); }, m_thread));
    // The thread's handle ends the wait if the thread stops before it is ready, which gives
    // E_FAIL.
    const HANDLE started[] = {start->ready.get(), m_thread.get()};
    if (WaitForMultipleObjects(2, started, FALSE, INFINITE) != WAIT_OBJECT_0)
        throw HResultError(E_FAIL);
    m_threadId = start->threadId;
}

// The relays still hold their DTMs' callbacks, whose release calls into this apartment: it keeps serving meanwhile.
RelayApartment::~RelayApartment()
{
    RunThere([this] { m_relays.clear(); });
    PostThreadMessageW(m_threadId, WM_QUIT, 0, 0);
    WaitWithMessageLoop(m_thread.get(), INFINITE);
}

SimulatedRelay& RelayApartment::AddRelay(ComPtr<IFdtCommunication>& channel)
{
    Marshalled marshalled;
    RunThere([&] {
        // Created on the apartment's thread, so that the relay belongs there; the caller gets its
        // channel through marshalling.
        const auto& relay = m_relays.emplace_back(MakeObject<SimulatedRelay>());
        marshalled.Put<IFdtCommunication>(relay.get());
    });
    channel = marshalled.Take<IFdtCommunication>();
    if (!channel)
        throw HResultError(E_NOINTERFACE);
    // The reference is to the relay itself, not to a proxy. m_relays keeps it alive until the
    // destructor clears the list.
    return *m_relays.back();
}

void RelayApartment::RunThere(const std::function<void()>& work)
{
    const CEventHandle done;
    std::exception_ptr failure;
    const std::function<void()> run = [&] {
        try
        {
            work();
        }
        catch (...)
        {
            // Kept for the caller: thrown on, it would leave the message loop and end the thread.
            failure = std::current_exception();
        }
        done.Set();
    };
    if (!PostThreadMessageW(m_threadId, RunMessage, 0, reinterpret_cast<LPARAM>(&run)))
        throw HResultError(LastErrorResult());
    // The message holds a pointer to run on this stack, so this function must not return before
    // the work is done.
    WaitWithMessageLoop(done.get(), INFINITE);
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace workbench
