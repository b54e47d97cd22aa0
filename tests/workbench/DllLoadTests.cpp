// A frame application that frees unused libraries loads and unloads both DLLs many times in one session: each
// DTM it creates loads them again. What a load takes from the process, it must give back when the DLL unloads.

#include "tests/support/Testing.h"
#include "workbench/Device.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{

using namespace workbench;

constexpr int Loads = 3;

bool EitherDllIsLoaded()
{
    return GetModuleHandleW(L"QMR07_R20A.dll") || GetModuleHandleW(L"xtFdtToolkit.dll");
}

bool UnloadBothDlls()
{
    return PumpUntil([] {
        CoFreeUnusedLibraries();
        return !EitherDllIsLoaded();
    });
}

// A DTM's whole life in the frame: created, given the container and a channel, online, uploaded, released.
HRESULT UseOneDtm()
{
    Device device;
    RETURN_IF_FAILED(device.Open());
    RETURN_IF_FAILED(device.Connect());
    RETURN_IF_FAILED(device.Run(Transfer::Upload));
    return device.Close();
}

[[noreturn]] void Stop(const std::string& what)
{
    std::fprintf(stderr, "%s\n", what.c_str());
    std::exit(EXIT_FAILURE);
}

// Runs in a process of its own, since the other tests of this program keep the DLLs loaded. The first load may
// leave what the system's DLLs set up once; the loads after it must leave nothing. Says on the error output what
// went wrong, and exits with a status that is not 0 then.
[[noreturn]] void LoadAndUnloadBothDlls()
{
    if (!UnloadBothDlls())
        Stop("the DLLs stay loaded before the first DTM");
    std::size_t before = 0;
    for (int load = 0; load <= Loads; ++load)
    {
        if (load == 1)
            before = FreeTlsSlots();
        const std::string name = "load " + std::to_string(load);
        if (const HRESULT result = UseOneDtm(); FAILED(result))
            Stop(name + ": the DTM fails with " + std::to_string(result));
        if (!UnloadBothDlls())
            Stop(name + ": the DLLs stay loaded after the DTM's release");
    }
    const std::size_t after = FreeTlsSlots();
    if (after != before)
        Stop(std::to_string(before) + " TLS slots free before " + std::to_string(Loads) + " loads, " +
             std::to_string(after) + " after");
    std::exit(EXIT_SUCCESS);
}

TEST(DllLoadsDeathTest, GiveBackTheirThreadLocalStorage)
{
    EXPECT_EXIT(LoadAndUnloadBothDlls(), ::testing::ExitedWithCode(EXIT_SUCCESS), "");
}

} // namespace
