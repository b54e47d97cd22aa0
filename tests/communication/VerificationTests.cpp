/*
 * Tests the comparison of a connected device with a list of expected parameters, and the question
 * put to the user if they differ. Dialogs takes the DTM's place as the core's object: it answers
 * message and translation calls itself and passes requests for other interfaces on to the DTM. The
 * fixture goes online first and only then exchanges the object. A test writes the list with
 * Expect, sets the records of the device and the user's answer, and checks the result, the text
 * shown and the commands.
 */
#include "foundation/IxtFdtTranslationImpl.h"
#include "tests/communication/BusFixture.h"

namespace
{

using namespace client;

// Adds to a DTM what a verification needs to ask the user.
class Dialogs : public ToolkitDual<IxtFdtActiveXContainer>, public IxtFdtTranslationImpl
{
public:
    using Interfaces = InterfaceList<IxtFdtActiveXContainer, IxtFdtTranslation>;

    explicit Dialogs(TestDtm& dtm) : m_dtm(dtm) {}
    // Lets the verification still find the DTM's parameters and lists although the core points to
    // this object.
    HRESULT QueryOtherInterface(REFIID iid, void** object) { return AsUnknown(&m_dtm)->QueryInterface(iid, object); }

    STDMETHODIMP ShowUserMessage(BSTR text, BSTR, VARIANT, LONG* result) override
    {
        questions.emplace_back(text);
        *result = answer;
        return S_OK;
    }

    STDMETHODIMP GetLocalizedText(BSTR xpath, BSTR* text, VARIANT_BOOL* found) override
    {
        // Texts other than the question contain percent signs on purpose: if one were used as a
        // format beyond its %s, the shown text would change.
        const bool isQuestion = TextView(xpath).ends_with(L"\"7002\"]");
        *text = Bstr(isQuestion ? L"Disconnect?" : L"%n %s: 100%d").detach();
        *found = VARIANT_TRUE;
        return S_OK;
    }

    STDMETHODIMP GetFunctionList(BSTR*) override { return E_NOTIMPL; }
    STDMETHODIMP SetFunctionOpen(BSTR, IUnknown*) override { return E_NOTIMPL; }
    STDMETHODIMP SetControlsState(LONG) override { return E_NOTIMPL; }
    STDMETHODIMP SendMessageToControls(VARIANT, BSTR, VARIANT) override { return E_NOTIMPL; }
    STDMETHODIMP SendActiveXMessage(VARIANT, VARIANT) override { return E_NOTIMPL; }
    STDMETHODIMP RequestCloseControl(BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
    STDMETHODIMP RequestOpenFunction(LONG, VARIANT_BOOL*) override { return E_NOTIMPL; }
    STDMETHODIMP EnableFunction(LONG, LONG) override { return E_NOTIMPL; }

    std::vector<std::wstring> questions;
    // No by default, so a test has to ask for the disconnection.
    LONG answer = IDNO;

private:
    DtmCore& Dtm() override { return m_dtm.core; }

    TestDtm& m_dtm;
};

class Verification : public BusFixture
{
protected:
    void SetUp() override
    {
        ASSERT_OK(GoOnline());
        core.object = AsUnknown(user.get());
    }

    // Puts the DTM back before the base destructor detaches the bus, as user is already destroyed
    // by then.
    void TearDown() override { core.object = AsUnknown(dtm.get()); }

    void Expect(std::initializer_list<Variant> ids)
    {
        // The second part of the path is ScriptedBus's default busCategory in upper case.
        const Variant path(L"DeviceVerification\\036D1499-387B-11D4-86E1-00E0987270B9");
        ASSERT_OK(dtm->AddListChecked(path, Variant()));
        ASSERT_OK(dtm->AddListItems(path, MakeList(ids), &done));
    }

    ComPtr<Dialogs> user = MakeObject<Dialogs>(*dtm);
};

TEST_F(Verification, RunsOnceForEachArmingAndOnlyWithAList)
{
    relay->records[L"3/117"] = L"0007";
    // There is no list yet, so nothing is read. This call does not use up the verification: the
    // next one, with a list, still reads.
    EXPECT_OK(dtm->VerifyDevice());
    Expect({Variant(Word), Variant(9999)});
    EXPECT_OK(dtm->VerifyDevice());
    EXPECT_OK(dtm->VerifyDevice());
    // One read for two calls: the second is skipped until the verification is armed again. The
    // unknown id 9999 causes neither a read nor a question.
    EXPECT_EQ(relay->log, (Texts{L"connect", L"read 3/117"}));
    dtm->ArmDeviceVerification();
    EXPECT_OK(dtm->VerifyDevice());
    // Arming again adds exactly one more read.
    EXPECT_EQ(relay->log.size(), 3u);
    EXPECT_EQ(user->questions, Texts{});
}

TEST_F(Verification, ShowsTheDifferencesAndDisconnectsIfTheUserWants)
{
    // Empty data gives Measured no value to compare, so its line shows the translated text instead
    // of two values.
    relay->records[L"0/4"] = L"";
    Expect({Variant(Word), Variant(Measured)});
    user->answer = IDYES;
    EXPECT_RESULT(S_FALSE, dtm->VerifyDevice());
    // The record 0100 is 256, against the expected 7. Only the %s of the translated text is
    // replaced; %n and %d come out unchanged.
    EXPECT_EQ(user->questions, Texts{L"Disconnect?\n\nP1000: \t'7' \t<>\t'256'\n%n P1001: 100%d\n"});

    user->answer = IDNO;
    // The question is asked again without a new arming, so a disconnection leaves the verification
    // due.
    EXPECT_OK(dtm->VerifyDevice());
    EXPECT_EQ(user->questions.size(), 2u);
    // The single command comes from the first answer; a No posts nothing.
    ASSERT_EQ(core.commands.size(), 1u);
    EXPECT_EQ(core.commands.front().command, DtmThreadCommand::GoOffline);
}

} // namespace
