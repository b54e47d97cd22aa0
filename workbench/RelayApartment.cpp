#include "workbench/RelayApartment.h"

#include <memory>

namespace workbench
{
namespace
{

// What the relay's thread hands over before it serves the relay.
struct Start
{
    CEventHandle ready;
    ComPtr<SimulatedRelay> relay;
    Marshalled channel;
    DWORD threadId = 0;
};

void ServeRelay(Start& start)
{
    // The loop below exists before anyone can post WM_QUIT to it.
    MSG message;
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
    const auto relay = MakeObject<SimulatedRelay>();
    start.channel.Put<IFdtCommunication>(relay.get());
    start.relay = relay;
    start.threadId = GetCurrentThreadId();
    start.ready.Set();

    while (GetMessageW(&message, nullptr, 0, 0) > 0)
    {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

} // namespace

RelayApartment::RelayApartment()
{
    const auto start = std::make_shared<Start>();
    ThrowIfFailed(StartApartmentThread([start] { ServeRelay(*start); }, m_thread));
    const HANDLE started[] = {start->ready.get(), m_thread.get()};
    if (WaitForMultipleObjects(2, started, FALSE, INFINITE) != WAIT_OBJECT_0)
        throw HResultError(E_FAIL);
    m_relay = start->relay;
    m_threadId = start->threadId;
    m_channel = start->channel.Take<IFdtCommunication>();
    if (!m_channel)
        throw HResultError(E_NOINTERFACE);
}

// The relay still holds the DTM's callbacks, whose release calls into this apartment: it keeps serving while it waits.
RelayApartment::~RelayApartment()
{
    m_channel.reset();
    m_relay.reset();
    PostThreadMessageW(m_threadId, WM_QUIT, 0, 0);
    WaitWithMessageLoop(m_thread.get(), INFINITE);
}

} // namespace workbench
