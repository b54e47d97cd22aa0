// A frame application that frees unused libraries loads and unloads both DLLs many times in one session: each
// DTM it creates loads them again. What a load takes from the process, it must give back when the DLL unloads, and so
// must each library that loads and unloads with them. This program imports only what any frame application holds, so
// that every other library that the DLLs import loads and unloads with them here too.

#include "foundation/Text.h"
#include "tests/support/Testing.h"
#include "workbench/Device.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

namespace
{

using namespace workbench;

// The first loads may leave what the system's DLLs set up once for the process.
constexpr int WarmUpLoads = 3;
// Memory grows by a heap segment now and then, so the smallest growth of a few rounds is what the loads keep.
constexpr int Rounds = 3;
constexpr int LoadsARound = 6;
// What a bare COM DLL of the same compiler keeps at each load under Wine.
constexpr long long BytesALoad = 4096;

// What a frame application that creates DTMs through COM and shows windows holds in any case.
const std::set<std::string> HeldByAnyFrame = {"advapi32.dll", "gdi32.dll",    "kernel32.dll", "msvcrt.dll", "ntdll.dll",
                                              "ole32.dll",    "oleaut32.dll", "rpcrt4.dll",   "user32.dll"};

// The libraries that this program imports, in lower case.
std::set<std::string> OwnImports()
{
    const auto* const image = reinterpret_cast<const BYTE*>(GetModuleHandleW(nullptr));
    const auto& headers =
        *reinterpret_cast<const IMAGE_NT_HEADERS*>(image + reinterpret_cast<const IMAGE_DOS_HEADER*>(image)->e_lfanew);
    const IMAGE_DATA_DIRECTORY& directory = headers.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    std::set<std::string> imports;
    for (auto* entry = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(image + directory.VirtualAddress);
         directory.VirtualAddress && entry->Name; ++entry)
    {
        std::string name = reinterpret_cast<const char*>(image + entry->Name);
        std::ranges::transform(name, name.begin(), [](unsigned char c) { return std::tolower(c); });
        imports.insert(name);
    }
    return imports;
}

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

void UseAndUnload(int loads)
{
    for (int load = 0; load < loads; ++load)
    {
        if (const HRESULT result = UseOneDtm(); FAILED(result))
            Stop("the DTM fails with " + std::to_string(result));
        if (!UnloadBothDlls())
            Stop("the DLLs stay loaded after the DTM's release");
    }
}

// The FDT library, which both DLLs keep while they have objects; the test holds it from the start, so that it stays
// the same object.
ITypeLib* FdtTypeLibrary()
{
    static const ComPtr<ITypeLib> library = [] {
        ComPtr<ITypeLib> loaded;
        LoadRegTypeLib(LIBID_FdtLib, 1, 0, LOCALE_NEUTRAL, loaded.put());
        return loaded;
    }();
    return library.get();
}

// What a load could leave behind in the process, but memory.
struct Holdings
{
    ULONG typeLibraryReferences = FdtTypeLibrary() ? ReferencesTo(FdtTypeLibrary()) : 0;
    std::size_t freeTlsSlots = FreeTlsSlots();
    std::map<std::wstring, std::size_t> handles = OpenHandles();
};

// Such as "Semaphore 3 more", for each type of which the process has more open handles than before.
std::string HandlesGained(const Holdings& before, const Holdings& after)
{
    std::string gained;
    for (const auto& [type, count] : after.handles)
    {
        const auto earlier = before.handles.find(type);
        const std::size_t had = earlier == before.handles.end() ? 0 : earlier->second;
        if (count > had)
            gained += (gained.empty() ? "" : ", ") + ToAnsi(type) + " " + std::to_string(count - had) + " more";
    }
    return gained;
}

// Memory in use, which takes none itself.
struct MemoryInUse
{
    std::size_t heapBytes = HeapBytesInUse();
    std::size_t runtimeHeapBytes = RuntimeHeapBytesInUse();
    std::size_t privateBytes = CommittedPrivateBytes();
};

// What each load kept in the round of loads that kept least.
struct LeastGrowth
{
    long long heapBytes = LLONG_MAX;
    long long runtimeHeapBytes = LLONG_MAX;
    long long privateBytes = LLONG_MAX;

    void Take(const MemoryInUse& before, const MemoryInUse& after)
    {
        const auto aLoad = [](std::size_t earlier, std::size_t later) {
            return (static_cast<long long>(later) - static_cast<long long>(earlier)) / LoadsARound;
        };
        heapBytes = std::min(heapBytes, aLoad(before.heapBytes, after.heapBytes));
        runtimeHeapBytes = std::min(runtimeHeapBytes, aLoad(before.runtimeHeapBytes, after.runtimeHeapBytes));
        privateBytes = std::min(privateBytes, aLoad(before.privateBytes, after.privateBytes));
    }
};

// Runs in a process of its own, in which nothing has used the DLLs yet but their registration. Says on the error
// output what went wrong, and exits with a status that is not 0 then.
[[noreturn]] void LoadAndUnloadBothDlls()
{
    for (const std::string& library : OwnImports())
        if (!HeldByAnyFrame.contains(library))
            Stop("the test imports " + library + ", which would stay loaded while the DLLs load and unload");
    if (!UnloadBothDlls())
        Stop("the DLLs stay loaded before the first DTM");
    if (!FdtTypeLibrary())
        Stop("the FDT type library is not registered");
    UseAndUnload(WarmUpLoads);
    const Holdings first;
    LeastGrowth least;
    for (int round = 1; round <= Rounds; ++round)
    {
        const MemoryInUse before;
        UseAndUnload(LoadsARound);
        least.Take(before, MemoryInUse());
        const Holdings after;
        const std::string loads = std::to_string(round * LoadsARound) + " loads";
        if (after.freeTlsSlots != first.freeTlsSlots)
            Stop(std::to_string(first.freeTlsSlots) + " TLS slots free before " + loads + ", " +
                 std::to_string(after.freeTlsSlots) + " after");
        if (after.typeLibraryReferences != first.typeLibraryReferences)
            Stop(std::to_string(first.typeLibraryReferences) + " references to the FDT type library before " + loads +
                 ", " + std::to_string(after.typeLibraryReferences) + " after");
        if (const std::string gained = HandlesGained(first, after); !gained.empty())
            Stop("open handles after " + loads + ": " + gained);
    }
    const std::string kept = "in the round that grew least, each load kept " + std::to_string(least.heapBytes) +
                             " bytes in the heaps, " + std::to_string(least.runtimeHeapBytes) +
                             " of them in the C runtime's, and " + std::to_string(least.privateBytes) +
                             " bytes of private memory";
    // The DLLs' own code takes all its memory from the C runtime's heap: none of it may stay.
    if (least.heapBytes > BytesALoad || least.runtimeHeapBytes > 0 || least.privateBytes > BytesALoad)
        Stop(kept);
    std::printf("%s\n", kept.c_str());
    std::exit(EXIT_SUCCESS);
}

TEST(DllLoadsDeathTest, LeaveNoSlotHandleOrMemoryBehind)
{
    EXPECT_EXIT(LoadAndUnloadBothDlls(), ::testing::ExitedWithCode(EXIT_SUCCESS), "");
}

} // namespace
