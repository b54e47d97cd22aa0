/*
 * Drives the client against a relay that plays the bus and logs its traffic. A test usually goes
 * online through the fixture, calls the client, and then compares three things: the result code,
 * the state in the fake core and the relay's log. The log is what shows that a refused or repeated
 * call caused no traffic.
 */
#include "tests/communication/BusFixture.h"

namespace
{

using namespace client;
using CommClient = BusFixture;

TEST_F(CommClient, GoesOnlineOnlyWhenAskedToAndOnABusItKnows)
{
    // Called on the object itself, with nothing prepared, both steps fail.
    EXPECT_RESULT(E_FAIL, dtm->GoOnline(&done));
    EXPECT_RESULT(E_FAIL, dtm->PrepareGoOffline(&done));
    // Swaps in a bus id the client has no protocol for and keeps the old one to restore below. The
    // empty log shows that the refusal comes before any connect.
    const std::wstring known = std::exchange(relay->protocolId, L"036D1498-387B-11D4-86E1-00E0987270B9");
    EXPECT_RESULT(E_FAIL, GoOnline());
    EXPECT_EQ(relay->log, Texts{});

    relay->protocolId = known;
    EXPECT_OK(GoOnline());
    // Going online twice succeeds, but the log checked below holds a single connect.
    EXPECT_OK(GoOnline());
    EXPECT_EQ(core.state, DtmState::Online);
    EXPECT_OK(GoOffline());
    EXPECT_EQ(core.state, DtmState::CommunicationSet);
    EXPECT_EQ(ConnectionCount(), 0);
    EXPECT_EQ(relay->log, (Texts{L"connect", L"disconnect"}));

    // Without a communication object going online reports E_POINTER, while a service request
    // merely answers S_FALSE.
    dtm->SetCommunication(nullptr);
    EXPECT_RESULT(E_POINTER, GoOnline());
    EXPECT_RESULT(S_FALSE, dtm->ServiceRequest(nullptr, Variant(), Variant(), Variant().put(), &done));
}

TEST_F(CommClient, TheStateFollowsTheConnections)
{
    // State before the response, success of the response, state after it. A late success does not
    // pull GoingOffline back to Online, and a failure leaves Configured alone but takes
    // GoingOnline and Online back to CommunicationSet.
    const std::tuple<DtmState, bool, DtmState> cases[] = {
        {DtmState::Configured, true, DtmState::Online},
        {DtmState::Configured, false, DtmState::Configured},
        {DtmState::GoingOnline, true, DtmState::Online},
        {DtmState::GoingOnline, false, DtmState::CommunicationSet},
        {DtmState::GoingOffline, true, DtmState::GoingOffline},
        {DtmState::Online, false, DtmState::CommunicationSet},
    };
    Bstr name;
    ASSERT_OK(dtm->CreateConnection(Bstr(relay->protocolId).get(), name.put()));
    for (const auto& [before, success, after] : cases)
    {
        // One connection serves all rows; forcing the state first keeps a row independent of the
        // one before.
        core.state = before;
        EXPECT_OK(dtm->OnConnectResponse(name.get(), ToVariantBool(success), Variant(), 0));
        EXPECT_EQ(core.state, after);
    }

    // The frame application's OnAbort is another method than that of the connection objects.
    EXPECT_OK(dtm.As<IFdtCommunicationEvents>()->OnAbort(name.get()));
    EXPECT_RESULT(E_FAIL, dtm.As<IxtFdtConnectionObjectCallback>()->OnAbort(Bstr(L"unknown").get()));
    // Still 1: neither the frame's OnAbort nor the one with an unknown name has removed the
    // connection.
    EXPECT_EQ(ConnectionCount(), 1);
    EXPECT_OK(dtm.As<IxtFdtConnectionObjectCallback>()->OnAbort(name.get()));
    EXPECT_EQ(ConnectionCount(), 0);
}

TEST_F(CommClient, ConnectionsAreListedAndReleasedByName)
{
    const Bstr category(relay->protocolId);
    Variant names;
    Bstr first, second;
    EXPECT_RESULT(S_FALSE, dtm->GetConnectionNames(category.get(), names.put()));
    EXPECT_RESULT(E_FAIL, dtm->CreateConnection(Bstr(L"other").get(), first.put()));
    ASSERT_OK(dtm->CreateConnection(category.get(), first.put()));
    ASSERT_OK(dtm->CreateConnection(category.get(), second.put()));

    ComPtr<IUnknown> byName, byIndex;
    // Indexes start at 0, so with two connections 2 is past the end and 1 is the second.
    EXPECT_RESULT(DISP_E_OVERFLOW, dtm->GetConnectionByIndex(2, byIndex.put()));
    ASSERT_OK(dtm->GetConnectionByIndex(1, byIndex.put()));
    ASSERT_OK(dtm->GetConnectionByName(second.get(), byName.put()));
    EXPECT_TRUE(byName == byIndex);

    // Goes online through the connection object's own interface, which connects the second
    // connection and leaves the first unconnected.
    ASSERT_OK(byName.As<IxtFdtCommClientOnlineState>()->GoOnline(&done));
    dtm->GetConnectedNames(names.put());
    EXPECT_EQ(Describe(names), Describe(MakeList({Variant(second)})));
    EXPECT_OK(dtm->Read(Variant(Word), &done)) << "the unconnected one is in the way";

    // Releasing the connected one also disconnects it. The first was never connected, so its
    // release adds nothing to the log, and a second release no longer finds the name.
    EXPECT_OK(dtm->ReleaseConnection(second.get()));
    EXPECT_EQ(core.state, DtmState::CommunicationSet);
    EXPECT_OK(dtm->ReleaseConnection(first.get()));
    EXPECT_RESULT(E_INVALIDARG, dtm->ReleaseConnection(first.get()));
    EXPECT_EQ(relay->log, (Texts{L"connect", L"read 3/117", L"disconnect"}));
}

TEST_F(CommClient, WhatCannotBeRoutedIsRefused)
{
    Variant value;
    EXPECT_RESULT(E_FAIL, dtm->ReadDirect(Variant(Word), value.put()));
    // The state alone is not enough: it now says Online, but no connection exists, and the error
    // changes from E_FAIL to E_UNEXPECTED.
    core.state = DtmState::Online;
    EXPECT_RESULT(E_UNEXPECTED, dtm->ReadDirect(Variant(Word), value.put()));

    ASSERT_OK(GoOnline());
    // An address that names no protocol. The reads below tell it apart from a parameter without an
    // address (E_FAIL) and an unknown id (E_INVALIDARG).
    Add(2000, Variant(L"<AddressInformation/>"), Variant(USHORT{0}));
    EXPECT_RESULT(E_FAIL, dtm->Read(Variant(ParameterId::Api), &done));
    EXPECT_RESULT(E_UNEXPECTED, dtm->Read(Variant(2000), &done));
    EXPECT_RESULT(E_INVALIDARG, dtm->Read(Variant(9999), &done));
    EXPECT_RESULT(E_FAIL, dtm->TransferParameters(Variant(L"no such list"), TransferFromDevice, &done));
    EXPECT_RESULT(S_FALSE, dtm->CancelTransfer(Bstr(L"none").get(), &done));
    EXPECT_RESULT(E_FAIL, dtm->Subscribe(nullptr, Variant(Word)));
    EXPECT_EQ(core.messages, Texts{});

    // These go to the first connection.
    EXPECT_OK(dtm->TransferParameters(MakeListOf({ParameterId::Api}), TransferFromDevice, &done));
    // Foreign has an address, but of another protocol, so the failure is reported with the name
    // that Add gave it. The log still shows the connect alone: the list with nothing but Api
    // succeeded without a read.
    EXPECT_RESULT(E_FAIL, dtm->Read(Variant(Foreign), &done));
    EXPECT_EQ(core.messages, Texts{L"Reading \"P1005\" failed: Unknown parameter address!"});
    EXPECT_EQ(relay->log, Texts{L"connect"});
}

TEST_F(CommClient, GetInfoTurnsANumberIntoWords)
{
    Variant words;
    // The type of the number counts as well as the kind: 1 with an unsigned number gives an array
    // of one ULONG, whereas 2 with a signed one and 3 are refused.
    ASSERT_OK(dtm->GetInfo(Variant(1), Variant(4660u), words.put()));
    ASSERT_EQ(ElementsOf<ULONG>(words).size(), 1u);
    EXPECT_EQ(ElementsOf<ULONG>(words).front(), 4660u);
    EXPECT_RESULT(E_INVALIDARG, dtm->GetInfo(Variant(2), Variant(4660), words.put()));
    EXPECT_RESULT(E_INVALIDARG, dtm->GetInfo(Variant(3), Variant(4660u), words.put()));
}

} // namespace
