#include "interfaces/ToolkitDisplay.h"
#include "platform/OutsidePtr.h"
#include "platform/Scope.h"
#include "tests/support/ScreenWindow.h"
#include "tests/support/Testing.h"
#include "workbench/ControlSite.h"
#include "workbench/Device.h"

#include <algorithm>

namespace
{

using namespace workbench;

std::vector<std::string> EntriesNoted()
{
    std::vector<std::string> noted;
    // Taking empties the list, so one case does not see the notes of the one before.
    for (const UnmarkedEntry& entry : TakeUnmarkedEntries())
        noted.push_back(entry.object + "::" + entry.method);
    return noted;
}

// Each case enters the stand-ins once from work, unmarked or marked, and expects the first entry it makes to be noted,
// or nothing. The listener of the test program would fail the test on what is left noted.
TEST(StandIns, NoteEachEntryFromWorksOwnCodeThatIsNotMarkedAsOutside)
{
    const auto frame = MakeObject<FrameContainer>(FdtVersion::Fdt121);
    const auto relay = MakeObject<SimulatedRelay>();
    const auto bag = MakeObject<PropertyBag>();
    ComPtr<IOleObject> control;
    ASSERT_OK(CreateInstance(CLSID_xtFrameControl, control));
    HWND host = nullptr;
    ASSERT_OK(CreateFrameControlHost(ScreenWindow(), RectAt(0, 0, 300, 20), control.get(), host));
    const ScopeExit destroyHost([host] { DestroyWindow(host); });
    ComPtr<IOleClientSite> clientSite;
    ASSERT_OK(control->GetClientSite(clientSite.put()));
    const auto site = clientSite.As<IOleInPlaceSite>();
    HWND window = nullptr;
    IFdtContainer* const container = frame.get();
    IFdtCommunication* const channel = relay.get();
    const Bstr tag(L"Motor1");
    VARIANT_BOOL agreed = VARIANT_FALSE;
    Bstr text;
    Variant value(L"x");

    // A null name means that nothing may be noted: the call goes through an OutsidePtr, also after
    // As, or there is no call at all, as in the last case.
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"workbench::FrameContainer::LockDataSet", [&] { container->LockDataSet(tag.get(), &agreed); }},
        {"workbench::FrameContainer::GetXmlSchemaPath", [&] { container->GetXmlSchemaPath(text.put()); }},
        {"workbench::FrameContainer::CreateChild", [&] { frame->CreateChild(tag.get(), tag.get(), text.put()); }},
        {"workbench::FrameContainer::QueryInterface",
         [&] {
             ComPtr<IFdtDialog> dialog;
             container->QueryInterface(__uuidof(IFdtDialog), dialog.put_void());
         }},
        {"workbench::FrameContainer::AddRef", [&] { ComPtr<IUnknown>{container}; }},
        {"workbench::SimulatedRelay::GetSupportedProtocols", [&] { channel->GetSupportedProtocols(text.put()); }},
        {"workbench::SimulatedRelay::SequenceBegin", [&] { channel->SequenceBegin(tag.get(), &agreed); }},
        {"workbench::PropertyBag::Write", [&] { bag->Write(L"name", &value); }},
        {"workbench::ControlSite::GetWindow", [&] { site->GetWindow(&window); }},
        {nullptr, [&] { OutsidePtr<IFdtContainer>(container)->LockDataSet(tag.get(), &agreed); }},
        {nullptr,
         [&] { OutsidePtr<IFdtCommunication>(channel).As<IFdtCommunication>()->GetSupportedProtocols(text.put()); }},
        {nullptr, [&] { OutsidePtr<IOleClientSite>(clientSite.get()).As<IOleInPlaceSite>()->GetWindow(&window); }},
        {nullptr, [] {}},
    };
    for (const auto& [expected, enter] : cases)
    {
        SCOPED_TRACE(expected ? expected : "marked");
        CCooperativeTask work;
        ASSERT_TRUE(work.Start(enter));
        // An idle task has finished its call, so its notes are complete when they are taken.
        ASSERT_TRUE(work.IsIdle());
        const std::vector<std::string> noted = EntriesNoted();
        if (expected)
        {
            // Calling front needs at least one entry. Only the first is compared, because a case
            // may make several: the temporary ComPtr of the AddRef case calls Release as well.
            ASSERT_FALSE(noted.empty());
            EXPECT_EQ(noted.front(), expected);
        }
        else
            EXPECT_EQ(noted, std::vector<std::string>{});
    }

    // The same calls outside work are the frame's own business.
    for (const auto& [expected, enter] : cases)
        enter();
    EXPECT_EQ(EntriesNoted(), std::vector<std::string>{});
}

// Where in our code the call came from, for whoever is to mark it.
TEST(StandIns, NameTheCallersOfAnUnmarkedEntry)
{
    const auto frame = MakeObject<FrameContainer>(FdtVersion::Fdt121);
    CCooperativeTask work;
    ASSERT_TRUE(work.Start([&] { frame->OnNavigation(Bstr(L"Motor1").get()); }));
    const std::vector<UnmarkedEntry> noted = TakeUnmarkedEntries();
    ASSERT_EQ(noted.size(), 1u);
    EXPECT_EQ(noted.front().count, 1u);
    ASSERT_FALSE(noted.front().callers.empty());
    // The caller nearest to the entry lies in the test program itself. What follows the plus sign
    // can change with each build, so only the start is compared.
    EXPECT_TRUE(noted.front().callers.front().starts_with("workbench_tests.exe+")) << Describe(noted.front());
}

} // namespace
