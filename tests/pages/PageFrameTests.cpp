// The registered page frame on the registered DTM, in real windows.

#include "activex/FrameResourceIds.h"
#include "interfaces/ActiveXMessages.h"
#include "interfaces/DtmStates.h"
#include "interfaces/Module.h"
#include "parameters/ParameterFlags.h"
#include "platform/ControlHost.h"
#include "tests/pages/SettledConnection.h"
#include "tests/platform/InPlaceReactivation.h"
#include "tests/support/Project.h"
#include "tests/support/RelayScript.h"
#include "tests/support/Testing.h"
#include "workbench/ControlSite.h"
#include "workbench/Device.h"
#include "workbench/FrameDocuments.h"

#include <commctrl.h>

#include <algorithm>

using namespace workbench;

namespace
{

constexpr LONG Offline = 5;
constexpr LONG Online = 6;
constexpr ULONG MotorType = 1062;
constexpr ULONG NominalCurrent = 1066;
constexpr ULONG LineFrequency = 1069; // the last row of the motor data

// Value controls of the header and the pages.
constexpr int DeviceField = 990;
constexpr int ScanCycleField = 4001;
constexpr int MotorTypeField = 4196;
constexpr int NominalCurrentField = 4202;
constexpr int LastUserField = 4808;

// Lists a window before its own children and siblings in z-order. TextsIn relies on this order for
// the texts it returns.
std::vector<HWND> Descendants(HWND window)
{
    std::vector<HWND> all;
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    {
        all.push_back(child);
        std::ranges::copy(Descendants(child), std::back_inserter(all));
    }
    return all;
}

// Returns as soon as the queue is empty and does not wait. Messages posted by a handler during the
// loop are dispatched too.
void Pump()
{
    for (MSG message; PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE);)
    {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

// Through a message loop that forwards nothing to the control.
void Press(WPARAM key, bool shift = false)
{
    // A key message carries no Shift state, so Shift goes into the thread's key table, where
    // GetKeyState finds it. It is cleared after pumping, or later keys would count as shifted.
    BYTE keys[256]{};
    keys[VK_SHIFT] = shift ? 0x80 : 0;
    SetKeyboardState(keys);
    // The focus is read at the moment of posting, so each call goes to wherever the previous key
    // moved it.
    PostMessageW(GetFocus(), WM_KEYDOWN, key, 1);
    Pump();
    keys[VK_SHIFT] = 0;
    SetKeyboardState(keys);
}

// One device lasts for the whole test, while the control may be opened and released several times
// on it. Recorded calls, questions and the answer carry over from one opening to the next, so
// tests with several rounds clear or set them themselves.
class PageFrame : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_OK(m_device->Open());
        // m_answer is read when the question comes, so a test can change it at any time before.
        // Each question is also kept, in order, for the test to compare.
        Frame().onQuestion = [this](const UserQuestion& question) {
            m_questions.push_back(question.text);
            return m_answer;
        };
    }

    void TearDown() override
    {
        // A test may leave an entry or a pending download behind. With the default answer, Cancel,
        // the control would refuse to be released here.
        m_answer = L"buttonNo";
        if (m_control)
        {
            EXPECT_OK(Release());
        }
        m_window.Destroy();
        EXPECT_OK(m_device->Close());
        m_device.reset();
        // Checked last, once control, window and device are gone, because an object still alive
        // would keep its DLL loaded. Messages are pumped meanwhile, as the last references may go
        // with posted work.
        EXPECT_TRUE(PumpUntil(BothDllsCanUnload));
    }

    // Replaces the window of an earlier opening, so a test can call Open in a loop and Find does
    // not meet controls of the previous round.
    void CreateTopWindow(RECT position = RectAt(0, 0, 800, 600))
    {
        m_window.Destroy();
        ASSERT_OK(m_window.Create(nullptr, {.style = WS_POPUP | WS_VISIBLE, .position = position}));
        SetForegroundWindow(m_window.Handle());
    }

    // Stops short of Init, for tests that expect Init itself to fail.
    void Embed()
    {
        CreateTopWindow();
        ASSERT_OK(CreateInstance(CLSID_TreePPFrame, m_control));
        ASSERT_OK(CreateFrameControlHost(m_window.Handle(), RectAt(0, 0, 800, 600), m_control.get(), m_host));
    }

    void Open(LONG function)
    {
        // A failed assertion in Embed returns from Embed alone. Without this check Init would go
        // on with a control that was not created.
        ASSERT_NO_FATAL_FAILURE(Embed());
        Init(function);
    }

    // In the container of Wine's ATL library, which the system has anyway.
    void OpenInAtl(LONG function)
    {
        const HMODULE library = LoadLibraryW(L"atl.dll");
        using CreateControl = HRESULT(WINAPI*)(LPCOLESTR, HWND, IStream*, IUnknown**, IUnknown**, REFIID, IUnknown*);
        const auto create =
            reinterpret_cast<CreateControl>(reinterpret_cast<void*>(GetProcAddress(library, "AtlAxCreateControlEx")));
        ASSERT_TRUE(create);

        CreateTopWindow();
        m_host = CreateWindowOfClass(L"STATIC", m_window.Handle(), {.position = RectAt(0, 0, 800, 600)});
        // The control comes back as IUnknown and is asked for its own interface below. IID_NULL
        // with no sink means that no events are connected.
        ComPtr<IUnknown> container, control;
        ASSERT_OK(
            create(L"QMR07_R20A.TreePPFrame", m_host, nullptr, container.put(), control.put(), IID_NULL, nullptr));
        m_control = control.As<IDtmActiveXControl>();
        Init(function);
    }

    void Init(LONG function)
    {
        ASSERT_OK(Ask(m_control.get(), &IDtmActiveXControl::Init, Bstr(L"view").get(),
                      FunctionCallDocument(function).get(), m_device->Dtm()));
        // Work that Init posted to itself is done before the test looks at the windows.
        Pump();
    }

