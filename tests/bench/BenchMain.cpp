// qmr07-bench.exe: prints how fast the registered DTM is. It judges nothing: its exit status says only whether it ran.

#include "platform/Scope.h"
#include "tests/bench/Figures.h"

#include <cstdio>

namespace
{

constexpr double MegabytesLimit = 2;

const char* Verdict(double figure, double limit)
{
    // A figure equal to the limit still passes.
    return figure <= limit ? "" : "  missed";
}

void PrintTiming(const char* work, const char* baseline, Timing timing, double limit)
{
    // The ratio decides, not the milliseconds: 110 ms against 100 ms is 1.100, which misses a
    // limit of 1.05.
    const double ratio = timing.work / timing.baseline;
    std::printf("%-26s %7.1f ms   %-42s %7.1f ms   %5.3f   %4.2f%s\n", work, timing.work, baseline, timing.baseline,
                ratio, limit, Verdict(ratio, limit));
}

void PrintMemory(const char* what, double megabytes)
{
    // The empty field of 61 fills the columns that only timings have: 42 for the baseline, 1 + 7 +
    // 3 for its time, 3 blanks and 5 for the ratio. It keeps the limit in its column.
    std::printf("%-26s %7.2f MB   %61s   %.0f MB%s\n", what, megabytes, "", MegabytesLimit,
                Verdict(megabytes, MegabytesLimit));
}

// Growth over 160 repetitions after a warm-up.
void PrintLeftover(const char* what, double megabytes, double limit)
{
    std::printf("%-26s %7.2f MB   %61s   %.2f MB%s\n", what, megabytes, "", limit, Verdict(megabytes, limit));
}

void PrintLeftovers()
{
    constexpr double limit = 0.25;
    const Leftovers leftovers = MeasureLeftovers();
    PrintLeftover("left by 160 uploads", leftovers.upload, limit);
    PrintLeftover("left by 160 downloads", leftovers.download, limit);
    PrintLeftover("left by 160 connections", leftovers.connection, limit);
    PrintLeftover("left by 160 DTMs", leftovers.dtm, limit);
    std::printf("%-26s %7.2f MB   %s\n", "by 160 bare stubs", leftovers.bareStub,
                "the system's COM alone, for comparison");
}

void PrintTransfers()
{
    // In TimeTransfersAtOnce the last number is the count of runs: 3 for 16 DTMs, but 1 for 126,
    // so no warm-up evens out those figures. The number that ends each PrintTiming call is the
    // limit of the ratio.
    PrintTiming("upload", "a bare loop of the same requests", TimeTransfer(workbench::Transfer::Upload), 1.05);
    PrintTiming("download", "a bare loop of the same requests", TimeTransfer(workbench::Transfer::Download), 1.10);
    PrintTiming("16 DTMs uploading at once", "the frame's reads from 16 relays at once",
                TimeTransfersAtOnce(workbench::Transfer::Upload, 16, 3), 1.2);
    PrintTiming("16 DTMs downloading", "the frame's writes to 16 relays at once",
                TimeTransfersAtOnce(workbench::Transfer::Download, 16, 3), 1.5);
    PrintTiming("8 uploads, then statuses", "the 8 uploads at once, then one status", TimeStatusCallsAfterUploads(8),
                1.5);
    PrintTiming("126 DTMs uploading at once", "the frame's reads from 126 relays at once",
                TimeTransfersAtOnce(workbench::Transfer::Upload, 126, 1), 2.5);
    PrintTiming("126 DTMs, channels apart", "126 DTMs, channels in the frame's thread",
                TimeTransfersApart(workbench::Transfer::Upload, 126), 1.5);
}

void PrintStart()
{
    PrintTiming("creation to configured", "one parse of translation and addresses", TimeStart(), 5);
}

void PrintPageFrame()
{
    // The 22 is only text; TimePageFrame creates one dialog for each row of PageTable, so the two
    // must change together.
    PrintTiming("opening the page frame", "creating its 22 dialogs bare", TimePageFrame(), 3);
}

void PrintSegment()
{
    // Measured once for both lines, because each measurement starts several processes.
    const SegmentFigures segment = MeasureSegment();
    PrintTiming("the 126th DTM", "the 2nd", segment.lastAgainstSecond, 1.2);
    PrintMemory("memory for each DTM", segment.megabytesEach);
}

// The names are the words that the command line accepts, and the order is that of the output. Run
// also treats the name "requests" as a special case.
constexpr struct
{
    std::wstring_view name;
    void (*print)();
} Groups[] = {{L"transfer", PrintTransfers}, {L"start", PrintStart},      {L"pages", PrintPageFrame},
              {L"segment", PrintSegment},    {L"memory", PrintLeftovers}, {L"requests", MarkServerRequests}};

HRESULT Run(std::wstring_view wanted)
try
{
    RETURN_IF_FAILED(OleInitialize(nullptr));
    const ScopeExit leaveApartment([] { OleUninitialize(); });
    // FillSegment ends the process, so nothing below it runs.
    if (wanted == SegmentOption)
        FillSegment();
    if (wanted.starts_with(LeftoverOption))
    {
        // The size of the array counts the terminating null, hence the - 1: --leftover=3 leaves 3.
        MeasureLeftover(wanted.substr(std::size(LeftoverOption) - 1));
        return S_OK;
    }
    // An unknown name is refused before anything is printed; no name at all is valid and means
    // every group but "requests".
    RETURN_HR_IF(E_INVALIDARG, !wanted.empty() && std::ranges::none_of(Groups, [wanted](const auto& group) {
                     return group.name == wanted;
                 }));

    if (wanted != L"requests")
        std::printf("%-26s %10s   %-42s %10s   %5s   %s\n", "work", "median", "baseline", "median", "ratio", "at most");
    for (const auto& [name, print] : Groups)
    {
        if (wanted == name || (wanted.empty() && name != L"requests"))
            print();
    }
    return S_OK;
}
CATCH_RETURN()

} // namespace

int wmain(int count, wchar_t** arguments)
{
    // Unbuffered, because FillSegment ends with TerminateProcess, which flushes no C stream: its
    // figures would not reach the pipe that the parent reads.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    const HRESULT result = Run(count > 1 ? arguments[1] : L"");
    if (FAILED(result))
        std::fprintf(stderr, "qmr07-bench [transfer|start|pages|segment|memory|requests] failed: 0x%08lX\n", result);
    return SUCCEEDED(result) ? EXIT_SUCCESS : EXIT_FAILURE;
}
