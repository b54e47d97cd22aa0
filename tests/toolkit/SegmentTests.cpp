// Several registered DTMs in one frame application, each with a relay of its own, as a frame's command for all the
// devices of a segment uses them: every transfer is requested before the first has finished.

#include "interfaces/Toolkit.h"
#include "platform/CooperativeTask.h"
#include "platform/CooperativeWork.h"
#include "platform/Lock.h"
#include "platform/Window.h"
#include "tests/support/Project.h"
#include "tests/support/RelayScript.h"

#include <deque>
#include <functional>
#include <memory>
#include <ranges>

namespace
{

using Values = std::map<ULONG, USHORT>;

constexpr std::size_t Stations = 4;
constexpr DWORD RelayDelay = 2;
constexpr ULONG LineFrequency = 1069; // 0 to 99 Hz
constexpr int DispatchRounds = 3;     // of a wait for a message of up to RelayDelay, and what has come

// What the relays are asked and what the frames hear. A relay apart logs from its own thread.
struct SegmentLog
{
    void Add(std::wstring entry)
    {
        const std::lock_guard lock(mutex);
        entries.push_back(std::move(entry));
    }

    Lock mutex;
    std::vector<std::wstring> entries;
};

// One station of the segment, which logs what its relay is asked and what its frame hears into the segment's log.
struct Station
{
    Station(std::size_t number, SegmentLog& log, std::shared_ptr<workbench::RelayApartment> gateway)
        : device(workbench::DeviceOptions{.systemTag = L"Motor" + std::to_wstring(number),
                                          .relayApartment = std::move(gateway)}),
          name(std::to_wstring(number))
    {
        device.Relay().delay = RelayDelay;
        for (const DeviceParameter& parameter : DeviceParameterTable)
        {
            const auto [lowest, highest] = LimitsOf(parameter);
            device.Relay().registers[parameter.id] = number % 2 ? highest : lowest;
        }
        device.Relay().registers[LineFrequency] = static_cast<USHORT>(40 + number);
        device.Relay().onTransaction = [this, &log](const workbench::SimulatedRelay::Transaction&) {
            log.Add(name + L" request");
            return silent ? Fault::Silence : Fault::None;
        };
        device.Frame().onCall = [this, &log](const workbench::FrameCall& call) {
            if (!call.method.ends_with(L"Finished"))
                return;
            log.Add(name + L" " + call.method);
            if (const auto hook = whenFinished)
                hook();
        };
    }

    ~Station() { EXPECT_OK(device.Close()); }

    Values DataSet()
    {
        Values values;
        EXPECT_OK(device.GetValues(values));
        return values;
    }

    workbench::Device device;
    std::wstring name;
    bool silent = false;
    Bstr invokeId;
    std::function<void()> whenFinished; // inside the frame's callback
};

class Segment : public ::testing::Test
{
protected:
    // The first `online` stations are connected.
    explicit Segment(std::shared_ptr<workbench::RelayApartment> gateway = nullptr, std::size_t online = Stations)
    {
        for (std::size_t number = 0; number < Stations; ++number)
        {
            Station& station = *stations.emplace_back(std::make_unique<Station>(number, segmentLog, gateway));
            EXPECT_OK(station.device.Open());
            if (number < online)
            {
                EXPECT_OK(station.device.Connect());
            }
        }
        log.clear();
    }

    void StartAll(Transfer transfer)
    {
        for (const auto& station : stations)
            EXPECT_OK(station->device.Start(transfer, station->invokeId));
    }

    std::ptrdiff_t First(const std::wstring& entry) const { return std::ranges::find(log, entry) - log.begin(); }
    std::ptrdiff_t Last(const std::wstring& entry) const
    {
        return log.rend() - std::ranges::find(log.rbegin(), log.rend(), entry) - 1;
    }

    // Each relay is asked something between the first and the last request to the other. A transfer that waits on top
    // of the other's wait has all its requests inside the other's, and the other has none inside its.
    bool Interleave(const Station& one, const Station& other) const
    {
        const auto askedBetween = [this](const Station& asked, const Station& bounds) {
            const auto first = log.begin() + First(bounds.name + L" request");
            const auto last = log.begin() + Last(bounds.name + L" request");
            return first < last && std::find(first, last, asked.name + L" request") != last;
        };
        return askedBetween(one, other) && askedBetween(other, one);
    }

