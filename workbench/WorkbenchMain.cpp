// qmr07-workbench.exe: runs the registered DTM against a simulated relay.

#include "foundation/Text.h"
#include "platform/Scope.h"
#include "workbench/Commissioning.h"
#include "workbench/WorkbenchWindow.h"

#include <cstdio>
#include <optional>

namespace
{

using namespace workbench;

// Turns the command line into Options, sets up OLE and a Device from them, and drives that device
// in one of two ways: a commissioning pass that prints to the console, or a WorkbenchWindow that
// runs until it is closed. The result becomes the exit code: 0 for success, 1 for a failed run,
// and 2, distinct from both, for arguments that cannot be parsed.
constexpr int ExitUsage = 2;
constexpr char Usage[] = "qmr07-workbench [--headless] [--fdt12] [--schemas FOLDER] [--delay MILLISECONDS]\n"
                         "  --headless  run a commissioning pass without a window\n"
                         "  --fdt12     play an FDT 1.2 frame application, not a 1.2.1 one\n"
                         "  --schemas   the folder of the FDT schemas\n"
                         "  --delay     how long the relay takes to answer; 10 unless given\n";

struct Options
{
    bool headless = false;
    DWORD delay = 10;
    DeviceOptions device;
};

// Starts at 1 because argument 0 is the program itself. An unknown name, or --schemas or --delay
// as the last argument with no value after it, reaches the final else and rejects the whole line.
std::optional<Options> ParseOptions(std::span<wchar_t*> arguments)
{
    Options options;
    for (std::size_t i = 1; i < arguments.size(); ++i)
    {
        const std::wstring_view name = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if (name == L"--headless")
            options.headless = true;
        else if (name == L"--fdt12")
            options.device.version = FdtVersion::Fdt12;
        else if (name == L"--schemas" && hasValue)
            options.device.schemaFolder = arguments[++i];
        else if (name == L"--delay" && hasValue)
            options.delay = std::wcstoul(arguments[++i], nullptr, 10);
        else
            return std::nullopt;
    }
    return options;
}

void Print(TextView text)
{
    std::fputs(ToAnsi(text).c_str(), stdout);
    std::fflush(stdout);
}

HRESULT Run(const Options& options)
try
{
    RETURN_IF_FAILED(OleInitialize(nullptr));
    // Declared before the device, so it is destroyed after it: the device is gone by the time OLE
    // shuts down.
    const ScopeExit leaveApartment([] { OleUninitialize(); });
    Device device(options.device);
    device.Relay().delay = options.delay;
    if (options.headless)
        return RunCommissioningPass(device, Print);

    device.Relay().motorRuns = true;
    const HRESULT result = WorkbenchWindow(device).Run();
    if (FAILED(result))
        Print(FormatBSTR(L"The DTM could not be started (0x%08X). Are both DLLs registered?\n", result));
    return result;
}
// Exceptions from the body become a failed HRESULT here, after the locals have been destroyed.
CATCH_RETURN()

} // namespace

int wmain(int count, wchar_t** arguments)
{
    const auto options = ParseOptions({arguments, static_cast<std::size_t>(count)});
    if (!options)
    {
        std::fputs(Usage, stderr);
        return ExitUsage;
    }
    return SUCCEEDED(Run(*options)) ? EXIT_SUCCESS : EXIT_FAILURE;
}
