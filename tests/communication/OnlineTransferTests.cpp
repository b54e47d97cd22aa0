/*
 * Runs uploads, downloads, cancels, transfer groups, records and online comparisons on the
 * fixture's DTM. A transfer test sets the state, the lock or the result of onStep, starts the
 * transfer, and compares the log of steps with the expected one. ExpectNothingLeftOpen then checks
 * that locks, batches, audit transactions and temporary lists are gone, after failures as well as
 * successes. The diagnosis tests change the device map instead and read the verdict from the XML
 * answer.
 */
#include "tests/communication/OnlineFixture.h"

namespace
{

using namespace online;

class OnlineTransfer : public OnlineFixture
{
protected:
    // The T is the name that appears in the log of steps.
    HRESULT Upload() { return transfers.UploadParameters(0, Bstr(L"T").get(), &done); }
    HRESULT Download() { return transfers.DownloadParameters(0, Bstr(L"T").get(), &done); }

    // Meant for the end of a transfer, whatever its result: the counters are back at 0 only if
    // each begin had its end on the path taken.
    void ExpectNothingLeftOpen()
    {
        EXPECT_EQ(0, core.locks);
        EXPECT_EQ(0, core.openBatches);
        EXPECT_EQ(0, dtm->openTransactions);
        EXPECT_FALSE(dtm->IsOnlineTransfer());
        Variant lists;
        VARIANT_BOOL listed = VARIANT_FALSE;
        dtm->GetChildLists(Variant(), lists.put(), &listed);
        // Only the top level is looked at. Lists made by a test must have a name ending in List,
        // or they would be taken for a leftover.
        for (const VARIANT& name : ElementsOf<VARIANT>(lists))
            EXPECT_TRUE(TextOf(name).ends_with(L"List")) << "a temporary list is left";
    }