    HRESULT Release()
    {
        // On refusal m_control stays set, so the test can go on using the control and TearDown
        // knows that it still has to release it.
        RETURN_IF_FAILED(Ask(m_control.get(), &IDtmActiveXControl::PrepareToRelease));
        m_control.reset();
        return S_OK;
    }

    // Searches all levels, since header, buttons and pages lie at different depths and GetDlgItem
    // looks at direct children alone. Hidden windows are found as well, and an id that is absent
    // gives null.
    HWND Find(int id) const
    {
        const auto all = Descendants(m_window.Handle());
        const auto found = std::ranges::find(all, id, GetDlgCtrlID);
        return found == all.end() ? nullptr : *found;
    }

    // Starts from the first child of the control, whose own text is left out, and lists the texts
    // of the windows inside it.
    Texts TextsIn(int id) const
    {
        Texts texts;
        for (const HWND window : Descendants(GetWindow(Find(id), GW_CHILD)))
            texts.push_back(WindowText(window));
        return texts;
    }

    // True if the whole item lies within its pane: the page container for ids from ScanCycleField
    // up, the top window for the rest. An item from 230 to 253 in a pane that ends at 243 shares
    // just 230 to 243 with it, so it does not count as seen. Other windows lying on top are not
    // considered.
    bool CanBeSeen(int id) const
    {
        RECT item, pane, common;
        GetWindowRect(Find(id), &item);
        GetWindowRect(id >= ScanCycleField ? Find(IDC_PAGE_CONTAINER) : m_window.Handle(), &pane);
        return IsWindowVisible(Find(id)) && IntersectRect(&common, &item, &pane) && EqualRect(&common, &item);
    }

    // Counts expanded lines from 0 at the root, folders included. Children of a collapsed folder
    // would not count, so the line constants hold for the tree as it is opened.
    void SelectTreeLine(int line)
    {
        const HWND tree = Find(IDC_PAGE_TREE);
        HTREEITEM item = TreeView_GetRoot(tree);
        while (line-- > 0)
            item = TreeView_GetNextVisible(tree, item);
        TreeView_SelectItem(tree, item);
        Pump();
    }

    // Setting the text notifies the parent as typing does, so the page takes it as an edit. It
    // works whichever page is shown, because Find reaches hidden ones too.
    void Enter(const wchar_t* current) { SetWindowTextW(Find(NominalCurrentField), current); }

    // Without dispatching what the button posts.
    void PressButton(int id) { SendMessageW(GetParent(Find(id)), WM_COMMAND, id, reinterpret_cast<LPARAM>(Find(id))); }

    void Click(int id)
    {
        PressButton(id);
        Pump();
    }

    // An id the device does not report gives 0, the value the map creates for it.
    USHORT StoredValue(ULONG id)
    {
        std::map<ULONG, USHORT> values;
        EXPECT_OK(m_device->GetValues(values));
        return values[id];
    }

    USHORT StoredCurrent() { return StoredValue(NominalCurrent); }

    // Describe puts the type before the text, as in "VT_BSTR QMR07 V2.0X", so a comparison covers
    // both.
    std::wstring StoredDeviceName()
    {
        Variant name;
        EXPECT_OK(m_device->As<IxtFdtParameterHandler4>()->GetParameterValue(Variant(ParameterId::Device), name.put()));
        return Describe(name);
    }

    // The buffer starts empty and stays so if nothing is selected. Names are cut after 99
    // characters.
    std::wstring SelectedPageItem() const
    {
        wchar_t text[100] = L"";
        TVITEMW item{};
        item.mask = TVIF_TEXT;
        item.hItem = TreeView_GetSelection(Find(IDC_PAGE_TREE));
        item.pszText = text;
        item.cchTextMax = std::size(text);
        TreeView_GetItem(Find(IDC_PAGE_TREE), &item);
        return text;
    }

    // "(" and ")" for the ends of a transaction, "e" for an entry.
    std::wstring AuditTrail()
    {
        // Calls of other methods are passed over. A trail of "()(e)" thus means two transactions
        // one after the other, the first without an entry and the second with one.
        const std::map<std::wstring, wchar_t> marks{
            {L"OnStartTransaction", L'('}, {L"OnAuditTrailEvent", L'e'}, {L"OnEndTransaction", L')'}};
        std::wstring trail;
        for (const FrameCall& call : Frame().calls)
            if (marks.contains(call.method))
                trail += marks.at(call.method);
        return trail;
    }

    FrameContainer& Frame() { return m_device->Frame(); }
    // Counts since the test last cleared the recorded calls.
    std::size_t CloseRequests() { return Frame().Count(L"CloseActiveXControlRequest"); }

    // Lines as SelectTreeLine counts them, from 0 at the root.
    static constexpr int MotorDataLine = 4;
    static constexpr int UserParametersLine = 24;

    // Optional, so that TearDown can destroy the device before it checks whether the DLLs can
    // unload.
    std::optional<Device> m_device{std::in_place};
    CWindow m_window;
    HWND m_host = nullptr;
    ComPtr<IDtmActiveXControl> m_control;
    Texts m_questions;
    // Cancel by default, so a question the test did not reckon with makes Release fail instead of
    // passing unnoticed.
    std::wstring m_answer = L"buttonCancel";
};

