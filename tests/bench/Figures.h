#pragma once

// What the benchmark measures. A step that fails throws.

#include "workbench/Device.h"

#include <algorithm>
#include <chrono>

// A piece of work beside its baseline, in milliseconds.
struct Timing
{
    double work;
    double baseline;
};

// Against a bare loop of the same requests; the relay answers after 10 ms.
Timing TimeTransfer(workbench::Transfer transfer);

// Of as many DTMs at once, each with a relay of its own, against the same requests that the frame application sends to
// as many relays at once by itself. One run is measured once, without a warm-up.
Timing TimeTransfersAtOnce(workbench::Transfer transfer, std::size_t dtms, std::size_t runs);

// Of as many DTMs at once through channels in another apartment, all served by one thread there, against the same
// through channels in the frame's thread. Measured once each, without a warm-up.
Timing TimeTransfersApart(workbench::Transfer transfer, std::size_t dtms);

// Of as many DTMs uploading at once, each asked for its device status from inside its OnUploadFinished, against the
// same uploads at once followed by one status call alone.
Timing TimeStatusCallsAfterUploads(std::size_t dtms);

// One upload and 16 at once, by DTMs and by the frame's bare reads, each between two named events that Wine's server
// trace shows, for scripts/bench to count the requests that the frame's thread makes of the server for each response.
void MarkServerRequests();

// From creating a DTM to configured, against one parse of the translation file and of the address texts.
Timing TimeStart();

// Opening the page frame offline until it is painted, against creating its dialogs bare.
Timing TimePageFrame();

struct SegmentFigures
{
    Timing lastAgainstSecond;
    double megabytesEach;
};

// A DTM for each station of a Profibus segment. Each run has a process of its own, which has no freed memory to use
// again: this program, started with SegmentOption, which calls FillSegment.
inline constexpr wchar_t SegmentOption[] = L"--fill-segment";
SegmentFigures MeasureSegment();
[[noreturn]] void FillSegment();

// All that the process has for itself: every heap, MSXML's too, and the threads' stacks.
double PrivateMegabytes();

// What a piece of work, repeated 160 times after a warm-up, leaves behind in the process.
struct Leftovers
{
    double upload;
    double download;
    double connection;
    double dtm;
    double bareStub; // the system's COM alone: a stub of the frame's container made and freed
};
// Each in a process of its own: this program, started with LeftoverOption and the measurement's number.
Leftovers MeasureLeftovers();
inline constexpr wchar_t LeftoverOption[] = L"--leftover=";
void MeasureLeftover(std::wstring_view measurement);

template <class Work>
double Milliseconds(Work work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

template <class Run>
double Median(std::vector<Run> runs, auto figure)
{
    const auto middle = runs.begin() + std::ssize(runs) / 2;
    std::ranges::nth_element(runs, middle, {}, figure);
    return std::invoke(figure, *middle);
}

// Work and baseline take turns, so that both meet the same load. A first run loads DLLs and fonts and does not count.
inline Timing MedianOfRuns(std::size_t count, const std::function<Timing()>& run)
{
    run();
    std::vector<Timing> runs(count);
    std::ranges::generate(runs, run);
    return {Median(runs, &Timing::work), Median(runs, &Timing::baseline)};
}