    // Runs a call on the frame's thread and notes whether it returned in its turn. The calls of one thread nest: the
    // one that began last returns first. A call that returns while one begun after it is still open has been set
    // aside at a wait inside it, and has gone on later from elsewhere.
    void Nested(const std::wstring& call, const std::function<void()>& run)
    {
        openCalls.push_back(call);
        segmentLog.Add(call + L" begins");
        run();
        segmentLog.Add(call + L" returns");
        if (openCalls.back() != call)
            NoteOutOfTurn(call + L" returned inside " + openCalls.back());
        openCalls.erase(std::ranges::find(openCalls, call));
    }

    // A status call of a station whose upload has finished, which waits below a later one, still has its relay read
    // meanwhile: the reads are work of their own, which the later call's wait lets go on. Only the call's return waits.
    std::vector<std::wstring> StatusesHeldUp() const
    {
        std::vector<std::wstring> held;
        for (const auto& below : stations)
        {
            for (const auto& above : stations)
            {
                const auto belowBegins = First(below->name + L" status begins");
                const auto belowReturns = First(below->name + L" status returns");
                const auto aboveBegins = First(above->name + L" status begins");
                const auto aboveReturns = First(above->name + L" status returns");
                if (!(belowBegins < aboveBegins && aboveBegins < belowReturns))
                    continue;
                const auto asked = [&](std::ptrdiff_t from, std::ptrdiff_t to) {
                    return std::find(log.begin() + from, log.begin() + to, below->name + L" request") !=
                           log.begin() + to;
                };
                if (!asked(aboveBegins, aboveReturns) && asked(aboveReturns, belowReturns))
                    held.push_back(below->name + L" status held up by " + above->name + L" status");
            }
        }
        return held;
    }

    void NoteOutOfTurn(const std::wstring& what)
    {
        if (std::ranges::find(outOfTurn, what) == outOfTurn.end())
            outOfTurn.push_back(what);
    }

    // As soon as the frame hears that the upload of a station has finished, it asks the station `offset` places on for
    // its status, and waits for the answer inside that callback. The reads behind a call that waits below others may
    // go on meanwhile; the call itself returns only after those above it.
    void AskForStatusWhenFinished(std::size_t offset)
    {
        for (std::size_t number = 0; number < stations.size(); ++number)
        {
            Station& asked = *stations[(number + offset) % stations.size()];
            stations[number]->whenFinished = [this, &asked] {
                Nested(asked.name + L" status", [&] { EXPECT_OK(asked.device.GetDeviceStatus(statuses[asked.name])); });
            };
        }
    }

    // Each relay serves incoming calls and messages inside its request call, as COM does while a call into another
    // apartment waits for its answer.
    void DispatchInsideRequests()
    {
        for (const auto& station : stations)
        {
            auto& relay = station->device.Relay();
            relay.onTransaction = [this, &station = *station, logged = relay.onTransaction](const auto& transaction) {
                const Fault fault = logged(transaction);
                Nested(station.name + L" channel", DispatchAWhile);
                return fault;
            };
        }
    }

