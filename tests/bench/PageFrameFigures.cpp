/*
 * Times the opening of the offline parameterize function against creating the dialogs of PageTable
 * with nothing in them. Each run uses a new device, opened before the clock starts, and both
 * measurements share one visible parent window. The opening dispatches its waiting messages inside
 * the timed part, so that painting counts.
 */
#include "interfaces/DtmFunctions.h"
#include "pages/PageTable.h"
#include "tests/bench/Figures.h"
#include "workbench/FunctionControl.h"

using namespace workbench;

namespace
{

constexpr std::size_t Runs = 7;
constexpr RECT Area{0, 0, 900, 700};

double TimeOpening(HWND parent)
{
    Device device;
    ThrowIfFailed(device.Open());
    FunctionControl control(device);
    return Milliseconds([&] {
        ThrowIfFailed(control.Open(OfflineParameterizeFunction, parent, Area));
        DispatchWaitingMessages();
    });
}

INT_PTR CALLBACK DoNothing(HWND, UINT, WPARAM, LPARAM)
{
    return FALSE;
}

// The dialogs are neither filled nor shown.
double TimeBareDialogs(HWND parent)
{
    // GetModuleHandleW finds only a DLL that is already loaded. TimeOpening comes first, as the
    // values in Timing's braces are evaluated from left to right.
    const HMODULE dll = ThrowIfNull(GetModuleHandleW(L"QMR07_R20A.dll"));
    std::vector<Unique<HWND, DestroyWindow>> dialogs;
    return Milliseconds([&] {
        for (const PageDefinition& page : PageTable)
            dialogs.emplace_back(ThrowIfNull(CreateDialogW(dll, MAKEINTRESOURCEW(page.DialogId()), parent, DoNothing)));
    });
}

} // namespace

Timing TimePageFrame()
{
    const Unique<HWND, DestroyWindow> window(ThrowIfNull(
        CreateWindowOfClass(L"STATIC", nullptr, {.style = WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, .position = Area})));
    return MedianOfRuns(Runs, [&window] { return Timing{TimeOpening(window.get()), TimeBareDialogs(window.get())}; });
}
