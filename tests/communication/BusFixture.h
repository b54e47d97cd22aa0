#pragma once

#include "tests/communication/ClientFixture.h"
#include "workbench/SimulatedRelay.h"

namespace client
{

// The client with the real connection component, on a simulated relay that has the records of its parameters.
class BusFixture : public ClientFixture
{
protected:
    BusFixture()
    {
        relay->protocolId = L"036d1499-387b-11d4-86e1-00e0987270b9"; // a channel may write it in either case
        relay->records = {{L"3/117", L"0100"}, {L"0/4", L"0002"}, {L"1/1", L"340005"}};
        dtm->SetCommunication(relay.get());
        core.state = DtmState::CommunicationSet;
    }

    ~BusFixture() override { dtm->SetCommunication(nullptr); }

    HRESULT GoOnline()
    {
        core.state = DtmState::GoingOnline;
        return dtm->GoOnline(&done);
    }

    HRESULT GoOffline()
    {
        core.state = DtmState::GoingOffline;
        return dtm->PrepareGoOffline(&done);
    }

    LONG ConnectionCount()
    {
        LONG count = -1;
        dtm->GetConnectionCount(&count);
        return count;
    }

    ComPtr<workbench::SimulatedRelay> relay = MakeObject<workbench::SimulatedRelay>();
    VARIANT_BOOL done = VARIANT_FALSE;
};

} // namespace client
