#pragma once

#include "platform/Event.h"
#include "platform/Thread.h"
#include "workbench/SimulatedRelay.h"

namespace workbench
{

// A simulated relay in an apartment of its own, served by a thread of its own, as the channel of a gateway's DTM is:
// every request of the DTM, and every response, crosses apartments.
//
// Set the relay up before the DTM connects, and read it once the DTM has let it be: it lives on the other thread. Its
// onTransaction hook runs there too.
class RelayApartment
{
public:
    RelayApartment();
    RelayApartment(const RelayApartment&) = delete;
    RelayApartment& operator=(const RelayApartment&) = delete;

    // Ends the thread, which lets go of the relay.
    ~RelayApartment();

    SimulatedRelay& Relay() const noexcept { return *m_relay; }

    // The relay's proxy in the apartment that created this object.
    IFdtCommunication* Channel() const noexcept { return m_channel.get(); }

private:
    UniqueHandle m_thread;
    DWORD m_threadId = 0;
    ComPtr<SimulatedRelay> m_relay;
    ComPtr<IFdtCommunication> m_channel;
};

} // namespace workbench
