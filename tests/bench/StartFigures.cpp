/*
 * Measures how long DTMs take to open and how much memory they add. The start is timed in this
 * process, against a bare parse of the translation file and the address texts. A whole segment is
 * filled in a child process, which prints three numbers into a pipe; the parent starts several
 * such children in turn and takes the medians. What the child prints and what the parent reads
 * must keep the same order.
 */
#include "foundation/Paths.h"
#include "foundation/TranslationFiles.h"
#include "parameters/DeviceParameters.h"
#include "parameters/ParamCollection.h"
#include "platform/Module.h"
#include "tests/bench/Figures.h"

#include <psapi.h>

#include <cstdio>

using namespace workbench;

namespace
{

constexpr std::size_t StartRuns = 41;
constexpr std::size_t SegmentRuns = 7;
constexpr std::size_t StationsOfSegment = 126;

double TimeOpen(Device& device)
{
    return Milliseconds([&device] {
        ThrowIfFailed(device.Open());
        DispatchWaitingMessages();
    });
}

std::vector<Bstr> AddressTexts()
{
    CParamCollection parameters;
    CreateDeviceParameters(parameters);
    std::vector<Bstr> texts;
    for (const ParInfo& parameter : parameters)
    {
        if (parameter.origin == ParameterOrigin::Device)
            texts.emplace_back(TextOf(parameter.address));
    }
    return texts;
}

// One document serves all the texts: creating one for each would cost many times the parsing.
void ParseBare(const Variant& file, const std::vector<Bstr>& texts)
{
    XmlDocument document;
    ThrowIfFailed(CreateEmptyXMLDocument(document));
    ThrowIfFailed(Ask(document.get(), &IXMLDOMDocument2::load, static_cast<const VARIANT&>(file)));
    for (const Bstr& text : texts)
        ThrowIfFailed(Ask(document.get(), &IXMLDOMDocument2::loadXML, text.get()));
}

SegmentFigures FillSegmentInNewProcess()
{
    const std::wstring command = L'"' + ModuleFileName() + L"\" " + SegmentOption;
    const Unique<FILE*, _pclose> output(ThrowIfNull(_wpopen(command.c_str(), L"r")));
    SegmentFigures figures{};
    // FillSegment prints only at its end, so a child that fails before leaves no numbers to read,
    // and the measurement stops here.
    if (std::fscanf(output.get(), "%lf %lf %lf", &figures.lastAgainstSecond.work, &figures.lastAgainstSecond.baseline,
                    &figures.megabytesEach) != 3)
        throw HResultError(E_FAIL);
    return figures;
}

} // namespace

double PrivateMegabytes()
{
    constexpr double megabyte = 1024 * 1024;
    PROCESS_MEMORY_COUNTERS counters{};
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters))
        throw HResultError(LastErrorResult());
    return counters.PagefileUsage / megabyte;
}

Timing TimeStart()
{
    const Variant translation(MakeAbsolutePath(L"..\\dist\\htm\\") + TranslationFileName);
    // Collected once and outside the clock, so that only the parsing counts.
    const std::vector<Bstr> addresses = AddressTexts();
    return MedianOfRuns(StartRuns, [&] {
        Device device;
        return Timing{TimeOpen(device), Milliseconds([&] { ParseBare(translation, addresses); })};
    });
}

void FillSegment()
{
    // The first DTM pays for the DLLs. The workbench's own objects are there before the count begins.
    std::vector<Device> devices(StationsOfSegment);
    ThrowIfFailed(devices.front().Open());
    const double before = PrivateMegabytes();

    std::vector<double> times;
    // The first DTM is left out, which leaves 125 times: the front one is the 2nd DTM's and the
    // last the 126th's.
    for (Device& device : std::span(devices).subspan(1))
        times.push_back(TimeOpen(device));
    // The growth is shared by the 125 DTMs counted: 250 MB would give 2 MB each.
    std::printf("%f %f %f\n", times.back(), times.front(), (PrivateMegabytes() - before) / times.size());

    // Releasing them would take longer than the measurement.
    TerminateProcess(GetCurrentProcess(), EXIT_SUCCESS);
    // The compiler does not know that TerminateProcess ends this process, and a noreturn function
    // must not run off its end.
    std::abort();
}

SegmentFigures MeasureSegment()
{
    std::vector<SegmentFigures> runs(SegmentRuns);
    std::ranges::generate(runs, FillSegmentInNewProcess);
    // Each median is taken by itself, so the three figures may come from different runs.
    return {{Median(runs, [](const SegmentFigures& run) { return run.lastAgainstSecond.work; }),
             Median(runs, [](const SegmentFigures& run) { return run.lastAgainstSecond.baseline; })},
            Median(runs, &SegmentFigures::megabytesEach)};
}
