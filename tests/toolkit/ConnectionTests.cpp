// The connection component where the order of events matters: what arrives while it waits, and how it ends.

#include "parameters/ParameterAccess.h"
#include "tests/communication/BusFixture.h"
#include "tests/support/RelayScript.h"

namespace
{

using namespace client;
using workbench::Fault;

// Starts each test online with an empty log. Some tests call SetUp again after they have ended the
// connection, to go online for their next case.
class Connection : public BusFixture
{
protected:
    void SetUp() override
    {
        relay->answersAfterTheEnd = true;
        ASSERT_OK(GoOnline());
        relay->log.clear();
    }

    // Both transfers run until they are finished or have failed; what arrives meanwhile is
    // dispatched from inside the call, which is where the script's actions run.
    HRESULT Upload() { return dtm->TransferParameters(all, name.get(), TransferFromDevice, &done); }
    HRESULT Download() { return dtm->TransferParameterList(all, name.get(), TransferDataSet, &done); }

    // Looks for what an ended connection could still hold: the connection on the bus, a reference
    // to the DTM or one to the relay.
    void ExpectEnded()
    {
        EXPECT_EQ(core.state, DtmState::CommunicationSet);
        EXPECT_EQ(ConnectionCount(), 0);
        EXPECT_EQ(ReferencesTo(core.object), 1u);
        EXPECT_FALSE(relay->IsConnected());
        EXPECT_LE(ReferencesTo(relay.get()), 2u) << "ours and the client's";
    }

