/*
 * Drives a whole simulated device the way a user would: through its functions and their controls,
 * through a commissioning pass, and through the window's commands. The tests make their own Device
 * and reach the relay behind it to count traffic or to plant faults, then judge by what the frame
 * recorded, what was printed or how far the bus traffic went. The window test needs a detour,
 * because Run does not return until the window closes: a timer set beforehand sends the commands
 * from inside Run's message loop.
 */
#include "foundation/Xml.h"
#include "interfaces/DtmFunctions.h"
#include "tests/support/ScreenWindow.h"
#include "tests/support/Testing.h"
#include "workbench/Commissioning.h"
#include "workbench/FrameDocuments.h"
#include "workbench/ResourceIds.h"
#include "workbench/WorkbenchWindow.h"

namespace
{

using namespace workbench;

constexpr RECT Area{0, 0, 780, 600};

std::map<LONG, bool> EnabledFunctions(Device& device)
{
    std::vector<DtmFunction> functions;
    ThrowIfFailed(device.GetFunctions(functions));
    std::map<LONG, bool> enabled;
    for (const DtmFunction& function : functions)
        enabled[function.id] = function.enabled;
    return enabled;
}

TEST(Functions, EachOpensUnderTheLockClosesAndHasADocumentation)
{
    const std::pair<FunctionId, const wchar_t*> documented[] = {
        {GeneralFunction, L"QMR07 V2.0X"},
        {ImportExportFunction, L"QMR07 V2.0X"},
        {BusConfigurationFunction, L"Station Address"},
        {OfflineParameterizeFunction, L"Nominal Current"},
        {OnlineParameterizeFunction, L"Nominal Current"},
    };
    Device device;
    ASSERT_OK(device.Open());
    ComPtr<IStream> dataSet;
    ASSERT_OK(device.Save(dataSet));
    EXPECT_EQ(EnabledFunctions(device).size(), std::size(documented));
    EXPECT_FALSE(EnabledFunctions(device).at(OnlineParameterizeFunction));

    FunctionControl control(device);
    for (const auto& [id, parameter] : documented)
    {
        SCOPED_TRACE(id);
        // The device connects only when the loop reaches the last entry, so the four functions
        // before it are opened offline.
        if (id == OnlineParameterizeFunction)
        {
            ASSERT_OK(device.Connect());
        }
        EXPECT_TRUE(EnabledFunctions(device).at(id));
        ASSERT_OK(control.Open(id, ScreenWindow(), Area));
        EXPECT_TRUE(IsWindowVisible(control.Window()));
        EXPECT_TRUE(device.Frame().locked);
        // Keeps the control alive past Close, so that its count can be read. A count of 1 is then
        // this reference alone: everyone else has let go of the control.
        const ComPtr<IUnknown> object = control.Control();
        ASSERT_OK(control.Close());
        EXPECT_FALSE(device.Frame().locked);
        EXPECT_EQ(ReferencesTo(object.get()), 1u);

        Bstr text;
        XmlDocument document;
        ASSERT_OK(device.As<IDtmDocumentation>()->GetDocumentation(FunctionCallDocument(id).get(), text.put()));
        EXPECT_OK(CreateXMLDocument(text, document));
        EXPECT_NE(text.view().find(parameter), std::wstring::npos);
    }
    EXPECT_OK(device.Close());
    EXPECT_EQ(device.Frame().Count(L"UserDialog"), 0u);
}

TEST(CommissioningPass, SucceedsInBothKindsOfFrame)
{
    for (const FdtVersion version : {FdtVersion::Fdt12, FdtVersion::Fdt121})
    {
        Device device({.version = version});
        std::wstring printed;
        EXPECT_OK(RunCommissioningPass(device, [&](TextView text) { printed += text; })) << printed;
        EXPECT_GT(device.Relay().Writes(), 0u);
    }
}

TEST(CommissioningPass, StopsAtTheStepInWhichTheRelayFails)
{
    using Transaction = SimulatedRelay::Transaction;
    const std::pair<const wchar_t*, void (*)(SimulatedRelay&)> cases[] = {
        {L"Connect", [](SimulatedRelay& relay) { relay.connectFault = Fault::CommunicationError; }},
        {L"Upload", [](SimulatedRelay& relay) { relay.FailTransaction(50, Fault::Abort); }},
        {L"Download",
         [](SimulatedRelay& relay) {
             // Only writes fail, so the pass gets through its reads and must stop at the first
             // step that writes, expected here to be Download.
             relay.onTransaction = [](const Transaction& each) { return each.write ? Fault::DpV1Error : Fault::None; };
         }},
    };
    for (const auto& [step, spoil] : cases)
    {
        Device device;
        spoil(device.Relay());
        std::wstring printed;
        EXPECT_TRUE(FAILED(RunCommissioningPass(device, [&](TextView text) { printed += text; }))) << step;
        const std::size_t failure = printed.find(L"FAILED");
        // The step's name opens the line that holds FAILED. On the first line rfind finds no line
        // break and gives npos, which adding 1 turns into 0, the start of the text.
        EXPECT_TRUE(printed.substr(printed.rfind(L'\n', failure) + 1).starts_with(step)) << printed;
    }
}

std::function<void()> g_onTimer;

void CALLBACK OnTimer(HWND, UINT, UINT_PTR timer, DWORD)
{
    // A timer goes on firing until it is killed. That comes first, since the commands sent below
    // may serve messages themselves, and a second tick would find g_onTimer empty and throw.
    KillTimer(nullptr, timer);
    std::exchange(g_onTimer, nullptr)();
}

// Runs the window until it closes, with these commands chosen as soon as it is there.
HRESULT RunWith(WorkbenchWindow& window, std::vector<int> commands)
{
    g_onTimer = [&] {
        for (const int command : commands)
            SendMessageW(window.Handle(), WM_COMMAND, command, 0);
    };
    SetTimer(nullptr, 0, 0, OnTimer);
    return window.Run();
}

// A transfer is cancelled. A compare cannot be, so the window closes after it.
TEST(WorkbenchWindow, ClosesInTheMiddleOfWorkOnTheBus)
{
    constexpr std::size_t Middle = 40;
    for (const int work : {ID_UPLOAD, ID_DOWNLOAD, ID_COMPARE})
    {
        SCOPED_TRACE(work);
        Device device;
        SimulatedRelay& relay = device.Relay();
        WorkbenchWindow window(device);
        std::size_t transactions = 0;
        relay.delay = 1;
        relay.onTransaction = [&](const SimulatedRelay::Transaction&) {
            if (++transactions == Middle)
            {
                SendMessageW(window.Handle(), WM_COMMAND, ID_DISCONNECT, 0);
                SendMessageW(window.Handle(), WM_CLOSE, 0, 0);
            }
            return Fault::None;
        };

        ASSERT_OK(RunWith(window, {ID_CONNECT, work}));
        // A cancelled transfer ends before the 80th transaction, twice the 40 at which the window
        // is told to close. A compare runs on to 80 or more, which shows that it was not cut
        // short.
        EXPECT_EQ(transactions < 2 * Middle, work != ID_COMPARE) << transactions;
        EXPECT_FALSE(relay.IsConnected());
        EXPECT_EQ(device.Frame().Count(L"OnPreparedToRelease"), 1u);
    }
}

} // namespace