    static void DispatchAWhile()
    {
        for (int round = 0; round < DispatchRounds; ++round)
        {
            MsgWaitForMultipleObjectsEx(0, nullptr, RelayDelay, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
            for (MSG message; PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE);)
            {
                if (message.message == WM_QUIT)
                    return PostQuitMessage(static_cast<int>(message.wParam));
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
        }
    }

    // Every upload gets its own relay's values, every status call its answer, and the frame's calls have nested.
    void UploadAllAndExpectEachCallInItsTurn()
    {
        log.clear();
        StartAll(Transfer::Upload);
        for (const auto& station : stations)
        {
            EXPECT_OK(station->device.Wait(station->invokeId)) << station->name;
            EXPECT_EQ(station->device.Relay().registers, station->DataSet()) << station->name;
        }
        EXPECT_TRUE(PumpUntil([this] { return statuses.size() == stations.size() && openCalls.empty(); }));
        for (const auto& station : stations)
            EXPECT_EQ(L"ok", statuses[station->name]) << station->name;
        EXPECT_EQ(std::vector<std::wstring>{}, outOfTurn);
    }

    // Up to the first finish, the requests are the uploads' alone.
    void ExpectUploadsInterleaved()
    {
        log.erase(std::ranges::find_if(log, [](const auto& entry) { return entry.ends_with(L"Finished"); }), log.end());
        EXPECT_TRUE(Interleave(*stations[0], *stations[1]));
        EXPECT_TRUE(Interleave(*stations[2], *stations[3]));
    }

    SegmentLog segmentLog;
    std::vector<std::wstring>& log = segmentLog.entries; // to be read while no relay is asked anything
    std::vector<std::wstring> openCalls;                 // the frame's calls, in the order they began
    std::vector<std::wstring> outOfTurn;
    std::map<std::wstring, std::wstring> statuses; // by station
    std::vector<std::unique_ptr<Station>> stations;
};

TEST_F(Segment, TransfersOfSeveralDtmsGoOnSideBySideAndEachKeepsToItsOwnRelay)
{
    StartAll(Transfer::Upload);
    for (const auto& station : stations)
    {
        EXPECT_OK(station->device.Wait(station->invokeId));
        EXPECT_EQ(station->device.Relay().registers, station->DataSet());
    }
    EXPECT_TRUE(Interleave(*stations[0], *stations[1]));
    EXPECT_TRUE(Interleave(*stations[2], *stations[3]));

    log.clear();
    for (std::size_t number = 0; number < Stations; ++number)
        EXPECT_OK(stations[number]->device.SetValue(LineFrequency, static_cast<USHORT>(10 + number)));
    StartAll(Transfer::Download);
    for (std::size_t number = 0; number < Stations; ++number)
    {
        Station& station = *stations[number];
        EXPECT_OK(station.device.Wait(station.invokeId));
        EXPECT_EQ(10 + number, station.device.Relay().registers[LineFrequency]);
        EXPECT_EQ(station.device.Relay().registers, station.DataSet());
    }
    EXPECT_TRUE(Interleave(*stations[0], *stations[1]));
}

// The relay that answers nothing is asked while another transfer waits, so that a wait for it on top of that one would
// hold it up.
TEST_F(Segment, ARelayThatAnswersNothingHoldsUpOnlyItsOwnDtm)
{
    Station& silent = *stations.back();
    silent.silent = true;
    auto& relay = stations.front()->device.Relay();
    relay.onTransaction = [&, logged = relay.onTransaction, requests = 0](const auto& transaction) mutable {
        if (++requests == 10)
        {
            EXPECT_OK(silent.device.Start(Transfer::Upload, silent.invokeId));
        }
        return logged(transaction);
    };
    for (const auto& station : stations | std::views::take(Stations - 1))
        EXPECT_OK(station->device.Start(Transfer::Upload, station->invokeId));

    for (const auto& station : stations | std::views::take(Stations - 1))
        EXPECT_OK(station->device.Wait(station->invokeId));
    EXPECT_RESULT(E_FAIL, silent.device.Wait(silent.invokeId));

    // Every other relay is asked while the silent one's DTM waits for its response, however fast the machine is.
    const auto waitBegins = log.begin() + First(silent.name + L" request");
    const auto waitEnds = log.begin() + First(silent.name + L" OnUploadFinished");
    for (const auto& station : stations | std::views::take(Stations - 1))
        EXPECT_NE(std::find(waitBegins, waitEnds, station->name + L" request"), waitEnds) << station->name;
}

// A frame that asks for a device's status as soon as it hears that its upload has finished waits for the answer inside
// that callback, while the other uploads go on and finish.
TEST_F(Segment, CallsFromInsideTheFinishedCallbacksReturnInTheReverseOrderOfTheirBeginning)
{
    for (const std::size_t offset : {0, 1}) // the DTM that has finished, the next one
    {
        SCOPED_TRACE(offset);
        statuses.clear();
        outOfTurn.clear();
        AskForStatusWhenFinished(offset);
        UploadAllAndExpectEachCallInItsTurn();
        if (offset == 0)
        {
            EXPECT_EQ(std::vector<std::wstring>{}, StatusesHeldUp());
        }
    }
}

// What is dispatched inside a request call runs on top of it, whichever stack that call is on.
TEST_F(Segment, AChannelThatDispatchesInsideItsCallsLetsTheFramesCallsNestAndTheTransfersInterleave)
{
    DispatchInsideRequests();
    AskForStatusWhenFinished(0);
    UploadAllAndExpectEachCallInItsTurn();
    ExpectUploadsInterleaved();
}

// An upload that the frame asks for while another DTM's request is out, in which the channel serves the frame's
// messages, starts there on a fiber of its own, which lies on top of nobody's wait: its first request comes before the
// other request has returned.
TEST_F(Segment, WorkThatIsDueStartsInsideAnotherDtmsRequestCall)
{
    Station& first = *stations[0];
    Station& second = *stations[1];
    const std::size_t askedBefore = second.device.Relay().transactions.size();
    bool startedInside = false;
    auto& relay = first.device.Relay();
    relay.onTransaction = [&, asked = false, logged = relay.onTransaction](const auto& transaction) mutable {
        if (!std::exchange(asked, true))
        {
            EXPECT_OK(second.device.Start(Transfer::Upload, second.invokeId));
            startedInside = PumpUntil([&] { return second.device.Relay().transactions.size() > askedBefore; });
        }
        return logged(transaction);
    };
    EXPECT_OK(first.device.Start(Transfer::Upload, first.invokeId));
    EXPECT_OK(first.device.Wait(first.invokeId));
    EXPECT_OK(second.device.Wait(second.invokeId));
    EXPECT_TRUE(startedInside);
    EXPECT_EQ(std::vector<std::wstring>{}, outOfTurn);
}

// Each relay behind a gateway, whose channels live in another apartment: every request and every response crosses
// apartments, and COM serves incoming calls while a request call waits for its answer.
class GatewaySegment : public Segment
{
protected:
    GatewaySegment() : Segment(std::make_shared<workbench::RelayApartment>()) {}
};

TEST_F(GatewaySegment, TransfersGoOnSideBySideAndTheFramesCallsNest)
{
    AskForStatusWhenFinished(0);
    UploadAllAndExpectEachCallInItsTurn();
    ExpectUploadsInterleaved();
}

// The toolkit of another build, loaded beside today's DTM, as another product's setup may have registered it: it
// serves the toolkit's classes to this process for as long as the fixture lives. The DTM's DLL is unloaded
// before, so that it looks for the owner of its work anew. A runner of the toolkit that ran the DTM's code as work
// of its own would set the DTM aside inside its calls of others: the stand-ins would note each entry of the DTM's
// calls then.
class OtherToolkit
{
public:
    OtherToolkit()
    {
        CoFreeUnusedLibraries();
        dtmWasUnloaded = !GetModuleHandleW(L"QMR07_R20A.dll");
        m_module.reset(LoadLibraryW(L"xtFdtToolkitOtherWork.dll"));
        const auto get = reinterpret_cast<decltype(&DllGetClassObject)>(
            reinterpret_cast<void (*)()>(GetProcAddress(m_module.get(), "DllGetClassObject")));
        for (const CLSID& clsid : Classes)
        {
            ComPtr<IUnknown> factory;
            DWORD cookie = 0;
            if (get && SUCCEEDED(get(clsid, IID_IUnknown, factory.put_void())) &&
                SUCCEEDED(
                    CoRegisterClassObject(clsid, factory.get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie)))
                m_cookies.push_back(cookie);
        }
        ComPtr<IUnknown> work;
        if (get && SUCCEEDED(get(CLSID_xtWorkerThread, __uuidof(ICooperativeWork), work.put_void())))
            otherVersion = work.As<ICooperativeWork>()->Version();
    }