TEST_F(PageFrame, OpensOfflineWithEverythingInSight)
{
    Open(Offline);
    for (int id : {IDOK, IDCANCEL, IDC_PPFRAME_APPLY, IDC_PPFRAME_HEADER, IDC_PPFRAME_STATUS, ScanCycleField})
        EXPECT_TRUE(CanBeSeen(id)) << id;
    EXPECT_FALSE(IsWindowEnabled(Find(IDC_PPFRAME_APPLY)));
    EXPECT_EQ(TreeView_GetCount(Find(IDC_PAGE_TREE)), 26u);
    EXPECT_EQ(TextsIn(IDC_PPFRAME_HEADER), (Texts{L"Device", L"QMR07 V2.0X", L"DeviceType", L"0"}));
    EXPECT_TRUE(CanBeSeen(DeviceField));
    EXPECT_EQ(TextsIn(IDC_PPFRAME_STATUS), (Texts{L" Disconnected", L" Offline data", L" Data set: default values"}));
    // A second Init is refused, and the steps below show that the control works on after it.
    EXPECT_RESULT(E_FAIL, Ask(m_control.get(), &IDtmActiveXControl::Init, Bstr(L"again").get(),
                              FunctionCallDocument(Offline).get(), m_device->Dtm()));

    SelectTreeLine(MotorDataLine);
    EXPECT_TRUE(CanBeSeen(NominalCurrentField));
    EXPECT_FALSE(CanBeSeen(ScanCycleField));
    SelectTreeLine(0);
    EXPECT_TRUE(CanBeSeen(ScanCycleField));
    const HWND tree = Find(IDC_PAGE_TREE);
    EXPECT_FALSE(TreeView_GetChild(tree, TreeView_GetSelection(tree))) << "the folder passes the selection on";

    // The host shrinks from 800 by 600 to 500 by 400 and the frame has to follow. The status line,
    // for example, keeps its height of 24, spans the full width and so starts at 400 - 24 = 376.
    PlaceWindow(m_host, RectAt(0, 0, 500, 400));
    const std::pair<int, RECT> layout[] = {{IDOK, RectAt(79, 336, 75, 23)},
                                           {IDHELP, RectAt(352, 336, 75, 23)},
                                           {IDC_PPFRAME_STATUS, RectAt(0, 376, 500, 24)},
                                           {IDC_PAGE_TREE, RectAt(0, 0, 200, 243)}};
    for (const auto& [id, expected] : layout)
    {
        const RECT actual = WindowPosition(Find(id));
        EXPECT_TRUE(EqualRect(&actual, &expected)) << id;
    }
}

TEST_F(PageFrame, OnlineShowsTheRelayAndWritesToIt)
{
    // Set before connecting, so that it is what the first reading finds. The register holds
    // tenths: 1234 appears as 123.4, and 12.5 entered below is written as 125.
    m_device->Relay().registers[1000] = 1234;
    ASSERT_OK(ConnectAndSettle(*m_device));
    Open(Online);
    EXPECT_TRUE(PumpUntil([&] { return WindowText(Find(ScanCycleField)) == L"123.4"; }));
    EXPECT_EQ(TextsIn(IDC_PPFRAME_STATUS).at(0), L" Connected");
    EXPECT_EQ(TextsIn(IDC_PPFRAME_STATUS).at(1), L" Online data");

    SelectTreeLine(MotorDataLine);
    // The page is read from the relay, so the field may still be empty when the page appears. The
    // entry is made once the value is there.
    EXPECT_TRUE(PumpUntil([&] { return !WindowText(Find(NominalCurrentField)).empty(); }));
    Enter(L"12.5");
    Click(IDC_PPFRAME_APPLY);
    EXPECT_EQ(m_device->Relay().registers[NominalCurrent], 125);
}

TEST_F(PageFrame, TheUserCanChooseAndEditPagesWhileTheyAreRead)
{
    constexpr ULONG NetworkStatus = 1129; // the last row of the first page
    RelayScript script(m_device->Relay());
    ASSERT_OK(ConnectAndSettle(*m_device));
    // Both steps are registered before Open, because the pages are read while Init runs. Each is
    // tied to the last row of a page: the first moves to the motor data, the second makes an entry
    // there and moves on.
    script.While(ReadOf(NetworkStatus), [&] { SelectTreeLine(MotorDataLine); });
    script.While(ReadOf(LineFrequency), [&] {
        Enter(L"12.5");
        SelectTreeLine(UserParametersLine);
    });
    Open(Online);
    // The choice made during the reading has to survive the end of Init, which must not return to
    // the first page.
    EXPECT_TRUE(IsWindowVisible(Find(LastUserField)));
    EXPECT_FALSE(IsWindowVisible(Find(NominalCurrentField)));

    // But not while they are written.
    SendMessageW(Find(MotorTypeField), WM_KEYDOWN, VK_DOWN, 0);
    // Typed into the current field while another row of the same page is being written. Had the
    // character been accepted, the entry of 12.5 would have changed and the register below would
    // not hold 125.
    script.While(WriteOf(MotorType, 1), [&] {
        PostMessageW(Find(NominalCurrentField), WM_CHAR, L'1', 1);
        Pump();
    });
    Click(IDC_PPFRAME_APPLY);
    EXPECT_EQ(m_device->Relay().registers[NominalCurrent], 125);
}

TEST_F(PageFrame, ClosingItWhileThePagesAreReadEndsTheReadingAndLeavesNothingOpen)
{
    RelayScript script(m_device->Relay());
    ASSERT_OK(ConnectAndSettle(*m_device));
    // Releases the control from within its own Init, at the moment the nominal current is read.
    script.While(ReadOf(NominalCurrent), [&] { EXPECT_OK(Release()); });
    Embed();
    // Init is still running when the control is released, so it has to come back with an error
    // instead of finishing the page.
    EXPECT_RESULT(E_FAIL, Ask(m_control.get(), &IDtmActiveXControl::Init, Bstr(L"view").get(),
                              FunctionCallDocument(Online).get(), m_device->Dtm()));
    // The line frequency is the last row of the motor data, after the nominal current. No request
    // for it in the log shows that the reading stopped.
    EXPECT_EQ(std::ranges::count(m_device->Relay().log, ReadOf(LineFrequency)), 0);
}

