#pragma once

#include "platform/Thread.h"
#include "workbench/SimulatedRelay.h"

#include <functional>
#include <vector>

namespace workbench
{

// Simulated relays in an apartment of their own, served by a thread of its own, as the channels of a gateway's DTM
// are: every request of a DTM, and every response, crosses apartments.
//
// Set a relay up before its DTM connects, and read it once the DTM has let it be: it lives on the other thread. Its
// onTransaction hook runs there too.
class RelayApartment
{
public:
    RelayApartment();
    RelayApartment(const RelayApartment&) = delete;
    RelayApartment& operator=(const RelayApartment&) = delete;

    // Ends the thread, which lets go of the relays. Not before their DTMs have let go of them.
    ~RelayApartment();

    // A new relay, and its proxy for the apartment that calls this.
    SimulatedRelay& AddRelay(ComPtr<IFdtCommunication>& channel);

private:
    // Runs on the apartment's thread, while this one serves its own.
    void RunThere(const std::function<void()>& work);

    UniqueHandle m_thread;
    DWORD m_threadId = 0;
    std::vector<ComPtr<SimulatedRelay>> m_relays; // released on the apartment's thread
};

} // namespace workbench
