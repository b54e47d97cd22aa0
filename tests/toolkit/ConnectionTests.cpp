// The connection component where the order of events matters: what arrives while it waits, and how it ends.

#include "tests/communication/ScriptedBus.h"

namespace
{

using namespace client;
using Action = ScriptedBus::Action;

ULONG ReferencesTo(IUnknown* object)
{
    object->AddRef();
    return object->Release();
}

class Connection : public BusFixture
{
protected:
    void SetUp() override
    {
        ASSERT_OK(GoOnline());
        bus->log.clear();
    }

    HRESULT Upload() { return dtm->TransferParameters(all, name.get(), TransferFromDevice, &done); }
    HRESULT Download() { return dtm->TransferParameterList(all, name.get(), TransferDataSet, &done); }

    // The action runs inside the wait for this request, before its response arrives.
    void While(const wchar_t* request, const Action& action)
    {
        bus->script[request] = [=, this](const Action& answer) {
            bus->Later(action);
            bus->Later(answer);
            return true;
        };
    }

    void ExpectEnded()
    {
        EXPECT_EQ(core.state, DtmState::CommunicationSet);
        EXPECT_EQ(ConnectionCount(), 0);
        EXPECT_EQ(ReferencesTo(core.object), 1u);
        EXPECT_LE(ReferencesTo(bus.get()), 2u) << "ours and the client's";
    }

    const Variant all = MakeListOf({ParameterId::Api, Word, Measured, High, Low, Tail});
    const Bstr name{L"transfer"};
};

TEST_F(Connection, ParametersThatShareARecordShareARequest)
{
    ASSERT_OK(Download());
    bus->records[L"1/1"] = L"340005";
    ASSERT_OK(dtm->TransferParameters(MakeListOf({High, Tail}), TransferFromDevice, &done));
    ASSERT_OK(dtm->Write(Variant(High), Variant(9), &done));
    EXPECT_EQ(bus->log, (Texts{L"write 3/117 0007", L"write 1/1 AB0102", L"read 1/1", L"write 1/1 940005"}));
    EXPECT_EQ(Value(Tail), L"VT_UI2 5");
    EXPECT_EQ(Value(Low), L"VT_UI1 11") << "not listed";
    EXPECT_EQ(DeviceValue(Low), L"VT_UI1 4");
    EXPECT_EQ(DeviceValue(High), L"VT_UI1 9");
}

TEST_F(Connection, NeverSendsAnInvalidOrWrappedValue)
{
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
        EXPECT_EQ(std::exchange(core.messages, {}).size(), 1u);
    }

    dtm->ValidateAndChangeValue(Variant(Tail), Variant(1001), &done);
    EXPECT_RESULT(E_FAIL, Download());
    EXPECT_EQ(core.messages, Texts{L"Writing \"P1004\" failed: Invalid value 1001"});
    EXPECT_EQ(bus->log, Texts{});

    ASSERT_OK(Upload());
    EXPECT_FALSE(dtm->FindParameter(Tail)->flags & (ParameterFlags::Invalid | ParameterFlags::Changed));
}

TEST_F(Connection, ADownloadSendsTheValuesThatItChecked)
{
    While(L"write 3/117 0007", [&] { dtm->ChangeParameterValue(Variant(Tail), Variant(1001)); });
    ASSERT_OK(Download());
    EXPECT_EQ(bus->records[L"1/1"], L"AB0102");
}

TEST_F(Connection, CallsThatArriveDuringAWaitTakeTurnsAndGetTheirOwnResponses)
{
    Variant measured;
    VARIANT_BOOL written = VARIANT_FALSE;
    While(L"read 3/117", [&] { EXPECT_OK(dtm->Write(Variant(Word), Variant(0x0200), &written)); });
    While(L"write 3/117 0200", [&] { EXPECT_OK(dtm->ReadDirect(Variant(Measured), measured.put())); });
    ASSERT_OK(Upload());

    EXPECT_EQ(bus->log, (Texts{L"read 3/117", L"write 3/117 0200", L"read 0/4", L"read 0/4", L"read 1/1"}));
    EXPECT_EQ(bus->mostOutstanding, 1);
    EXPECT_EQ(Describe(measured), L"VT_UI2 2");
    EXPECT_EQ(Value(Word), L"VT_UI2 256") << "what the upload read";
    EXPECT_EQ(DeviceValue(Word), L"VT_UI2 512") << "what the device holds";
}