    // The DTM's DLL goes too, so that the next DTM joins today's toolkit again.
    ~OtherToolkit()
    {
        for (const DWORD cookie : m_cookies)
            CoRevokeClassObject(cookie);
        CoFreeUnusedLibraries();
        EXPECT_FALSE(GetModuleHandleW(L"QMR07_R20A.dll"));
    }

    bool dtmWasUnloaded = false;
    ULONG otherVersion = 0;

private:
    // What a DTM on a segment creates; the controls stay today's.
    static inline const CLSID Classes[] = {
        CLSID_xtWorkerThread, CLSID_xtDpV1Connection, CLSID_xtChannelCollection,
        CLSID_xtDpChannel,    CLSID_xtProcessChannel,
    };

    // Kept loaded: COM may hold on to what the objects left behind.
    struct KeepLoaded
    {
        void operator()(HMODULE) const noexcept {}
    };
    std::unique_ptr<std::remove_pointer_t<HMODULE>, KeepLoaded> m_module;
    std::vector<DWORD> m_cookies;
};

class OtherToolkitSegment : private OtherToolkit, public Segment
{
protected:
    using OtherToolkit::dtmWasUnloaded;
    using OtherToolkit::otherVersion;
};

// Neither gives the thread back inside the other's work: every wait waits on top, and the transfers go one on top of
// the other, correct, while the frame's calls and a channel that serves them inside its requests still nest.
TEST_F(OtherToolkitSegment, ADtmBesideAToolkitOfAnotherVersionWaitsOnTopAndTheFramesCallsNest)
{
    ASSERT_TRUE(dtmWasUnloaded);
    ASSERT_NE(otherVersion, 0u);
    ASSERT_NE(otherVersion, CooperativeWorkVersion);
    DispatchInsideRequests();
    AskForStatusWhenFinished(0);
    UploadAllAndExpectEachCallInItsTurn();
    log.erase(std::ranges::find_if(log, [](const auto& entry) { return entry.ends_with(L"Finished"); }), log.end());
    EXPECT_FALSE(Interleave(*stations[0], *stations[1]));
}

// Runs what is posted to it when the thread next dispatches its messages, as a frame application's window does.
class Mailbox : private CWindow
{
public:
    Mailbox() { EXPECT_OK(Create(HWND_MESSAGE)); }
    ~Mailbox() override { Destroy(); }

