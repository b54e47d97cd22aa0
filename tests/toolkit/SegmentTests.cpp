// Several registered DTMs in one frame application, each with a relay of its own, as a frame's command for all the
// devices of a segment uses them: every transfer is requested before the first has finished.

#include "tests/support/Project.h"
#include "tests/support/RelayScript.h"

#include <memory>
#include <ranges>

namespace
{

using Values = std::map<ULONG, USHORT>;

constexpr std::size_t Stations = 4;
constexpr DWORD RelayDelay = 2;
constexpr ULONG LineFrequency = 1069; // 0 to 99 Hz

// One station of the segment, which logs what its relay is asked and what its frame hears into the segment's log.
struct Station
{
    Station(std::size_t number, std::vector<std::wstring>& log)
        : device(workbench::DeviceOptions{.systemTag = L"Motor" + std::to_wstring(number)}),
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
            log.push_back(name + L" request");
            return silent ? Fault::Silence : Fault::None;
        };
        device.Frame().onCall = [this, &log](const workbench::FrameCall& call) {
            if (call.method.ends_with(L"Finished"))
                log.push_back(name + L" " + call.method);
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
};

class Segment : public ::testing::Test
{
protected:
    Segment()
    {
        for (std::size_t number = 0; number < Stations; ++number)
        {
            Station& station = *stations.emplace_back(std::make_unique<Station>(number, log));
            EXPECT_OK(station.device.Open());
            EXPECT_OK(station.device.Connect());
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

    std::vector<std::wstring> log;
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

} // namespace