TEST_F(Connection, ACancelIsHeardAlsoWhenResponsesComeInsideTheCall)
{
    bus->script[L"read 3/117"] = [&](const Action& answer) {
        bus->Later([&] { EXPECT_OK(dtm->CancelTransfer(name.get(), &done)); });
        answer();
        return true;
    };
    EXPECT_RESULT(E_ABORT, Upload());
    EXPECT_EQ(bus->log, Texts{L"read 3/117"});
    EXPECT_EQ(Value(Word), L"VT_UI2 7");
    EXPECT_EQ(core.messages, Texts{});
}

TEST_F(Connection, ALateResponseIsNotTakenForTheNextOne)
{
    Action late;
    bus->script[L"read 3/117"] = [&](const Action& answer) { return static_cast<bool>(late = answer); };
    EXPECT_RESULT(E_FAIL, dtm->Read(Variant(Word), &done));

    bus->records[L"3/117"] = L"0009";
    While(L"read 3/117", late);
    EXPECT_OK(dtm->Read(Variant(Word), &done));
    EXPECT_EQ(DeviceValue(Word), L"VT_UI2 9");
    EXPECT_EQ(core.messages, Texts{L"Reading \"P1000\" failed: No response from the device"});
}

TEST_F(Connection, ABusyThreadIsNotTakenForASilentDevice)
{
    While(L"read 3/117", [] { Sleep(5300); });
    EXPECT_OK(dtm->Read(Variant(Word), &done));
}

TEST_F(Connection, ACallFromInsideARequestGivesUpAndLeavesThatRequestAlone)
{
    bus->script[L"read 3/117"] = [&](const Action& answer) {
        EXPECT_RESULT(E_FAIL, dtm->ReadDirect(Variant(Measured), Variant().put()));
        answer();
        return true;
    };
    EXPECT_OK(dtm->Read(Variant(Word), &done));
    EXPECT_EQ(bus->log, Texts{L"read 3/117"});
}

TEST_F(Connection, RepeatedReadsReportAReasonOnceUntilTheyRecover)
{
    const auto readAll = [&](const wchar_t* record) {
        bus->records[L"3/117"] = bus->records[L"0/4"] = record;
        for (const ULONG id : {Word, Measured, Word})
            dtm->ReadRequest(Variant(id), &done);
        return std::exchange(core.messages, {}).size();
    };
    EXPECT_EQ(readAll(L"01"), 1u);
    EXPECT_EQ(readAll(L"01"), 0u);
    EXPECT_EQ(readAll(L"0001"), 0u);
    EXPECT_EQ(readAll(L"01"), 1u);
}

TEST_F(Connection, HoweverItEndsInMidTransferNothingIsHeldAndTheNextOneWorks)
{
    const std::tuple<Action, Texts, std::wstring> cases[] = {
        {[&] { GoOffline(); },
         {L"read 3/117", L"read 0/4", L"disconnect"},
         L"P1002\" failed: The connection was closed"},
        {[&] { bus->callback->OnAbort(nullptr); },
         {L"read 3/117", L"read 0/4"},
         L"P1001\" failed: The connection was aborted"},
        {[&] { dtm->SetCommunication(nullptr); },
         {L"read 3/117", L"read 0/4", L"abort"},
         L"P1001\" failed: The connection was closed"},
    };
    for (const auto& [end, log, message] : cases)
    {
        SCOPED_TRACE(message);
        While(L"read 0/4", end);
        EXPECT_RESULT(E_FAIL, Upload());
        EXPECT_EQ(bus->log, log);
        EXPECT_EQ(std::exchange(core.messages, {}), Texts{L"Reading \"" + message});
        EXPECT_EQ(Value(Word), L"VT_UI2 7");
        ExpectEnded();

        dtm->SetCommunication(bus.get());
        SetUp();
    }
    EXPECT_OK(Upload());
}

TEST_F(Connection, ARefusedDisconnectEndsItAllTheSame)
{
    bus->script[L"disconnect"] = [](const Action&) { return false; };
    EXPECT_OK(GoOffline());
    EXPECT_EQ(bus->log, (Texts{L"disconnect", L"abort"}));
    ExpectEnded();
}

TEST_F(Connection, AFailedConnectIsExplainedAndForgotten)
{
    GoOffline();
    bus->script[L"connect"] = [](const Action&) { return false; };
    EXPECT_RESULT(E_FAIL, GoOnline());
    ExpectEnded();
    While(L"connect", [&] { bus->callback->OnAbort(nullptr); });
    EXPECT_RESULT(E_FAIL, GoOnline());
    ExpectEnded();
    EXPECT_EQ(core.messages, (Texts{L"Connecting to the device failed: The request was refused",
                                    L"Connecting to the device failed: The connection was aborted"}));

    ASSERT_OK(GoOnline());
    EXPECT_OK(Upload());
}

} // namespace