TEST_F(PageFrame, ApplyAndOkCommitInsideAnAuditTransaction)
{
    Open(Offline);
    // Both rounds use the same control, Apply first, because OK asks for it to be closed. The raw
    // values are tenths, so 7.5 is stored as 75.
    for (const auto& [button, text, raw] : {std::tuple{IDC_PPFRAME_APPLY, L"12.5", 125}, {IDOK, L"7.5", 75}})
    {
        Enter(text);
        EXPECT_TRUE(IsWindowEnabled(Find(IDC_PPFRAME_APPLY)));
        // Cleared after the entry and before the click, so trail and close requests belong to this
        // round alone.
        Frame().calls.clear();
        Click(button);
        EXPECT_EQ(AuditTrail(), L"()(e)");
        EXPECT_EQ(StoredCurrent(), raw);
        EXPECT_EQ(CloseRequests(), button == IDOK ? 1u : 0u);
        EXPECT_FALSE(IsWindowEnabled(Find(IDC_PPFRAME_APPLY)));
    }
    EXPECT_OK(Release());
    EXPECT_EQ(m_questions, Texts{});
    // The report of the closing may come after Release has returned, so it is pumped for.
    EXPECT_TRUE(PumpUntil([&] { return Frame().Count(L"OnApplicationClosed") == 1; }));
}

TEST_F(PageFrame, CancelAsksAboutEdits)
{
    const USHORT before = StoredCurrent();
    // Each row holds the answer, the close requests expected and the value stored afterwards. Yes
    // comes last because it stores 125, and the rows before it compare with the original value.
    for (const auto& [answer, closes, stored] :
         {std::tuple{L"buttonCancel", 0u, before}, {L"buttonNo", 1u, before}, {L"buttonYes", 1u, 125}})
    {
        Open(Offline);
        Frame().calls.clear();
        m_questions.clear();
        m_answer = answer;
        Enter(L"12.5");
        Click(IDCANCEL);
        EXPECT_EQ(CloseRequests(), closes);
        EXPECT_EQ(StoredCurrent(), stored);
        // Cancel leaves the control open with its entry, and No lets the release below drop it.
        m_answer = L"buttonNo";
        ASSERT_OK(Release());
        // One question when Cancel went through. After the answer Cancel the entry is still there,
        // so Release asks again, which makes two.
        EXPECT_EQ(m_questions, Texts(closes ? 1 : 2, L"Apply changes?"));
    }
}

TEST_F(PageFrame, StaysOpenAndWorkingWhenClosingFails)
{
    Open(Offline);
    Enter(L"no number");
    Click(IDOK);
    EXPECT_EQ(CloseRequests(), 0u);
    EXPECT_TRUE(CanBeSeen(NominalCurrentField));
    // The first page was on show when OK was pressed. The frame has to turn to the page with the
    // bad entry and put the focus on it.
    EXPECT_EQ(GetFocus(), Find(NominalCurrentField));

    // Cancel stops the release by itself. Yes tries to apply the entry, which is still no number,
    // so that fails as well. Each attempt asks once, hence two questions.
    for (const wchar_t* answer : {L"buttonCancel", L"buttonYes"})
    {
        m_answer = answer;
        ASSERT_RESULT(E_FAIL, Release());
    }
    EXPECT_EQ(m_questions.size(), 2u);

    // It still hears the DTM.
    m_control.As<IxtFdtActiveX4>()->OnActiveXMessage(Variant(9993), Variant(false));
    EXPECT_EQ(TextsIn(IDC_PPFRAME_STATUS).at(1), L" Offline data, read-only");

    // And goes on when the frame application refuses to close it.
    Frame().onCloseControl = [](TextView) { return false; };
    // Takes back the read-only state set above, so that the pages can be edited again.
    m_control.As<IxtFdtActiveX4>()->OnActiveXMessage(Variant(9993), Variant(true));
    // OK writes 12.5 and then asks for the close, which is refused. The next entry must light up
    // Apply again, which shows that the pages still react.
    Enter(L"12.5");
    Click(IDOK);
    Enter(L"7.5");
    EXPECT_TRUE(IsWindowEnabled(Find(IDC_PPFRAME_APPLY)));
    // The answer is still Yes from the loop above, so the release stores the last entry: 7.5 as
    // 75.
    EXPECT_OK(Release());
    EXPECT_EQ(StoredCurrent(), 75);
}

TEST_F(PageFrame, OffersADownloadAfterItsOwnRowWasWritten)
{
    // The question is about storing to the device, so the device is connected although the frame
    // is opened offline.
    ASSERT_OK(ConnectAndSettle(*m_device));
    Open(Offline);
    SetWindowTextW(Find(DeviceField), L"QMR07");
    Click(IDOK);
    // The default answer Cancel also cancels the release, so the control is kept until TearDown
    // answers No.
    EXPECT_RESULT(E_FAIL, Release());
    EXPECT_EQ(m_questions, Texts{L"Parameter changed in the DTM, do you want to store the changes to the device?"});
}