    void Post(std::function<void()> task)
    {
        m_tasks.push_back(std::move(task));
        PostMessageW(Handle(), WM_APP, 0, 0);
    }

private:
    MessageResult ProcessWindowMessage(const WindowMessage& message) override
    {
        if (message.id != WM_APP || m_tasks.empty())
            return NotHandled;
        const std::function<void()> task = std::move(m_tasks.front());
        m_tasks.pop_front();
        task();
        return 0;
    }

    std::deque<std::function<void()>> m_tasks;
};

// The second half of the segment goes online while the first half is online.
class GoingOnline : public Segment
{
protected:
    GoingOnline() : Segment(nullptr, Stations / 2) {}

    // While a DTM lists the protocols of its channel, which the connect asks for, the channel serves the frame's call
    // for an online station's status, as COM does while a call into another apartment waits for its answer; and the
    // frame's window, which has a message waiting, hands the next station its channel. The DTM waits inside a call of
    // others there. The frame waits for no callback inside the channel's call: what the DTMs tell comes once it has
    // returned.
    void ConnectTheSecondHalfWhileTheChannelsServeTheFrame()
    {
        Mailbox window;
        const auto link = [this](Station& station) {
            Nested(station.name + L" link", [&] { EXPECT_OK(station.device.Link()); });
        };
        for (std::size_t number = Stations / 2; number < Stations; ++number)
        {
            auto& relay = stations[number]->device.Relay();
            relay.onSupportedProtocols = [&, number, &channel = relay, &asked = *stations[number - Stations / 2]] {
                channel.onSupportedProtocols = nullptr;
                EXPECT_FALSE(OwnCodeOfWorkRuns());
                if (number + 1 < Stations)
                    window.Post([&, &next = *stations[number + 1]] { link(next); });
                Nested(asked.name + L" status", [&] { EXPECT_OK(asked.device.GetDeviceStatus(statuses[asked.name])); });
            };
        }
        link(*stations[Stations / 2]);

        const auto allOnline = [this] {
            return std::ranges::all_of(stations, [](const auto& station) { return station->device.IsOnline(); });
        };
        EXPECT_TRUE(PumpUntil([&] { return statuses.size() == Stations / 2 && openCalls.empty() && allOnline(); }));
        for (const auto& station : stations)
            EXPECT_TRUE(station->device.IsOnline()) << station->name;
        for (const auto& [name, status] : statuses)
            EXPECT_EQ(L"ok", status) << name;
        EXPECT_EQ(std::vector<std::wstring>{}, outOfTurn);
    }
};

TEST_F(GoingOnline, AChannelThatServesTheFramesCallsWhileTheDtmListsItsProtocolsLetsThemNest)
{
    ConnectTheSecondHalfWhileTheChannelsServeTheFrame();
}

class OtherToolkitGoingOnline : private OtherToolkit, public GoingOnline
{
protected:
    using OtherToolkit::dtmWasUnloaded;
    using OtherToolkit::otherVersion;
};

TEST_F(OtherToolkitGoingOnline, AChannelThatServesTheFramesCallsWhileTheDtmListsItsProtocolsLetsThemNest)
{
    ASSERT_TRUE(dtmWasUnloaded);
    ASSERT_NE(otherVersion, CooperativeWorkVersion);
    ConnectTheSecondHalfWhileTheChannelsServeTheFrame();
}

} // namespace
