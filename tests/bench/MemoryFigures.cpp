#include "platform/Module.h"
#include "tests/bench/Figures.h"

#include <cstdio>
#include <string>

using namespace workbench;

namespace
{

constexpr int WarmUps = 5;
constexpr int Repetitions = 160;

// The workbench's own records of calls and requests would grow with the work: they do not count.
void ForgetRecords(Device& device)
{
    device.Frame().calls.clear();
    device.Relay().log.clear();
    device.Relay().transactions.clear();
}

// Megabytes left behind by the last Repetitions of the work.
double Growth(Device& device, const std::function<void()>& work)
{
    const auto repeat = [&](int times) {
        for (int i = 0; i < times; ++i)
        {
            work();
            ForgetRecords(device);
        }
        DispatchWaitingMessages();
    };
    repeat(WarmUps);
    const double before = PrivateMegabytes();
    repeat(Repetitions);
    return PrivateMegabytes() - before;
}

double TransferGrowth(Transfer transfer)
{
    Device device;
    ThrowIfFailed(device.Open());
    ThrowIfFailed(device.Connect());
    return Growth(device, [&] { ThrowIfFailed(device.Run(transfer)); });
}

double ConnectionGrowth()
{
    Device device;
    ThrowIfFailed(device.Open());
    return Growth(device, [&] {
        ThrowIfFailed(device.Connect());
        ThrowIfFailed(device.Disconnect());
    });
}

double DtmGrowth()
{
    Device device;
    return Growth(device, [&] {
        ThrowIfFailed(device.Open());
        ThrowIfFailed(device.Close());
    });
}

// What a DTM does to the frame's container for each short-lived thread, without a DTM: marshal it and give it back.
double BareStubGrowth()
{
    Device device;
    IFdtContainer* container = &device.Frame();
    return Growth(device, [container] {
        ComPtr<IStream> stream;
        ThrowIfFailed(CoMarshalInterThreadInterfaceInStream(__uuidof(IFdtContainer), container, stream.put()));
        ThrowIfFailed(CoReleaseMarshalData(stream.get()));
    });
}

constexpr double (*Measurements[])() = {[] { return TransferGrowth(Transfer::Upload); },
                                        [] { return TransferGrowth(Transfer::Download); }, ConnectionGrowth, DtmGrowth,
                                        BareStubGrowth};

// Memory that one measurement has freed would hide what the next leaves behind.
double MeasureInNewProcess(std::size_t measurement)
{
    const std::wstring command = L'"' + ModuleFileName() + L"\" " + LeftoverOption + std::to_wstring(measurement);
    const Unique<FILE*, _pclose> output(ThrowIfNull(_wpopen(command.c_str(), L"r")));
    double megabytes = 0;
    if (std::fscanf(output.get(), "%lf", &megabytes) != 1)
        throw HResultError(E_FAIL);
    return megabytes;
}

} // namespace

void MeasureLeftover(std::wstring_view measurement)
{
    ThrowIfFailed(RegisterFdtTypeLibrary());
    const std::size_t index = std::stoul(std::wstring(measurement));
    if (index >= std::size(Measurements))
        throw HResultError(E_INVALIDARG);
    std::printf("%f\n", Measurements[index]());
}

Leftovers MeasureLeftovers()
{
    return {MeasureInNewProcess(0), MeasureInNewProcess(1), MeasureInNewProcess(2), MeasureInNewProcess(3),
            MeasureInNewProcess(4)};
}
