// The start of every test program: an apartment, the DLLs registered, and a name for whatever crashes or hangs.

#include "interfaces/Toolkit.h"
#include "platform/CooperativeWork.h"
#include "tests/support/Testing.h"
#include "workbench/Device.h"
#include "workbench/StandIn.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cwchar>
#include <filesystem>

namespace
{

std::atomic<const ::testing::TestInfo*> g_runningTest;
std::atomic<ULONGLONG> g_lastProgress = GetTickCount64();

[[noreturn]] void Abandon(const char* what)
{
    const ::testing::TestInfo* test = g_runningTest;
    std::printf("[  FAILED  ] %s.%s %s\n", test ? test->test_suite_name() : "(between", test ? test->name() : "tests)",
                what);
    std::fflush(stdout);
    TerminateProcess(GetCurrentProcess(), EXIT_FAILURE);
    __builtin_unreachable();
}

class ProgressListener : public ::testing::EmptyTestEventListener
{
    void OnTestStart(const ::testing::TestInfo& test) override
    {
        g_runningTest = &test;
        g_lastProgress = GetTickCount64();
    }

    // Runs before the result is printed, and fails the test that is still running.
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        for (const workbench::UnmarkedEntry& entry : workbench::TakeUnmarkedEntries())
            ADD_FAILURE() << "work's own code entered a stand-in without marking it as outside code: "
                          << workbench::Describe(entry);
    }
};

DWORD WINAPI WatchForHangs(void*)
{
    const ULONGLONG limit = TestTimeLimit();
    while (GetTickCount64() < g_lastProgress + limit)
        Sleep(1000);
    Abandon("hangs");
}

HMODULE ModuleHolding(const void* address)
{
    HMODULE module = nullptr;
    if (!address) // would name the program
        return nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       static_cast<const wchar_t*>(address), &module);
    return module;
}

// "QMR07_R20A.dll+1a2b3"; false where no module holds the address.
bool PrintInModule(const char* label, const void* address)
{
    const HMODULE module = ModuleHolding(address);
    wchar_t path[MAX_PATH] = L"";
    if (!module || !GetModuleFileNameW(module, path, MAX_PATH))
        return false;
    const auto offset = static_cast<const char*>(address) - reinterpret_cast<const char*>(module);
    std::printf("%s %ls+%tx\n", label, std::filesystem::path(path).filename().c_str(), offset);
    return true;
}

const char* AccessOf(ULONG_PTR kind) noexcept
{
    switch (kind)
    {
    case EXCEPTION_READ_FAULT:
        return "reading";
    case EXCEPTION_WRITE_FAULT:
        return "writing";
    case EXCEPTION_EXECUTE_FAULT:
        return "executing";
    default:
        return "accessing";
    }
}

struct Registers
{
    ULONG_PTR instruction, stack, frame;
};

Registers RegistersOf(const CONTEXT& context) noexcept
{
#ifdef _WIN64
    return {context.Rip, context.Rsp, context.Rbp};
#else
    return {context.Eip, context.Esp, context.Ebp};
#endif
}

// A function of a system DLL that older headers do not declare; null where the system lacks it.
template <class Function>
Function SystemFunction(const wchar_t* dll, const char* name) noexcept
{
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(dll), name)));
}

// The bounds of the calling thread's stack; empty where the system cannot tell them.
struct Stack
{
    ULONG_PTR low = 0, high = 0;

    bool Holds(ULONG_PTR address) const noexcept { return address >= low && address < high; }
};

Stack OwnStack() noexcept
{
    Stack stack;
    if (const auto limits =
            SystemFunction<void(WINAPI*)(ULONG_PTR*, ULONG_PTR*)>(L"kernel32.dll", "GetCurrentThreadStackLimits"))
        limits(&stack.low, &stack.high);
    return stack;
}

// Which thread crashed: the routine it was started with.
void PrintThreadStart()
{
    constexpr int Win32StartAddress = 9;
    const auto query =
        SystemFunction<LONG(WINAPI*)(HANDLE, int, void*, ULONG, ULONG*)>(L"ntdll.dll", "NtQueryInformationThread");
    void* start = nullptr;
    if (query && query(GetCurrentThread(), Win32StartAddress, &start, sizeof start, nullptr) == 0 &&
        !PrintInModule("  thread started at", start))
        std::printf("  thread started at %p\n", start);
}

