// Each DLL keeps its thread_local variables, the C++ library's among them, behind a TLS slot of its own, which it gives
// back when it unloads, and on 32 bits the frame records that its exceptions unwind through in a registry of its own. A
// small DLL linked the same way stands in for the product's, whose usual work throws nothing.

#include "platform/Handles.h"
#include "platform/Module.h"
#include "tests/support/Testing.h"

#include <array>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

constexpr wchar_t ModuleName[] = L"ThreadLocals.dll";
constexpr int Loads = 3;
constexpr DWORD CallersError = ERROR_INVALID_DATA;

// What one thread sees of the module's thread_local variables.
struct ThreadView
{
    int firstCount = 0;
    int secondCount = 0;
    bool caught = false;
    std::vector<DWORD> lastErrors; // after each of the calls, for each of which the thread set CallersError
};

class LoadedModule
{
public:
    LoadedModule() : m_module(LoadLibraryW(ModuleName)) {}

    bool Loaded() const noexcept { return m_module.get() != nullptr; }

    ThreadView ViewFromThisThread() const
    {
        const auto count = Entry<int (*)()>("CountCallOnThisThread");
        const auto catchOwn = Entry<BOOL (*)()>("CatchOwnException");
        ThreadView view;
        const auto keepingError = [&view](auto call) {
            SetLastError(CallersError);
            const auto result = call();
            view.lastErrors.push_back(GetLastError());
            return result;
        };
        view.firstCount = keepingError(count);
        view.secondCount = keepingError(count);
        view.caught = keepingError(catchOwn);
        return view;
    }

    // What an exception that goes through three calls of the module destroyed on its way, on each of several threads
    // that throw at once.
    template <std::size_t Threads>
    std::array<int, Threads> UnwoundOnThreadsAtOnce() const
    {
        struct Thrower
        {
            int (*unwindThroughThreeCalls)();
            HANDLE start;
            int unwound;

            static DWORD WINAPI Run(void* context)
            {
                auto& thrower = *static_cast<Thrower*>(context);
                WaitForSingleObject(thrower.start, INFINITE);
                thrower.unwound = thrower.unwindThroughThreeCalls();
                return 0;
            }
        };
        const UniqueHandle start(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        std::array<Thrower, Threads> throwers;
        std::array<UniqueHandle, Threads> threads;
        for (std::size_t i = 0; i < Threads; ++i)
        {
            throwers[i] = {Entry<int (*)()>("UnwindThroughThreeCalls"), start.get(), 0};
            threads[i] = UniqueHandle(CreateThread(nullptr, 0, Thrower::Run, &throwers[i], 0, nullptr));
        }
        SetEvent(start.get());
        std::array<int, Threads> unwound;
        for (std::size_t i = 0; i < Threads; ++i)
        {
            EXPECT_TRUE(threads[i] && WaitForSingleObject(threads[i].get(), 10000) == WAIT_OBJECT_0);
            unwound[i] = throwers[i].unwound;
        }
        return unwound;
    }

    ThreadView ViewFromAnotherThread() const
    {
        Call call{*this, {}};
        const UniqueHandle thread(CreateThread(nullptr, 0, ViewFromCallingThread, &call, 0, nullptr));
        EXPECT_TRUE(thread && WaitForSingleObject(thread.get(), 10000) == WAIT_OBJECT_0);
        return call.view;
    }

private:
    struct Call
    {
        const LoadedModule& module;
        ThreadView view;
    };

    static DWORD WINAPI ViewFromCallingThread(void* context)
    {
        auto& call = *static_cast<Call*>(context);
        call.view = call.module.ViewFromThisThread();
        return 0;
    }

    template <class Function>
    Function Entry(const char* name) const
    {
        return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(m_module.get(), name)));
    }

    Unique<HMODULE, FreeLibrary> m_module;
};

void ExpectFreshCopies(const ThreadView& view)
{
    EXPECT_EQ(11, view.firstCount);
    EXPECT_EQ(12, view.secondCount);
    EXPECT_TRUE(view.caught);
}

TEST(ModuleThreadLocals, EachThreadHasItsOwnCopiesAndAnUnloadGivesBackTheSlot)
{
    ASSERT_FALSE(GetModuleHandleW(ModuleName));
    std::size_t before = 0;
    for (int load = 0; load <= Loads; ++load)
    {
        SCOPED_TRACE(::testing::Message() << "load " << load);
        if (load == 1)
            before = FreeTlsSlots();
        {
            const LoadedModule module;
            ASSERT_TRUE(module.Loaded());
            ExpectFreshCopies(module.ViewFromThisThread());
            ExpectFreshCopies(module.ViewFromAnotherThread());
        }
        ASSERT_FALSE(GetModuleHandleW(ModuleName));
    }
    EXPECT_EQ(before, FreeTlsSlots());
}

// The thread's last error is still the caller's after a call that sets none, as it is with the compiler's own
// emulation, whatever the call did with thread_local variables: the first use on a thread, a later one, a throw and
// catch.
TEST(ModuleThreadLocals, KeepTheCallersLastError)
{
    const LoadedModule module;
    ASSERT_TRUE(module.Loaded());
    const std::vector<DWORD> unchanged(3, CallersError);
    EXPECT_EQ(unchanged, module.ViewFromThisThread().lastErrors);
    EXPECT_EQ(unchanged, module.ViewFromAnotherThread().lastErrors);
}

// The end of the process stops its other threads wherever they are, one perhaps inside the module's thread-local code
// with its lock held: the module, loaded until then, must not wait for it. A program of its own ends so.
TEST(ModuleThreadLocals, LeaveTheirCopiesToTheEndOfTheProcess)
{
    constexpr DWORD Patience = 30'000; // where the module waits, the process never ends
    const std::wstring program =
        (std::filesystem::path(ModuleFileName()).parent_path() / L"ThreadLocalsAtProcessEnd.exe").wstring();
    std::wstring command = L"\"" + program + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    ASSERT_TRUE(CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                               &started));
    const UniqueHandle process(started.hProcess), thread(started.hThread);
    const bool ended = WaitForSingleObject(process.get(), Patience) == WAIT_OBJECT_0;
    if (!ended)
        TerminateProcess(process.get(), EXIT_FAILURE);
    DWORD exitCode = STILL_ACTIVE;
    GetExitCodeProcess(process.get(), &exitCode);
    EXPECT_TRUE(ended) << "the process does not end";
    EXPECT_EQ(exitCode, 0u);
}

// On 32 bits the first exception after a load sorts the module's frames, which threads that throw at once must not see
// half done.
TEST(ModuleThreadLocals, AnExceptionUnwindsThroughThreeCallsOfTheModuleOnThreadsThatThrowAtOnce)
{
    constexpr int UnwoundObjects = 2; // the handler of another kind in the middle does not catch it
    for (int load = 0; load < Loads; ++load)
    {
        SCOPED_TRACE(::testing::Message() << "load " << load);
        const LoadedModule module;
        ASSERT_TRUE(module.Loaded());
        for (const int unwound : module.UnwoundOnThreadsAtOnce<4>())
            EXPECT_EQ(UnwoundObjects, unwound);
    }
}

} // namespace
