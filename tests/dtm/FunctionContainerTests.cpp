// The function container alone, with a table and controls made for the purpose.

#include "dtm/xtFDT_FunctionContainerImpl.h"
#include "foundation/Paths.h"
#include "parameters/xtFDT_ParameterHandlerImpl.h"
#include "tests/support/FakeDtmCore.h"
#include "tests/support/ScriptedControl.h"

namespace
{

using scripted::Control;

class Container : public CxtFDT_FunctionContainerImpl, public CxtFDT_ParameterHandlerImpl
{
public:
    using Interfaces = CxtFDT_FunctionContainerImpl::Interfaces;

    explicit Container(std::span<const SDtmFunctionEntry> table = GetFunctionTable())
        : CxtFDT_FunctionContainerImpl(table)
    {
        core.object = Interfaces::First(this);
    }

    XmlDocument FunctionList()
    {
        Bstr list;
        EXPECT_OK(GetFunctionList(list.put()));
        return ParsedFragments(list);
    }

    FakeDtmCore core;

private:
    DtmCore& Dtm() override { return core; }
    CxtFDT_ParameterHandlerImpl& Parameters() override { return *this; }
    const Bstr& DeviceTypeText() const override { return m_deviceType; }
    bool PrivateDialogsEnabled() const override { return true; }

    Bstr m_deviceType{L"<Type/>"};
};

class FunctionContainer : public ::testing::Test
{
protected:
    static ComPtr<Control> ControlOf(LONG functionId)
    {
        return MakeObject<Control>(Container::BuildFunctionCallDocument(functionId));
    }

    HRESULT Register(const wchar_t* key, const ComPtr<Control>& control, LONG flags = ControlIsFunction)
    {
        return container->RegisterControl(Bstr(key).get(), AsUnknown(control.get()), flags);
    }

    HRESULT Unregister(const wchar_t* key) { return container->UnregisterControl(Bstr(key).get()); }