    // Calls through this base avoid an ambiguity: FakeClient has a CancelTransfer too, so the name
    // could not be looked up in TestDtm itself.
    CxtFDT_OnlineParameterImpl& transfers = *dtm;
    VARIANT_BOOL done = VARIANT_FALSE;
};

TEST_F(OnlineTransfer, RequestsDependOnUserAndStateAndConnectFirst)
{
    using enum DtmThreadCommand;
    // Inside this test Upload and Download mean the commands, as the local using declaration hides
    // the fixture's methods. An empty list of commands also stands for S_FALSE. GoOnline appears
    // twice for CommunicationSet because the commands are only recorded: the state does not change
    // between the two requests.
    const struct
    {
        UserLevel user;
        DtmState state;
        std::vector<DtmThreadCommand> posted;
    } cases[] = {
        {UserLevel::Observer, DtmState::Online, {}},
        {UserLevel::Operator, DtmState::Configured, {}},
        {UserLevel::Operator, DtmState::GoingOffline, {}},
        {UserLevel::Operator, DtmState::CommunicationSet, {GoOnline, Upload, GoOnline, Download, CancelOnlineAction}},
        {UserLevel::Operator, DtmState::GoingOnline, {Upload, Download, CancelOnlineAction}},
        {UserLevel::Operator, DtmState::Online, {Upload, Download, CancelOnlineAction}},
    };
    const Bstr id(L"id"), path(L"/FDT");
    for (const auto& row : cases)
    {
        SCOPED_TRACE(static_cast<int>(row.state));
        core.userLevel = row.user;
        core.state = row.state;
        core.commands.clear();
        const HRESULT expected = row.posted.empty() ? S_FALSE : S_OK;
        EXPECT_RESULT(expected, transfers.UploadRequest(id.get(), path.get(), &done));
        EXPECT_RESULT(expected, transfers.DownloadRequest(id.get(), path.get(), &done));
        EXPECT_RESULT(expected, transfers.CancelAction(id.get(), &done));
        EXPECT_EQ(ToVariantBool(expected == S_OK), done);
        // Compares the command of each recorded entry, without its argument.
        EXPECT_TRUE(std::ranges::equal(row.posted, core.commands, {}, {}, &FakeDtmCore::Command::command));
    }
    // The commands are still those of the last row, which is online, so the first one is the
    // upload and not a GoOnline.
    EXPECT_EQ(Describe(MakeList({Variant(id), Variant(path), Variant(false)})),
              Describe(core.commands.front().argument));
    ExpectNothingLeftOpen();
}

TEST_F(OnlineTransfer, EachDirectionSendsItsParametersInOneStep)
{
    std::vector<int> locks;
    dtm->onStep = [&] {
        // Noted from inside the step, since the lock is already released when Upload returns.
        locks.push_back(core.locks);
        EXPECT_EQ(1, core.openBatches);
        return S_OK;
    };
    EXPECT_OK(Upload());
    EXPECT_TRUE(done);
    EXPECT_EQ(DataSetState::AllDataLoaded, dtm->GetDataCounter());

    // Moves the counter away from AllDataLoaded, so that the check after the download cannot pass
    // on what the upload left.
    dtm->SetDataCounter(DataSetState::ValidModified);
    EXPECT_OK(Download());
    EXPECT_TRUE(done);
    EXPECT_EQ(DataSetState::AllDataLoaded, dtm->GetDataCounter());

    EXPECT_OK(Upload());
    // The download leaves out 1001, which is read-only. Parameter 4 belongs to the DTM and travels
    // in neither direction.
    EXPECT_EQ((Log{L"read T 1000 1001 1002", L"download T 1000 1002", L"read T 1000 1001 1002"}), dtm->steps);
    // The data set is locked while values come in, but not while they go out.
    EXPECT_EQ((std::vector{1, 0, 1}), locks);
    ExpectNothingLeftOpen();
}

TEST_F(OnlineTransfer, AFailureIsToldAndLeavesNothingOpen)
{
    // The two directions report differently: an upload returns S_OK and tells the failure by done
    // alone, while a download returns the error. S_FALSE is no error code, so the download turns
    // it into E_FAIL.
    for (const HRESULT step : {S_FALSE, E_ABORT, E_UNEXPECTED})
    {
        dtm->onStep = [step] { return step; };
        EXPECT_OK(Upload());
        EXPECT_FALSE(done);
        EXPECT_RESULT(step == S_FALSE ? E_FAIL : step, Download());
        EXPECT_FALSE(done);
        EXPECT_EQ(DataSetState::Default, dtm->GetDataCounter());
        ExpectNothingLeftOpen();
    }
}

TEST_F(OnlineTransfer, NothingIsSentWithoutLockOfflineOrAfterACancel)
{
    // A refused lock stops the upload with a message, before a step is sent.
    core.grantsLock = false;
    EXPECT_OK(Upload());
    EXPECT_FALSE(done);
    EXPECT_EQ(Log{L"Error occured during lock of DTM data set"}, core.messages);

    core.state = DtmState::CommunicationSet;
    EXPECT_RESULT(E_FAIL, Upload());
    EXPECT_RESULT(E_FAIL, Download());

    // The state is still offline, yet the result changes from E_FAIL to E_ABORT: a pending cancel
    // is noticed before the missing connection.
    EXPECT_OK(transfers.CancelTransfer(nullptr, &done));
    EXPECT_RESULT(E_ABORT, Upload());
    EXPECT_RESULT(E_ABORT, Download());
    // Covers the whole test: no step was sent in any of the three situations.
    EXPECT_EQ(Log{}, dtm->steps);
    ExpectNothingLeftOpen();
}

TEST_F(OnlineTransfer, WritingAListPassesAPendingCancelAndKeepsIt)
{
    AddList(L"MyList", Variant(), {Variant(Second)});
    dtm->SetCancelled(true);
    // A bare list name is refused. The argument has to be a pair of the transfer's name and the
    // list.
    EXPECT_RESULT(E_INVALIDARG, dtm->WriteParameterOnline(Variant(L"MyList")));
    EXPECT_OK(dtm->WriteParameterOnline(MakeList({Variant(L"T"), Variant(L"MyList")})));
    EXPECT_EQ(Log{L"write T 1002"}, dtm->steps);
    // The write neither obeys the cancel nor uses it up.
    EXPECT_TRUE(dtm->IsCancelled());
    ExpectNothingLeftOpen();
}

// The hooks are plain functions that cannot capture anything, so they find the log through this
// pointer. It must be set before a transfer with groups starts.
Log* g_hookLog;

template <wchar_t Name, bool GoOn = true>
HRESULT LoggingHook(IxtFdtParameterHandler4*, IxtFdtCommunicationClient4*, const VARIANT& id, VARIANT_BOOL* goOn)
{
    // Makes entries such as b1000 from the letter and the id it is called with.
    g_hookLog->push_back(Name + std::to_wstring(id.ulVal));
    *goOn = ToVariantBool(GoOn);
    return S_OK;
}

TEST_F(OnlineTransfer, GroupsTravelAfterThePlainParametersBetweenTheirHooks)
{
    // The letters show the place of each hook: b before the group, f after its failure, a after
    // its success.
    const STransferGroupHooks willing{LoggingHook<L'b'>, LoggingHook<L'f'>, LoggingHook<L'a'>};
    const STransferGroupHooks refusing{LoggingHook<L'b', false>};
    // With mask 1 both parameters travel in the plain step. With 2 or 4 the plain step goes out
    // without ids and the group follows in a step of its own. A failed group gets f instead of a;
    // a refusal by the first hook ends the download before the group is sent.
    const struct
    {
        ULONG kindMask;
        STransferGroupHooks hooks;
        bool groupFails;
        HRESULT result;
        Log log;
    } cases[] = {
        {1, willing, false, S_OK, {L"download T 1000 1002"}},
        {2, willing, false, S_OK, {L"download T", L"b1000", L"download T 1000 1002", L"a1000"}},
        {4, willing, true, E_FAIL, {L"download T", L"b1000", L"download T 1000 1002", L"f1000"}},
        {4, refusing, false, E_ACCESSDENIED, {L"download T", L"b1000"}},
    };
    g_hookLog = &dtm->steps;
    for (const auto& row : cases)
    {
        dtm->steps.clear();
        // Step logs before it calls this, so the plain step sees one entry and succeeds. The group
        // step sees three, the plain step, b1000 and itself, and fails.
        dtm->onStep = [&] { return row.groupFails && dtm->steps.size() > 1 ? E_UNEXPECTED : S_OK; };
        // Both entries have the same key and so form one group: the hooks run once, with 1000,
        // although 1002 is listed first.
        dtm->m_transferGroups = {{Variant(Second), Variant(L"key"), row.kindMask, row.hooks},
                                 {Variant(Setting), Variant(L"key"), row.kindMask, row.hooks}};
        EXPECT_RESULT(row.result, Download());
        EXPECT_EQ(row.log, dtm->steps);
        ExpectNothingLeftOpen();
    }
}

TEST_F(OnlineTransfer, ARecordIsRebuiltFromTheDeviceValuesOfItsMembers)
{
    constexpr ULONG Record = 50;
    dtm->AddParameter({.id = Record, .varType = VT_BYTES, .privateProperties = Variant(L"")});
    ASSERT_OK(dtm->SetPrivateProperty(Record, L"Length", Variant(5)));
    // A member is given by its id, first bit and number of bits. Setting takes 16 bits from bit
    // 24, which are bytes 3 and 4; Measured takes bytes 0 and 1. Byte 2 belongs to no member and
    // stays 0.
    dtm->m_recordParameters = {{Record, {{Setting, 24, 16}, {Measured, 0, 16}}}};
    // Differs from the parameter's own value 5, so the record shows which of the two was used. The
    // fake transfer stores no values and leaves these in place.
    dtm->StoreDeviceValue(Setting, Variant(0x1234));
    dtm->StoreDeviceValue(Measured, Variant(0xABCD));

    EXPECT_OK(Upload());
    const BYTE expected[] = {0xAB, 0xCD, 0, 0x12, 0x34};
    EXPECT_EQ(Describe(MakeByteArray(expected)), Describe(dtm->FindParameter(Record)->value));
    EXPECT_EQ(Describe(MakeByteArray(expected)), Describe(dtm->FindParameter(Record)->deviceValue));
}

using OnlineDiagnosis = OnlineFixture;

TEST_F(OnlineDiagnosis, TellsEqualFromDifferentFromUnreachable)
{
    // The compare column holds either a status flag or a communication error. In the third row
    // parameter 1002 does not answer; in the last the device would, but there is no connection. A
    // differing value, as in the second row, does not affect the device status.
    const struct
    {
        DtmState state;
        std::map<ULONG, USHORT> device;
        const wchar_t* compare;
        const wchar_t* status;
    } cases[] = {
        {DtmState::Online, {{Setting, 5}, {Measured, 5}, {Second, 5}}, L"equal", L"ok"},
        {DtmState::Online, {{Setting, 5}, {Measured, 5}, {Second, 6}}, L"notEqual", L"ok"},
        {DtmState::Online, {{Setting, 5}, {Measured, 5}}, L"dtmSpecific", L"error"},
        {DtmState::CommunicationSet, {{Setting, 5}, {Measured, 5}, {Second, 5}}, L"dtmSpecific", L"error"},
    };
    const auto attribute = [](const Bstr& text, TextView xpath) {
        XmlDocument document;
        Bstr value;
        EXPECT_OK(CreateXMLDocument(text, document));
        ReadXPathBSTR(document.get(), xpath, value);
        return value.str();
    };
    const auto diagnosis = dtm.As<IDtmOnlineDiagnosis>();
    Bstr answer;
    for (const auto& row : cases)
    {
        core.state = row.state;
        dtm->device = row.device;
        EXPECT_OK(diagnosis->Compare(answer.put()));
        // Joins both attributes, as only one of them is expected in an answer; if both were there,
        // the joined text would not match.
        EXPECT_EQ(row.compare, attribute(answer, L"FDT/CompareResult/@statusFlag") +
                                   attribute(answer, L"FDT/fdt:CommunicationError/@communicationError"));
        EXPECT_OK(diagnosis->GetDeviceStatus(answer.put()));
        EXPECT_EQ(row.status, attribute(answer, L"FDT/DtmDeviceStatus/@fdt:statusFlag"));
        // Progress has to end at 0 after failed runs too.
        EXPECT_EQ(0, core.progress.back());
    }

    core.userLevel = UserLevel::Observer;
    EXPECT_RESULT(S_FALSE, diagnosis->Compare(answer.put()));
    EXPECT_RESULT(S_FALSE, diagnosis->GetDeviceStatus(answer.put()));
}

TEST_F(OnlineDiagnosis, AListIsComparedWithTheListsBelowIt)
{
    // Parameter 4 is not in the device but does not count as a difference or an error, so it is
    // left out of the comparison.
    AddList(L"Parent", Variant(), {Variant(Local), Variant(Setting)});
    AddList(L"Child", Variant(L"Parent"), {Variant(Second)});
    // Measured is in neither list. Its missing answer would show if the comparison went beyond
    // them.
    dtm->device.erase(Measured);

    Bstr error;
    bool equal = true;
    EXPECT_OK(dtm->CompareListOnline(Variant(L"Parent"), error, equal));
    EXPECT_TRUE(equal);

    // Second is only in the child list, so the difference can be found only by going down from the
    // parent.
    dtm->device[Second] = 6;
    EXPECT_OK(dtm->CompareListOnline(Variant(L"Parent"), error, equal));
    EXPECT_FALSE(equal);
    // A difference is a result of the comparison, not an error.
    EXPECT_TRUE(error.empty());
}

} // namespace