    RelayScript script{*relay};
    // An upload of these makes three reads, 3/117, 0/4 and 1/1: High, Low and Tail share the last
    // record, and Api needs no request.
    const Variant all = MakeListOf({ParameterId::Api, Word, Measured, High, Low, Tail});
    const Bstr name{L"transfer"};
};

TEST_F(Connection, ParametersThatShareARecordShareARequest)
{
    ASSERT_OK(Download());
    relay->records[L"1/1"] = L"340005";
    ASSERT_OK(dtm->TransferParameters(MakeListOf({High, Tail}), TransferFromDevice, &done));
    ASSERT_OK(dtm->Write(Variant(High), Variant(9), &done));
    // The first byte of 1/1 holds High in its upper and Low in its lower four bits, the other two
    // bytes hold Tail. The read brings 34 0005, so High as 9 goes out as 94 0005: Low stays the
    // device's 4 rather than the data set's 11.
    EXPECT_EQ(relay->log, (Texts{L"write 3/117 0007", L"write 1/1 AB0102", L"read 1/1", L"write 1/1 940005"}));
    EXPECT_EQ(Value(Tail), L"VT_UI2 5");
    EXPECT_EQ(Value(Low), L"VT_UI1 11") << "not listed";
    EXPECT_EQ(DeviceValue(Low), L"VT_UI1 4");
    EXPECT_EQ(DeviceValue(High), L"VT_UI1 9");
}

TEST_F(Connection, NeverSendsAnInvalidOrWrappedValue)
{
    // Cut to 16 bits, 65543 would turn into 7 and -10000 into 55536; cut to High's four bits, 17
    // would turn into 1.
    const std::pair<ULONG, Variant> cases[] = {
        {Word, Variant(60001)}, {Word, Variant(65543)}, {Word, Variant(SHORT{-10000})},
        {Word, Variant(1.5)},   {Word, Variant()},      {Word, Variant(L"x")},
        {High, Variant(17)},
    };
    for (const auto& [id, value] : cases)
    {
        SCOPED_TRACE(Describe(value));
        EXPECT_RESULT(E_FAIL, dtm->Write(Variant(id), value, &done));
        EXPECT_RESULT(E_FAIL, dtm->WriteDirect(Variant(id), value));
        // Write explains its failure in a message, while WriteDirect answers with the HRESULT
        // alone, so two failed calls leave one message.
        EXPECT_EQ(std::exchange(core.messages, {}).size(), 1u);
    }

    dtm->ValidateAndChangeValue(Variant(Tail), Variant(1001), &done);
    // The whole list is checked before the first request: Tail comes last, yet nothing has been
    // sent for the parameters before it.
    EXPECT_RESULT(E_FAIL, Download());
    EXPECT_EQ(core.messages, Texts{L"Writing \"P1004\" failed: Invalid value 1001"});
    EXPECT_EQ(relay->log, Texts{});

    ASSERT_OK(Upload());
    // The device's value replaces the invalid one, and both marks go with it.
    EXPECT_FALSE(dtm->FindParameter(Tail)->flags & (ParameterFlags::Invalid | ParameterFlags::Changed));
}

TEST_F(Connection, ADownloadSendsTheValuesThatItChecked)
{
    // The change comes during the first write, after the check. Record 1/1 still goes out with
    // 0102, the 258 that was checked, and not with 1001, which would be 03E9.
    script.While(L"write 3/117 0007", [&] { dtm->ChangeParameterValue(Variant(Tail), Variant(1001)); });
    ASSERT_OK(Download());
    EXPECT_EQ(relay->records[L"1/1"], L"AB0102");
}

TEST_F(Connection, CallsThatArriveDuringAWaitTakeTurnsAndGetTheirOwnResponses)
{
    Variant measured;
    VARIANT_BOOL written = VARIANT_FALSE;
    // The calls nest: the write starts while the upload waits for its first response, and the
    // direct read starts while that write waits.
    script.While(L"read 3/117", [&] { EXPECT_OK(dtm->Write(Variant(Word), Variant(0x0200), &written)); });
    script.While(L"write 3/117 0200", [&] { EXPECT_OK(dtm->ReadDirect(Variant(Measured), measured.put())); });
    ASSERT_OK(Upload());

    // One read of 0/4 is the direct one, the other belongs to the upload, which goes on after both
    // inner calls are done.
    EXPECT_EQ(relay->log, (Texts{L"read 3/117", L"write 3/117 0200", L"read 0/4", L"read 0/4", L"read 1/1"}));
    EXPECT_EQ(relay->overlappingRequests, 0);
    EXPECT_EQ(Describe(measured), L"VT_UI2 2");
    // The upload read 0x0100, which is 256, before the write put 0x0200, which is 512, on the
    // device. The later write must not slip into the upload's result.
    EXPECT_EQ(Value(Word), L"VT_UI2 256") << "what the upload read";
    EXPECT_EQ(DeviceValue(Word), L"VT_UI2 512") << "what the device holds";
}

TEST_F(Connection, ACancelIsHeardAlsoWhenResponsesComeInsideTheCall)
{
    relay->answersInsideCall = true;
    script.While(L"read 3/117", [&] { EXPECT_OK(dtm->CancelTransfer(name.get(), &done)); });
    EXPECT_RESULT(E_ABORT, Upload());
    // The cancel takes effect before the second request. Word keeps its old value although its
    // record had been asked for, and a wanted end gives no error message.
    EXPECT_EQ(relay->log, Texts{L"read 3/117"});
    EXPECT_EQ(Value(Word), L"VT_UI2 7");
    EXPECT_EQ(core.messages, Texts{});
}

TEST_F(Connection, ALateResponseIsNotTakenForTheNextOne)
{
    script.Fail(L"read 3/117", Fault::Silence);
    EXPECT_RESULT(E_FAIL, dtm->Read(Variant(Word), &done));

    relay->records[L"3/117"] = L"0009";
    // The first read's response arrives while the second read waits. Taken for the second one's,
    // it would end that read with an answer to another request.
    script.While(L"read 3/117", [&] { relay->SendLateResponses(); });
    EXPECT_OK(dtm->Read(Variant(Word), &done));
    EXPECT_EQ(DeviceValue(Word), L"VT_UI2 9");
    EXPECT_EQ(core.messages, Texts{L"Reading \"P1000\" failed: No response from the device"});
}

TEST_F(Connection, ABusyThreadIsNotTakenForASilentDevice)
{
    // The thread takes no messages for 5.3 s, so the response may lie ready long before it is
    // looked at. That time must not count against the device.
    script.While(L"read 3/117", [] { Sleep(5300); });
    EXPECT_OK(dtm->Read(Variant(Word), &done));
}

TEST_F(Connection, ACallFromInsideARequestGivesUpAndLeavesThatRequestAlone)
{
    relay->answersInsideCall = true;
    // The outer request cannot go on until this action returns, so waiting for a turn here would
    // never end. The inner read fails without a request of its own, and the outer one still
    // succeeds.
    script.Inside(L"read 3/117", [&] { EXPECT_RESULT(E_FAIL, dtm->ReadDirect(Variant(Measured), Variant().put())); });
    EXPECT_OK(dtm->Read(Variant(Word), &done));
    EXPECT_EQ(relay->log, Texts{L"read 3/117"});
}

TEST_F(Connection, RepeatedReadsReportAReasonOnceUntilTheyRecover)
{
    const auto readAll = [&](const wchar_t* record) {
        relay->records[L"3/117"] = relay->records[L"0/4"] = record;
        for (const ULONG id : {Word, Measured, Word})
            dtm->ReadRequest(Variant(id), &done);
        return std::exchange(core.messages, {}).size();
    };
    // One byte is too short for either parameter. Three reads fail for the same reason and give
    // one message, and the next round gives none. Only after a round with whole records is the
    // same reason reported again.
    EXPECT_EQ(readAll(L"01"), 1u);
    EXPECT_EQ(readAll(L"01"), 0u);
    EXPECT_EQ(readAll(L"0001"), 0u);
    EXPECT_EQ(readAll(L"01"), 1u);
}

TEST_F(Connection, HoweverItEndsInMidTransferNothingIsHeldAndTheNextOneWorks)
{
    // Going offline lets the running read of 0/4 finish, so the message names P1002, the next one
    // to be read. The other two ends break off that read itself, and the message names P1001.
    const std::tuple<RelayScript::Action, Texts, std::wstring> cases[] = {
        {[&] { GoOffline(); },
         {L"read 3/117", L"read 0/4", L"disconnect"},
         L"P1002\" failed: The connection was closed"},
        {[&] { relay->AbortConnections(); },
         {L"read 3/117", L"read 0/4"},
         L"P1001\" failed: The connection was aborted"},
        {[&] { dtm->SetCommunication(nullptr); },
         {L"read 3/117", L"read 0/4", L"abort"},
         L"P1001\" failed: The connection was closed"},
    };
    for (const auto& [end, log, message] : cases)
    {
        SCOPED_TRACE(message);
        script.While(L"read 0/4", end);
        EXPECT_RESULT(E_FAIL, Upload());
        EXPECT_EQ(relay->log, log);
        EXPECT_EQ(std::exchange(core.messages, {}), Texts{L"Reading \"" + message});
        // Word had been read when the end came, but a failed upload stores nothing of what it
        // read.
        EXPECT_EQ(Value(Word), L"VT_UI2 7");
        ExpectEnded();

        // The last case took the relay away from the DTM, so it is handed back before going online
        // again.
        dtm->SetCommunication(relay.get());
        SetUp();
    }
    EXPECT_OK(Upload());
}

TEST_F(Connection, ADisconnectThatIsNotConfirmedEndsItAllTheSame)
{
    // Without a proper confirmation an abort follows the disconnect. Where the relay itself
    // aborts, there is nothing left to abort.
    const Texts withAbort{L"disconnect", L"abort"};
    const std::pair<Fault, Texts> cases[] = {
        {Fault::DpV1Error, withAbort}, {Fault::CommunicationError, withAbort}, {Fault::MalformedResponse, withAbort},
        {Fault::Refusal, withAbort},   {Fault::Abort, {L"disconnect"}},        {Fault::Silence, withAbort},
    };
    for (const auto& [fault, log] : cases)
    {
        SCOPED_TRACE(static_cast<int>(fault));
        relay->disconnectFault = fault;
        EXPECT_OK(GoOffline());
        // A confirmation that comes after the end must neither bring the connection back nor leave
        // a reference behind.
        relay->SendLateResponses();
        EXPECT_EQ(relay->log, log);
        ExpectEnded();
        SetUp();
    }
    EXPECT_OK(Upload());
}

TEST_F(Connection, AFailedConnectIsExplainedAndForgotten)
{
    const std::pair<Fault, std::wstring> cases[] = {
        {Fault::DpV1Error, L"ErrorCode 0080C200 received! Resource busy (ConnectRequest)"},
        {Fault::CommunicationError, L"Error: timeout"},
        {Fault::MalformedResponse, L"Error loading ConnectResponse Xml Document"},
        {Fault::Refusal, L"The request was refused"},
        {Fault::Abort, L"The connection was aborted"},
    };
    for (const auto& [fault, reason] : cases)
    {
        SCOPED_TRACE(reason);
        // Ends the connection that SetUp or the round before has left, since the fault can show
        // only in a new connect.
        GoOffline();
        relay->connectFault = fault;
        EXPECT_RESULT(E_FAIL, GoOnline());
        ExpectEnded();
        EXPECT_EQ(std::exchange(core.messages, {}), Texts{L"Connecting to the device failed: " + reason});

        // Nothing but the relay's fault is taken back: the DTM has to connect again without any
        // other help.
        relay->connectFault = Fault::None;
        ASSERT_OK(GoOnline());
        EXPECT_OK(Upload());
    }
}

// This relay's channel calls OnConnectResponse2 alone.
TEST_F(Connection, AnFdt121ChannelConnectsAsWell)
{
    GoOffline();
    relay->isFdt121Channel = true;
    ASSERT_OK(GoOnline());
    EXPECT_EQ(relay->busAddress, 5);
    EXPECT_OK(Upload());
}

TEST_F(Connection, WhatTheRelayRefusesIsNamedAndLeavesTheConnectionUp)
{
    relay->records.clear(); // its own registers have nothing at 1/1, and a measured value at 0/4
    // Makes the DTM itself willing to write the measured value, so that the request goes out and
    // the refusal comes from the relay.
    ASSERT_OK(
        WriteParameterAttribute(core.object, Measured, ParInfoAttribute::Flags, Variant(ParameterFlags::ReadWrite)));

    EXPECT_RESULT(E_FAIL, dtm->Read(Variant(Tail), &done));
    EXPECT_RESULT(E_FAIL, dtm->Write(Variant(Tail), Variant(1), &done));
    EXPECT_RESULT(E_FAIL, dtm->Write(Variant(Measured), Variant(0), &done));
    EXPECT_EQ(core.messages, (Texts{L"Reading \"P1004\" failed: ErrorCode 0080B000 received! Invalid index",
                                    L"Writing \"P1004\" failed: ErrorCode 0080B000 received! Invalid index",
                                    L"Writing \"P1001\" failed: ErrorCode 0080B600 received! Access denied"}));
    // The refused 0 is not taken for the device's value, which stays unknown until a read
    // succeeds.
    EXPECT_EQ(DeviceValue(Measured), L"VT_EMPTY");
    EXPECT_OK(dtm->Read(Variant(Measured), &done));
    // The one connect is that of SetUp: three refusals and a further read went over the same
    // connection.
    EXPECT_EQ(relay->connects, 1);
}

} // namespace