TEST_F(PageFrame, AnEntryInItsOwnRowThatIsNotWrittenKeepsItOpenAndIsNotOfferedForDownload)
{
    const auto events = m_device->As<IFdtEvents>();
    const auto parameters = m_device->As<IxtFdtParameterInfo>();
    const Bstr somebody(L"somebody");

    // Set after the entry was checked, so that only the write finds it too long.
    const auto limitLength = [&](const wchar_t* length) {
        // "QMR07" has 5 characters and is too long for a limit of 3. A limit of 11 lets it through
        // again, and just fits the stored "QMR07 V2.0X".
        EXPECT_OK(parameters->SetParameterAttribute(Variant(ParameterId::Device), Variant(ParInfoAttribute::Maximum),
                                                    Variant(length)));
    };
    // Each case brings a way to make the write fail and a way to undo it, so that the second round
    // starts from the same state as the first.
    const struct
    {
        const char* cause;
        std::function<void()> refuse, allow;
    } cases[] = {
        {"the data-set lock is lost", [&] { EXPECT_OK(events->OnLockDataSet(m_device->SystemTag(), somebody.get())); },
         [&] { EXPECT_TRUE(Grants(events, &IFdtEvents::OnUnlockDataSet, m_device->SystemTag(), somebody.get())); }},
        {"the DTM refuses the value", [&] { limitLength(L"3"); }, [&] { limitLength(L"11"); }},
    };

    ASSERT_OK(ConnectAndSettle(*m_device));
    for (const auto& [cause, refuse, allow] : cases)
    {
        SCOPED_TRACE(cause);
        Open(Offline);
        Frame().calls.clear();
        m_questions.clear();
        // Entered before refuse runs, so the entry itself is accepted and only the write behind OK
        // meets the obstacle.
        SetWindowTextW(Find(DeviceField), L"QMR07");
        refuse();
        Click(IDOK);
        EXPECT_EQ(CloseRequests(), 0u);
        // The entry counts as unsaved: Apply stays enabled, the field keeps the new name and the
        // DTM keeps the old one.
        EXPECT_TRUE(IsWindowEnabled(Find(IDC_PPFRAME_APPLY)));
        EXPECT_EQ(WindowText(Find(DeviceField)), L"QMR07");
        EXPECT_EQ(StoredDeviceName(), L"VT_BSTR QMR07 V2.0X");

        // A question about a download would be answered with Cancel, and keep the control.
        EXPECT_OK(Release());
        EXPECT_EQ(m_questions, Texts{});
        // After the release, so that the obstacle lasts for as long as the control is open.
        allow();
    }
}

// The DTM's own parameters are never downloaded, so their mark of a change in the DTM stays once one was written.
TEST_F(PageFrame, AnOnlineFrameWhoseOwnRowsTheUserLeftAloneClosesWithoutAQuestion)
{
    const auto events = m_device->As<IFdtEvents>();
    const Bstr somebody(L"somebody");
    ASSERT_OK(ConnectAndSettle(*m_device));
    Open(Offline);
    // Leaves the mark behind: the name is written to the DTM and the offer to download it is
    // declined with No, which lets the control go.
    SetWindowTextW(Find(DeviceField), L"QMR07");
    Click(IDOK);
    m_answer = L"buttonNo";
    Release();

    // The held lock is tried first, as the other round gives it to somebody else and it is
    // returned only after the loop.
    for (const bool lockLost : {false, true})
    {
        SCOPED_TRACE(lockLost ? "with the data-set lock lost" : "with the lock held");
        if (lockLost)
        {
            ASSERT_OK(events->OnLockDataSet(m_device->SystemTag(), somebody.get()));
        }
        Open(Online);
        Frame().calls.clear();
        m_questions.clear();
        Click(IDOK);
        EXPECT_EQ(CloseRequests(), 1u);
        EXPECT_OK(Release());
        EXPECT_EQ(m_questions, Texts{});
    }
    EXPECT_TRUE(Grants(events, &IFdtEvents::OnUnlockDataSet, m_device->SystemTag(), somebody.get()));
}

TEST_F(PageFrame, AnUploadOrDownloadThatSucceededReplacesTheEntriesAndOneThatFailedLeavesThem)
{
    // The first parameter a download can write, which makes it the request to fail in the download
    // case.
    const DeviceParameter& firstWritable = *std::ranges::find(DeviceParameterTable, true, &DeviceParameter::writable);
    // Uploads are tried on an offline frame and downloads on an online one, each once with success
    // and once with a fault.
    const struct
    {
        Transfer transfer;
        LONG function;
        bool fails;
    } cases[] = {
        {Transfer::Upload, Offline, false},
        {Transfer::Upload, Offline, true},
        {Transfer::Download, Online, false},
        {Transfer::Download, Online, true},
    };
    RelayScript script(m_device->Relay());
    ASSERT_OK(ConnectAndSettle(*m_device));
    for (const auto& [transfer, function, fails] : cases)
    {
        SCOPED_TRACE(std::string(transfer == Transfer::Upload ? "upload" : "download") + (fails ? " that fails" : ""));
        Open(function);
        SelectTreeLine(MotorDataLine);
        // The entry is made only after the field has its value, so a reading still under way
        // cannot be mistaken for the effect of the transfer.
        EXPECT_TRUE(PumpUntil([&] { return !WindowText(Find(NominalCurrentField)).empty(); }));
        Enter(L"12.5");
        ASSERT_TRUE(IsWindowEnabled(Find(IDC_PPFRAME_APPLY)));
        if (fails)
        {
            // The script matches whole requests. A write includes its value, so the one to fail is
            // built from the value now stored; a read needs the id alone.
            const std::wstring request = transfer == Transfer::Upload
                                             ? ReadOf(DeviceParameterTable[0].id)
                                             : WriteOf(firstWritable.id, StoredValue(firstWritable.id));
            script.Fail(request, Fault::DpV1Error);
        }

        EXPECT_RESULT(fails ? E_FAIL : S_OK, m_device->Run(transfer));
        Pump();
        // Success puts the DTM's values back into the field and disables Apply. A failure leaves
        // 12.5 standing and Apply enabled, so both checks compare with fails.
        EXPECT_EQ(IsWindowEnabled(Find(IDC_PPFRAME_APPLY)), fails);
        EXPECT_EQ(WindowText(Find(NominalCurrentField)) == L"12.5", fails);

        // Only a page that still holds the entry asks about it.
        m_questions.clear();
        m_answer = L"buttonNo";
        // No drops an entry that is left, so the next round does not begin with it stored.
        ASSERT_OK(Release());
        EXPECT_EQ(m_questions, fails ? Texts{L"Apply changes?"} : Texts{});
    }
}

