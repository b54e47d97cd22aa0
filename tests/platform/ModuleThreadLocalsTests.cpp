// Each DLL keeps its thread_local variables, the C++ library's among them, behind a TLS slot of its own, which it gives
// back when it unloads. A small DLL linked the same way stands in for the product's, whose usual work throws nothing.

#include "platform/Handles.h"
#include "platform/Module.h"
#include "tests/support/Testing.h"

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

} // namespace