// What the faulting instruction pointer points at: heap, a mapping or nothing, and the first bytes there.
void PrintRegion(const void* address)
{
    MEMORY_BASIC_INFORMATION region{};
    if (!VirtualQuery(address, &region, sizeof region))
        return;
    std::printf("  region %p+%zx of allocation %p, state %lx, protection %lx, type %lx\n", region.BaseAddress,
                static_cast<size_t>(region.RegionSize), region.AllocationBase, region.State, region.Protect,
                region.Type);
    if (region.State != MEM_COMMIT || (region.Protect & (PAGE_NOACCESS | PAGE_GUARD)))
        return;
    const auto* bytes = static_cast<const unsigned char*>(address);
    const auto readable = static_cast<const unsigned char*>(region.BaseAddress) + region.RegionSize - bytes;
    std::printf("  bytes");
    for (ptrdiff_t i = 0; i < std::min<ptrdiff_t>(readable, 16); ++i)
        std::printf(" %02x", bytes[i]);
    std::printf("\n");
}

// Without symbols, the words on the faulting thread's stack that point into a module are the best trace there is.
// They are read from the stack pointer, or from the frame pointer where the stack pointer has left the stack.
void PrintStack(const Registers& registers, const Stack& stack)
{
    const ULONG_PTR from = stack.Holds(registers.stack)   ? registers.stack
                           : stack.Holds(registers.frame) ? registers.frame
                                                          : 0;
    if (!from)
    {
        std::printf("  neither the stack nor the frame pointer lies on the thread's stack\n");
        return;
    }
    const auto* end = reinterpret_cast<void* const*>(stack.high);
    int shown = 0;
    for (const auto* word = reinterpret_cast<void* const*>(from); word < end && shown < 32; ++word)
        shown += PrintInModule("  on the stack:", *word);
}

// A vectored handler sees a crash first; COM would turn one inside a call between apartments into an HRESULT.
LONG WINAPI OnException(EXCEPTION_POINTERS* exception)
{
    switch (exception->ExceptionRecord->ExceptionCode)
    {
    case EXCEPTION_ACCESS_VIOLATION:
    case EXCEPTION_ILLEGAL_INSTRUCTION:
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
    case EXCEPTION_STACK_OVERFLOW: {
        const EXCEPTION_RECORD& record = *exception->ExceptionRecord;
        std::printf("exception %08lX in thread %lu", record.ExceptionCode, GetCurrentThreadId());
        if (record.ExceptionCode == EXCEPTION_ACCESS_VIOLATION && record.NumberParameters >= 2)
            std::printf(", %s %p", AccessOf(record.ExceptionInformation[0]),
                        reinterpret_cast<void*>(record.ExceptionInformation[1]));
        if (!PrintInModule("\n  at", record.ExceptionAddress))
            std::printf("\n  at %p, in no module\n", record.ExceptionAddress);
        const Registers registers = RegistersOf(*exception->ContextRecord);
        const Stack stack = OwnStack();
        std::printf("  instruction %p, stack %p%s, frame %p\n", reinterpret_cast<void*>(registers.instruction),
                    reinterpret_cast<void*>(registers.stack), stack.Holds(registers.stack) ? "" : " (not its stack)",
                    reinterpret_cast<void*>(registers.frame));
        PrintThreadStart();
        PrintRegion(record.ExceptionAddress);
        PrintStack(registers, stack);
        Abandon("crashed");
    }
    default:
        return EXCEPTION_CONTINUE_SEARCH;
    }
}

} // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new ProgressListener);
    AddVectoredExceptionHandler(0, OnException);
    std::signal(SIGABRT, [](int) { Abandon("aborted"); });
    CloseHandle(CreateThread(nullptr, 0, WatchForHangs, nullptr, 0, nullptr));

    ThrowIfFailed(OleInitialize(nullptr));
    ThrowIfFailed(workbench::RegisterFdtTypeLibrary());
    ThrowIfFailed(CallEntryPoint(L"xtFdtToolkit.dll", "DllRegisterServer"));
    ThrowIfFailed(CallEntryPoint(L"QMR07_R20A.dll", "DllRegisterServer"));
    WatchCooperativeWorkOf(CLSID_xtWorkerThread); // the work of the DLLs, beside that of the tests' own code
    const int result = RUN_ALL_TESTS();
    OleUninitialize();
    return result;
}