TEST_F(PageFrame, WorksByKeyboardAlone)
{
    Open(Offline);
    const auto focus = [] { return GetDlgCtrlID(GetFocus()); };
    // The focus starts on OK, and Tab goes on through Cancel to the tree.
    EXPECT_EQ(focus(), IDOK);
    Press(VK_TAB);
    EXPECT_EQ(focus(), IDCANCEL);
    Press(VK_TAB);
    ASSERT_EQ(focus(), IDC_PAGE_TREE);

    // Down past a folder, and up past it again.
    for (const WPARAM key : {VK_DOWN, VK_DOWN, VK_UP, VK_UP})
        Press(key);
    EXPECT_TRUE(CanBeSeen(ScanCycleField));
    for (int line = 1; line < MotorDataLine; ++line)
        Press(VK_DOWN);
    Press(VK_TAB);
    ASSERT_EQ(focus(), MotorTypeField);

    // With the list open, Return has to close the list. If it reached the default button instead,
    // OK would ask for the close.
    SendMessageW(GetFocus(), CB_SHOWDROPDOWN, TRUE, 0);
    Press(VK_RETURN);
    EXPECT_EQ(CloseRequests(), 0u);

    Press(VK_TAB);
    Press(VK_TAB);
    ASSERT_EQ(focus(), NominalCurrentField);
    // Selects the whole text so that the digit replaces it. The field then reads 9, which is
    // stored as 90.
    SendMessageW(GetFocus(), EM_SETSEL, 0, -1);
    Press('9');
    // Limited to 10 steps, so that a broken tab order fails at the assertion below instead of
    // looping for ever.
    for (int step = 0; step < 10 && focus() != IDC_PPFRAME_APPLY; ++step)
        Press(VK_TAB);
    ASSERT_EQ(focus(), IDC_PPFRAME_APPLY);
    // Return must press the focused Apply and not the default OK: the value is stored and no close
    // is asked for.
    Press(VK_RETURN);
    EXPECT_EQ(StoredCurrent(), 90);
    EXPECT_EQ(CloseRequests(), 0u);
    // Applying disables the button that had the focus, so the focus has to be on a window that can
    // still be seen.
    EXPECT_TRUE(IsWindowVisible(GetFocus()));
}

TEST_F(PageFrame, TheLongestPageScrollsToItsEnd)
{
    Open(Offline);
    SelectTreeLine(UserParametersLine);
    EXPECT_FALSE(CanBeSeen(LastUserField));

    // The pane that scrolls is two levels above the page container.
    const HWND pane = GetParent(GetParent(Find(IDC_PAGE_CONTAINER)));
    // The inner search finds the first scroll bar of the pane and the outer one goes on from there
    // to the second, the one that WM_VSCROLL has to name.
    const HWND bar = FindWindowExW(pane, FindWindowExW(pane, nullptr, L"SCROLLBAR", nullptr), L"SCROLLBAR", nullptr);
    for (const int request : {SB_PAGEDOWN, SB_PAGEUP})
    {
        // 20 steps are meant to pass the end in either direction; the surplus ones must leave the
        // page where it stopped.
        for (int step = 0; step < 20; ++step)
            SendMessageW(pane, WM_VSCROLL, request, reinterpret_cast<LPARAM>(bar));
        EXPECT_EQ(CanBeSeen(LastUserField), request == SB_PAGEDOWN);
    }

    // The loop ended at the top, with the last field out of sight. Moving the focus backwards onto
    // it must scroll it into view by itself.
    Press(VK_TAB, true);
    EXPECT_EQ(GetFocus(), Find(LastUserField));
    EXPECT_TRUE(CanBeSeen(LastUserField));
    // The page chosen next has to show its first row, although the one before it was scrolled
    // down.
    SelectTreeLine(MotorDataLine);
    EXPECT_TRUE(CanBeSeen(MotorTypeField));
}

TEST_F(PageFrame, WorksInTheSystemsOwnContainer)
{
    OpenInAtl(Offline);
    EXPECT_TRUE(CanBeSeen(ScanCycleField));
    EXPECT_TRUE(CanBeSeen(IDC_PPFRAME_STATUS));
    // The motor data page is not on show here; the entry must count all the same.
    Enter(L"12.5");
    Click(IDOK);
    EXPECT_EQ(StoredCurrent(), 125);
}

TEST_F(PageFrame, ComesBackAsItWasWhenItsContainerTakesItsWindowAway)
{
    // The second round uses other values, so it cannot pass on what the first one stored.
    for (const auto& [inAtl, current, raw, device] :
         {std::tuple{false, L"12.5", 125, L"pump 4"}, {true, L"7.5", 75, L"pump 5"}})
    {
        inAtl ? OpenInAtl(Offline) : Open(Offline);
        SelectTreeLine(MotorDataLine);
        Enter(current);
        SetWindowTextW(Find(DeviceField), device);
        // Reports a data state after opening, so the status line to be restored has received more
        // than its initial texts.
        m_control.As<IxtFdtActiveX4>()->OnActiveXMessage(Variant(AXMSG_DATA_COUNTER),
                                                         Variant(static_cast<USHORT>(DataSetState::ValidModified)));
        const std::wstring page = SelectedPageItem();
        const Texts header = TextsIn(IDC_PPFRAME_HEADER), status = TextsIn(IDC_PPFRAME_STATUS);
        // Counted to catch windows that are left over or missing after the new ones are made.
        const std::size_t windows = Descendants(m_window.Handle()).size();

        // Takes the control's window away and activates it again. What is compared below must come
        // from what the control kept.
        ReactivateInPlace(m_control.get());
        Pump();
        EXPECT_EQ(TreeView_GetCount(Find(IDC_PAGE_TREE)), 26u);
        EXPECT_EQ(SelectedPageItem(), page);
        EXPECT_TRUE(CanBeSeen(NominalCurrentField));
        EXPECT_EQ(WindowText(Find(NominalCurrentField)), current);
        EXPECT_TRUE(IsWindowEnabled(Find(IDC_PPFRAME_APPLY)));
        EXPECT_EQ(TextsIn(IDC_PPFRAME_HEADER), header);
        EXPECT_EQ(TextsIn(IDC_PPFRAME_STATUS), status);
        EXPECT_EQ(Descendants(m_window.Handle()).size(), windows);

        // Both entries are still changed ones, which Apply writes.
        Click(IDC_PPFRAME_APPLY);
        EXPECT_EQ(StoredCurrent(), raw);
        EXPECT_EQ(StoredDeviceName(), std::wstring(L"VT_BSTR ") + device);
        EXPECT_OK(Release());
    }
    EXPECT_EQ(m_questions, Texts{});
}

