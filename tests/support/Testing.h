#pragma once

// What every test file needs.

#include "platform/ComPtr.h"
#include "platform/Variant.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <vector>

using Texts = std::vector<std::wstring>;

::testing::AssertionResult ResultIs(const char*, const char* call, HRESULT expected, HRESULT actual);

#define EXPECT_RESULT(expected, call) EXPECT_PRED_FORMAT2(ResultIs, expected, call)
#define ASSERT_RESULT(expected, call) ASSERT_PRED_FORMAT2(ResultIs, expected, call)
#define EXPECT_OK(call) EXPECT_RESULT(S_OK, call)
#define ASSERT_OK(call) ASSERT_RESULT(S_OK, call)

// Type and content in one text, such as "VT_UI2 5" or "VT_VARIANT | VT_ARRAY [VT_I4 1, VT_BSTR a]".
std::wstring Describe(const VARIANT& value);

void PrintTo(const Bstr& text, std::ostream* out);

std::vector<BYTE> ContentOf(IStream* memoryStream);

ULONG ReferencesTo(IUnknown* object);

// The folder with the DLLs under test.
std::filesystem::path DistFolder();

// Calls an entry point without arguments, such as DllCanUnloadNow, of a DLL in DistFolder.
HRESULT CallEntryPoint(const wchar_t* dll, const char* name);

bool BothDllsCanUnload();

// A process has a fixed number of TLS slots, shared by all its modules.
std::size_t FreeTlsSlots();

// The process's open handles by the type of their object, such as L"Event", counted one by one: Wine's
// GetProcessHandleCount answers 0.
std::map<std::wstring, std::size_t> OpenHandles();

// The private memory that the process has committed: its heaps, stacks and fibers, and what it allocates itself.
std::size_t CommittedPrivateBytes();

// How long a test may run before it counts as hanging: 180 s, or the seconds that QMR07_TEST_SECONDS allows a slower
// machine, such as an emulated one.
ULONGLONG TestTimeLimit() noexcept;

// How long a test waits for what is to come: 20 s, more on a machine that allows a test more time, in the same measure.
DWORD TestWaitTime() noexcept;

// Dispatches messages until the condition holds. False when it does not within TestWaitTime.
bool PumpUntil(const std::function<bool()>& condition);
// Within the given time, as it is: for a wait that is to pass, or a condition that must not come to hold meanwhile.
bool PumpUntil(const std::function<bool()>& condition, DWORD milliseconds);

// The bytes in use in all the process's heaps: the system's own too, which the DTM's use of COM can make grow.
std::size_t HeapBytesInUse();

// The bytes in use in the C runtime's heap, from which the DLLs' own code and this program take their memory, and the
// system's code under Wine does not.
std::size_t RuntimeHeapBytesInUse();

// An empty folder that goes away with everything in it.
class TemporaryFolder
{
public:
    TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    ~TemporaryFolder();

    const std::filesystem::path& Path() const { return m_path; }

    // Creates the folders on the way.
    std::filesystem::path Write(const std::filesystem::path& name, std::string_view content) const;

private:
    std::filesystem::path m_path;
};
