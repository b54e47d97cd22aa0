/*
 * Follows transfers between the data set and the device. A request leaves the handler, reaches
 * Surroundings::Transfer and comes back through SetTransferResult before the call returns, so the
 * tests can check done, log and values at once without waiting. The state in core decides whether
 * a request is sent at all, and the map named device decides whether it is accepted.
 */
#include "tests/parameters/HandlerFixture.h"

namespace
{

using namespace handler_test;
using namespace ParameterFlags;

class HandlerDevice : public HandlerFixture
{
protected:
    HandlerDevice()
    {
        // Only Measured and Current are known to the device; a request for another parameter is
        // refused.
        dtm->core.state = DtmState::Online;
        dtm->device = {{Measured, 7}, {Current, 250}};
    }
};

TEST_F(HandlerDevice, AReadStoresTheDeviceValueAndLeavesTheDataSet)
{
    Set(Current, ParInfoAttribute::Flags, Untouched | Changed | ChangedInDtm);
    ASSERT_OK(dtm->ReadDeviceParameter(Variant(Current), &done));
    EXPECT_TRUE(done);
    EXPECT_EQ((Log{L"request read 1001", L"event 1001 VT_I4 9", L"device 1001 VT_UI2 250"}), TakeLog());
    EXPECT_EQ(L"VT_UI2 250", DeviceValueOf(Current));
    EXPECT_EQ(L"VT_UI2 100", ValueOf(Current));
    // The read has cleared Changed and NoDeviceValue, while ChangedInDtm stays.
    EXPECT_EQ(ReadWrite | ChangedInDtm, FlagsOf(Current));

    dtm->ResetDeviceValues();
    EXPECT_EQ(L"VT_EMPTY", DeviceValueOf(Current));

    // Tag is no device parameter, so no request goes out. That is not an error: the call succeeds
    // and only done tells.
    EXPECT_OK(dtm->ReadDeviceParameterSync(Variant(Tag), &done));
    EXPECT_FALSE(done);
    dtm->core.state = DtmState::GoingOffline;
    EXPECT_OK(dtm->ReadDeviceParameterSync(Variant(Current), &done));
    EXPECT_FALSE(done);
    EXPECT_EQ(Log{}, TakeLog());
}

TEST_F(HandlerDevice, AWriteIsDoneOnlyWhenTheValueWentSomewhere)
{
    constexpr auto Online = DtmState::Online;
    constexpr auto Offline = DtmState::CommunicationSet;
    // The order matters, because the test treats everything from ToDataSet on as stored in the
    // data set.
    enum Outcome
    {
        Nowhere,
        ToDevice,
        ToDataSet,
        ToDataSetForLater
    };
    // Measured is read-only, so its value goes to the data set even when the device is online and
    // knows it. Offline, a request is kept in the data set, but a synchronous write does nothing.
    const struct
    {
        DtmState state;
        ULONG id;
        Outcome requested;
        Outcome synchronous;
    } cases[] = {
        {Online, Current, ToDevice, ToDevice},    {Online, Delay, Nowhere, Nowhere}, // refused
        {Online, Measured, ToDataSet, ToDataSet}, {Offline, Current, ToDataSetForLater, Nowhere},
        {Offline, Measured, ToDataSet, Nowhere},  {Offline, Mode, Nowhere, Nowhere}, // disabled
    };
    for (const auto& test : cases)
    {
        for (const bool synchronous : {false, true})
        {
            SCOPED_TRACE(::testing::Message() << "case " << &test - cases << ", synchronous " << synchronous);
            // Each run starts with a new DTM, so what the constructor set up must be set up again.
            dtm = MakeTestDtm();
            dtm->core.state = test.state;
            dtm->device = {{Measured, 0}, {Current, 0}};
            Set(Mode, ParInfoAttribute::Flags, Untouched | Disabled);

            EXPECT_OK(synchronous ? dtm->WriteDeviceParameterSync(Variant(test.id), Word(44), &done)
                                  : dtm->WriteDeviceParameter(Variant(test.id), Word(44), &done));
            const Outcome outcome = synchronous ? test.synchronous : test.requested;
            EXPECT_EQ(outcome != Nowhere, done == VARIANT_TRUE);
            // The index operator adds an id that the device lacks with the value 0, which can't be
            // mistaken for 44.
            EXPECT_EQ(outcome == ToDevice, dtm->device[test.id] == 44);
            EXPECT_EQ(outcome >= ToDataSet, ValueOf(test.id) == L"VT_UI2 44");
            // Changed marks a value that still has to go to the device, so it is set only in this
            // one case.
            EXPECT_EQ(outcome == ToDataSetForLater, (FlagsOf(test.id) & Changed) != 0);
        }
    }
}

TEST_F(HandlerDevice, AFailedOrUnusableResultChangesNothing)
{
    const Log before = DataSet();
    // The %s must arrive unaltered, which shows that the text isn't used as a format string.
    EXPECT_OK(dtm->SetTransferResult(VARIANT_FALSE, Variant(Current), Word(1), Bstr(L"100%s failed").get()));
    EXPECT_OK(dtm->SetTransferResult(VARIANT_FALSE, Variant(Delay), Word(1), nullptr));
    EXPECT_EQ((Log{L"event 1001 VT_I4 9", L"error 1001 100%s failed", L"event 1002 VT_I4 9", L"error 1002"}),
              TakeLog());
    EXPECT_EQ(Log{L"100%s failed"}, dtm->core.messages);

    // The parameter is VT_UI2, and 70000 is above its limit of 65535.
    EXPECT_RESULT(DISP_E_OVERFLOW, dtm->SetTransferResult(VARIANT_TRUE, Variant(Current), Variant(70000), nullptr));
    EXPECT_RESULT(E_INVALIDARG, dtm->SetTransferResult(VARIANT_TRUE, Variant(Unknown), Word(1), nullptr));
    EXPECT_EQ(before, DataSet());
    // DataSet leaves out the device value, so it is checked here.
    EXPECT_EQ(L"VT_UI2 100", DeviceValueOf(Current));
}

TEST_F(HandlerDevice, AnEventHandlerHearsTheTransfersOfItsListAndCanStopThem)
{
    const Variant list(L"Guarded");
    ASSERT_OK(dtm->AddList(list, Variant(), Variant(), Variant(), &done));
    ASSERT_OK(dtm->AddListItems(list, MakeList({Variant(Current)}), &done));
    // The callback is asked before a write of a parameter in the list. Its failure code becomes
    // the result of the write, and the empty log below proves that no request was sent.
    dtm->EventHandlers().push_back({.eventMask = ParameterEvent::Write,
                                    .listName = list,
                                    .eventMask2 = ParameterEvent::Before,
                                    .callback = [](IxtFdtParameterHandler4*, IxtFdtCommunicationClient4*,
                                                   const VARIANT&, const VARIANT&) { return E_ACCESSDENIED; }});

    EXPECT_RESULT(E_ACCESSDENIED, dtm->WriteDeviceParameterSync(Variant(Current), Word(44), &done));
    EXPECT_EQ(Log{}, TakeLog());
    // Neither a read of the listed parameter nor a write of one outside the list is stopped.
    EXPECT_OK(dtm->ReadDeviceParameterSync(Variant(Current), &done));
    EXPECT_OK(dtm->WriteDeviceParameterSync(Variant(Delay), Word(44), &done));
}

} // namespace