TEST_F(PageFrame, ComesBackOnlineWithItsListsAndTheChoiceNotYetAppliedAfterTheRelayIsReleased)
{
    ASSERT_OK(ConnectAndSettle(*m_device));
    Open(Online);
    SelectTreeLine(MotorDataLine);
    // Waits for the reading, since the relay is gone later and cannot supply the value or the
    // lists any more.
    ASSERT_TRUE(PumpUntil([&] { return !WindowText(Find(NominalCurrentField)).empty(); }));
    // Chooses the next motor type without applying it, so neither the DTM nor the relay knows of
    // it.
    SendMessageW(Find(MotorTypeField), WM_KEYDOWN, VK_DOWN, 0);
    ASSERT_EQ(WindowText(Find(MotorTypeField)), L"Single-Phase");
    // From here the relay cannot be asked, so the two list entries and the choice have to come
    // from the control itself.
    ASSERT_OK(m_device->Disconnect());

    ReactivateInPlace(m_control.get());
    Pump();
    EXPECT_EQ(SendMessageW(Find(MotorTypeField), CB_GETCOUNT, 0, 0), 2);
    EXPECT_EQ(WindowText(Find(MotorTypeField)), L"Single-Phase");
    EXPECT_TRUE(IsWindowEnabled(Find(IDC_PPFRAME_APPLY)));
}

// Between OK or Cancel and the moment the close is asked for, the container may take the window away, give a new one
// or release the control. Steps: E enter a device name, O OK, C Cancel, D deactivate in place, A activate again,
// P prepare to release, R prepare to release, which the user cancels when asked about a download.
struct CloseSteps
{
    std::string_view steps;
    // Close requests the frame application must have received once all steps are done and the
    // queue is empty.
    std::size_t requests;
};

// GoogleTest prints a failing parameter through this, so the report names the steps instead of raw
// bytes.
void PrintTo(const CloseSteps& close, std::ostream* out)
{
    *out << close.steps;
}

// Each order on its own: a frame is opened for every one.
class AskingToClose : public PageFrame, public ::testing::WithParamInterface<CloseSteps>
{
};

// The buttons are pressed with PressButton, which does not pump. The close they post can therefore
// still be waiting when the next step changes the window or releases the control.
TEST_P(AskingToClose, AsksOnceWhateverHappensToItsWindowBeforeItAsks)
{
    const auto& [steps, requests] = GetParam();
    // Needed for the step R, whose question about a download comes up with a connected device.
    ASSERT_OK(ConnectAndSettle(*m_device));
    Open(Offline);
    Frame().calls.clear();
    const auto inPlace = m_control.As<IOleInPlaceObject>();
    for (const char step : steps)
    {
        switch (step)
        {
        case 'E':
            SetWindowTextW(Find(DeviceField), L"QMR07");
            break;
        case 'O':
            PressButton(IDOK);
            break;
        case 'C':
            PressButton(IDCANCEL);
            break;
        case 'D':
            ASSERT_OK(inPlace->InPlaceDeactivate());
            break;
        case 'A':
            ASSERT_NO_FATAL_FAILURE(ReactivateInPlace(m_control.get()));
            break;
        case 'P':
            ASSERT_OK(Release());
            break;
        case 'R':
            m_answer = L"buttonCancel";
            // Counts on an E and an O before it: without a name written there is no question to
            // cancel, and Release would succeed.
            ASSERT_RESULT(E_FAIL, Release());
            break;
        }
    }
    // Dispatches what the buttons posted and is still waiting, after all steps have been taken.
    Pump();
    EXPECT_EQ(CloseRequests(), requests);
    m_answer = L"buttonNo";
    // Only the step P has released the control already; the other orders leave it here.
    if (m_control)
    {
        EXPECT_OK(Release());
    }
}

// In ODA the window goes and a new one comes before the request is made, which still arrives once.
// OO and ODAODA press OK twice and must not ask twice. In ODP and OP the control is released
// first, so nothing is left to ask; in EOR and EODRA the user cancels the release, which ends the
// closing as well. The steps also name the tests, so each order must be unique and made of
// letters.
INSTANTIATE_TEST_SUITE_P(PageFrame, AskingToClose,
                         ::testing::Values(CloseSteps{"ODA", 1}, CloseSteps{"CDA", 1}, CloseSteps{"OO", 1},
                                           CloseSteps{"ODAODA", 1}, CloseSteps{"ODP", 0}, CloseSteps{"OP", 0},
                                           CloseSteps{"EOR", 0}, CloseSteps{"EODRA", 0}),
                         [](const auto& close) { return std::string(close.param.steps); });

