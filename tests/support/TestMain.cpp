// The start of every test program: an apartment, the DLLs registered, and a name for whatever crashes or hangs.

#include "tests/support/Testing.h"
#include "workbench/Device.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <thread>

namespace
{

constexpr ULONGLONG TestTimeLimit = 180'000;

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
};

void WatchForHangs()
{
    while (GetTickCount64() < g_lastProgress + TestTimeLimit)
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

// Without symbols, the words on the faulting thread's stack that point into a module are the best trace there is.
void PrintStack(const CONTEXT& context)
{
#ifdef _WIN64
    const auto* word = reinterpret_cast<void* const*>(context.Rsp);
#else
    const auto* word = reinterpret_cast<void* const*>(context.Esp);
#endif
    MEMORY_BASIC_INFORMATION region{};
    if (!VirtualQuery(word, &region, sizeof region))
        return;
    const auto* end = reinterpret_cast<void* const*>(static_cast<const char*>(region.BaseAddress) + region.RegionSize);
    for (int shown = 0; word < end && shown < 32; ++word)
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
        PrintStack(*exception->ContextRecord);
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
    std::thread(WatchForHangs).detach();

    ThrowIfFailed(OleInitialize(nullptr));
    ThrowIfFailed(workbench::RegisterFdtTypeLibrary());
    ThrowIfFailed(CallEntryPoint(L"xtFdtToolkit.dll", "DllRegisterServer"));
    ThrowIfFailed(CallEntryPoint(L"QMR07_R20A.dll", "DllRegisterServer"));
    const int result = RUN_ALL_TESTS();
    OleUninitialize();
    return result;
}