    ComPtr<Container> container = MakeObject<Container>();
    FakeDtmCore& core = container->core;
};

TEST_F(FunctionContainer, ListsFunctionsByUserLevelAndPhase)
{
    const Texts all{L"1", L"2", L"4", L"5", L"6"};
    const Texts basic{L"1", L"2", L"4"};
    const std::tuple<UserLevel, OperationPhase, Texts> cases[] = {
        {UserLevel::Observer, OperationPhase::Engineering, basic},
        {UserLevel::Operator, OperationPhase::Runtime, all},
        {UserLevel::Maintenance, OperationPhase::NotSupported, all},
        {UserLevel::PlanningEngineer, OperationPhase::Service, basic},
    };
    for (const auto& [level, phase, ids] : cases)
    {
        core.userLevel = level;
        core.phase = phase;
        EXPECT_EQ(Selected(container->FunctionList(), L"*/*/@functionId"), ids);
    }
}

TEST_F(FunctionContainer, AStatusBelongsToOneDtmAndOnlyNotListedRemovesARow)
{
    ASSERT_OK(container->SetFunctionStatus(OnlineParameterizeFunction, FunctionHidden));
    ASSERT_OK(container->SetFunctionStatus(ImportExportFunction, FunctionEnabled, true));
    EXPECT_RESULT(E_FAIL, container->SetFunctionStatus(3, FunctionEnabled));

    EXPECT_EQ(Selected(container->FunctionList(), L"//Status/@enabled"), (Texts{L"1", L"1", L"1", L"0"}));
    EXPECT_EQ(Selected(container->FunctionList(), L"*/*[Status/@hidden='1']/@functionId"), Texts{L"6"});
    EXPECT_EQ(Selected(MakeObject<Container>()->FunctionList(), L"//Status/@enabled"), Texts(5, L"1"));
}

TEST_F(FunctionContainer, WritesEveryKindOfRowEscaped)
{
    using enum FunctionKind;
    const SDtmFunctionEntry table[] = {
        {.kind = GroupStart, .label = L"R&D"},
        {.kind = WithoutGui, .functionId = 1, .label = L"\"Reset\""},
        {.kind = Separator, .functionId = 2},
        {.kind = Document, .label = L"<Manual>", .documentPath = L"a&b.pdf", .openWith = nullptr},
        {.kind = GroupEnd},
        {.kind = StandardGroupStart, .applicationId = ApplicationId::Diagnosis},
        {.kind = Standard, .applicationId = ApplicationId::Observe, .functionId = 3},
        {.kind = Standard, .applicationId = ApplicationId::None, .functionId = 4},
        {.kind = StandardGroupEnd},
    };
    const XmlDocument list = MakeObject<Container>(table)->FunctionList();

    EXPECT_EQ(Selected(list, L"//@label"), (Texts{L"R&D", L"\"Reset\"", L"", L"<Manual>"}));
    EXPECT_EQ(Selected(list, L"*/Functions/Function/Status/@separator"), (Texts{L"0", L"1"}));
    EXPECT_EQ(Selected(list, L"*/Functions/Document[@path='a&b.pdf']/*"), Texts{L"MimeType"});
    EXPECT_EQ(Selected(list, L"*/StandardFunctions//@applicationId"), (Texts{L"fdtDiagnosis", L"fdtObserve"}));
}

TEST_F(FunctionContainer, ANewControlIsToldWhereTheDtmStands)
{
    core.language = 1031;
    core.grantsLock = false;
    ASSERT_OK(container->SetControlsState(9));
    const auto control = ControlOf(OfflineParameterizeFunction);
    ASSERT_OK(Register(L"a", control));

    EXPECT_EQ(control->received,
              (Texts{L"state 9", L"9996 VT_BSTR <Type/>", L"9988 VT_UI4 8", L"9995 VT_BSTR " + GetDtmFilesPath(),
                     L"9984 VT_I4 1031", L"9998 " + Describe(Variant(true)), L"9993 " + Describe(Variant(false))}));
}

TEST_F(FunctionContainer, EachFunctionGivesBackExactlyTheLockThatItTook)
{
    const auto failing = ControlOf(GeneralFunction);
    failing->reaction = [] { return E_ABORT; };
    ASSERT_OK(Register(L"a", ControlOf(OfflineParameterizeFunction)));
    ASSERT_OK(Register(L"a", ControlOf(OfflineParameterizeFunction)));
    ASSERT_OK(Register(L"b", ControlOf(BusConfigurationFunction)));
    ASSERT_OK(Register(L"page", ControlOf(OfflineParameterizeFunction), ControlIsPage));
    ASSERT_RESULT(E_ABORT, Register(L"failing", failing));
    ASSERT_RESULT(S_FALSE, Register(L"refused", MakeObject<Control>(L"<FDT")));
    EXPECT_EQ(container->OpenFunctionCount(), 2u);

    const std::pair<const wchar_t*, int> locksAfter[] = {{L"failing", 2}, {L"refused", 2}, {L"page", 2},
                                                         {L"a", 1},       {L"a", 1},       {L"b", 0}};
    for (const auto& [key, locks] : locksAfter)
    {
        EXPECT_OK(Unregister(key));
        EXPECT_EQ(core.locks, locks) << key;
    }
    EXPECT_FALSE(container->HasOpenControls());

    Texts closed;
    for (const auto& [command, argument] : core.commands)
        if (command == DtmThreadCommand::ControlClosed)
            closed.emplace_back(TextOf(argument));
    EXPECT_EQ(closed, (Texts{L"failing", L"a", L"b"}));
}

TEST_F(FunctionContainer, ABroadcastReachesEveryControlThatIsStillOpen)
{
    std::vector<ComPtr<Control>> controls;
    for (const wchar_t* key : {L"leaves", L"fails", L"is closed", L"last"})
    {
        ASSERT_OK(Register(key, controls.emplace_back(ControlOf(GeneralFunction))));
        controls.back()->received.clear();
    }
    controls[0]->reaction = [&] { return Unregister(L"leaves"), Unregister(L"is closed"); };
    controls[1]->reaction = [] { return E_ABORT; };

    EXPECT_RESULT(E_ABORT, container->SendActiveXMessage(Variant(AXMSG_LANGUAGE), Variant(1033)));
    std::vector<std::size_t> counts;
    for (const auto& control : controls)
        counts.push_back(control->received.size());
    EXPECT_EQ(counts, (std::vector<std::size_t>{1, 1, 0, 1}));
}

} // namespace