TEST_F(PageFrame, WorksOnWhenTheCloseItAskedForInANewWindowIsRefused)
{
    for (const auto& [refusedWithoutWindow, current, raw] : {std::tuple{false, L"12.5", 125}, {true, L"7.5", 75}})
    {
        SCOPED_TRACE(refusedWithoutWindow ? "the window taken away while refusing" : "refused in the new window");
        Open(Offline);
        Frame().calls.clear();
        // Refuses the first request and grants later ones: exchange returns true once and leaves
        // false. In the second round the first call also takes the control's window away before it
        // refuses. The lambda is mutable because refuse is its own copy.
        Frame().onCloseControl = [this, withoutWindow = refusedWithoutWindow, refuse = true](TextView) mutable {
            if (withoutWindow && refuse)
                m_control.As<IOleInPlaceObject>()->InPlaceDeactivate();
            return !std::exchange(refuse, false);
        };
        PressButton(IDOK);
        // Comes between the button and the pump, so the close is asked for from the new window.
        ReactivateInPlace(m_control.get());
        Pump();
        EXPECT_EQ(CloseRequests(), 1u);
        if (refusedWithoutWindow)
        {
            // The callback took the window away during the refusal, so the control needs another
            // one before its pages can be used.
            ReactivateInPlace(m_control.get());
        }

        SelectTreeLine(MotorDataLine);
        Enter(current);
        Click(IDC_PPFRAME_APPLY);
        EXPECT_EQ(StoredCurrent(), raw) << "the pages are the frame's again";
        Click(IDOK);
        // The second request, this time granted: the earlier refusal must not stop the frame from
        // asking again.
        EXPECT_EQ(CloseRequests(), 2u);
        Frame().onCloseControl = nullptr;
        EXPECT_OK(Release());
    }
}

// A container that gives the control the size it asks for, and changes nothing afterwards.
class SizingSite : public IOleClientSite, public IOleInPlaceSite
{
public:
    using Interfaces = InterfaceList<IOleClientSite, IOleInPlaceSite, Via<IOleWindow, IOleInPlaceSite>>;

    // The size asked for becomes a rectangle at the origin of the window, which is handed out
    // unchanged in GetWindowContext.
    SizingSite(HWND window, SIZE size) : m_window(window), m_position(RectAt(0, 0, size.cx, size.cy)) {}

    STDMETHODIMP SaveObject() override { return E_NOTIMPL; }
    STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker**) override { return E_NOTIMPL; }
    STDMETHODIMP GetContainer(IOleContainer**) override { return E_NOINTERFACE; }
    STDMETHODIMP ShowObject() override { return S_OK; }
    STDMETHODIMP OnShowWindow(BOOL) override { return S_OK; }
    STDMETHODIMP RequestNewObjectLayout() override { return E_NOTIMPL; }

    STDMETHODIMP GetWindow(HWND* window) override
    {
        *window = m_window;
        return S_OK;
    }
    STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP CanInPlaceActivate() override { return S_OK; }
    STDMETHODIMP OnInPlaceActivate() override { return S_OK; }
    STDMETHODIMP OnUIActivate() override { return S_OK; }
    // Position and clip are the same rectangle, so the control is shown in full. There is no frame
    // or document window to negotiate with, hence the nulls.
    STDMETHODIMP GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document, RECT* position, RECT* clip,
                                  OLEINPLACEFRAMEINFO*) override
    {
        *frame = nullptr;
        *document = nullptr;
        *position = *clip = m_position;
        return S_OK;
    }
    STDMETHODIMP Scroll(SIZE) override { return E_NOTIMPL; }
    STDMETHODIMP OnUIDeactivate(BOOL) override { return S_OK; }
    STDMETHODIMP OnInPlaceDeactivate() override { return S_OK; }
    STDMETHODIMP DiscardUndoState() override { return E_NOTIMPL; }
    STDMETHODIMP DeactivateAndUndo() override { return E_NOTIMPL; }
    // Accepts the wish without calling SetObjectRects, so the control gets no other size than the
    // one it was activated with.
    STDMETHODIMP OnPosRectChange(const RECT*) override { return S_OK; }

private:
    HWND m_window;
    RECT m_position;
};

TEST_F(PageFrame, AsksForTheSizeAtWhichItLaysItselfOutAndThatFitsTheScreen)
{
    // The work area leaves out the taskbar, so a control that fits into it can be seen whole.
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(nullptr, MONITOR_DEFAULTTOPRIMARY), &monitor);
    const SIZE screen = SizeOf(monitor.rcWork);

    ASSERT_OK(CreateInstance(CLSID_TreePPFrame, m_control));
    const auto object = m_control.As<IOleObject>();
    SIZEL extent{};
    // Asked before there is a site or a window, as a container does when it plans its layout.
    // Extents are in hundredths of a millimetre and are converted to pixels for comparison.
    ASSERT_OK(object->GetExtent(DVASPECT_CONTENT, &extent));
    const SIZE asked = HiMetricToPixels(extent);
    EXPECT_LE(asked.cx, screen.cx);
    EXPECT_LE(asked.cy, screen.cy);

    // As large as the work area, so that the top window does not cut off a control of the size
    // asked for.
    CreateTopWindow(monitor.rcWork);
    const auto site = MakeObject<SizingSite>(m_window.Handle(), asked);
    // The site has to be known before the verb, which activates the control through it.
    ASSERT_OK(object->SetClientSite(site.get()));
    RECT position = RectAt(0, 0, asked.cx, asked.cy);
    ASSERT_OK(object->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, site.get(), 0, m_window.Handle(), &position));
    Init(Offline);

    HWND frame = nullptr;
    ASSERT_OK(m_control.As<IOleWindow>()->GetWindow(&frame));
    const SIZE laidOut = WindowSize(frame);
    // Compared as pairs, since SIZE has no equality of its own. Init must not have made the frame
    // grow or shrink.
    EXPECT_EQ(std::pair(laidOut.cx, laidOut.cy), std::pair(asked.cx, asked.cy));
    // Asked again after layout, the extent must be the one the container already granted.
    ASSERT_OK(object->GetExtent(DVASPECT_CONTENT, &extent));
    EXPECT_EQ(std::pair(HiMetricToPixels(extent).cx, HiMetricToPixels(extent).cy), std::pair(asked.cx, asked.cy));
    // Being in sight means lying wholly within the window, so the buttons prove that the size
    // asked for is enough for the layout.
    for (const int button : {IDOK, IDCANCEL})
        EXPECT_TRUE(CanBeSeen(button)) << button;
}

} // namespace
