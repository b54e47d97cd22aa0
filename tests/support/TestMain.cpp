// The start of every test program: an apartment, the DLLs registered, and a name for whatever crashes or hangs.

#include "tests/support/Testing.h"
#include "workbench/Device.h"

#include <atomic>
#include <csignal>
#include <cstdio>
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

// A vectored handler sees a crash first; COM would turn one inside a call between apartments into an HRESULT.
LONG WINAPI OnException(EXCEPTION_POINTERS* exception)
{
    switch (exception->ExceptionRecord->ExceptionCode)
    {
    case EXCEPTION_ACCESS_VIOLATION:
    case EXCEPTION_ILLEGAL_INSTRUCTION:
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
    case EXCEPTION_STACK_OVERFLOW:
        std::printf("exception %08lX at %p\n", exception->ExceptionRecord->ExceptionCode,
                    exception->ExceptionRecord->ExceptionAddress);
        Abandon("crashed");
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
