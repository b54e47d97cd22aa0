/*
 * Turns HRESULTs and VARIANTs into readable text, calls into the built DLLs, measures what the
 * process holds, and waits while messages are dispatched. The measuring functions keep no state
 * between calls: a leak shows as the difference between two readings. The default wait of
 * PumpUntil comes from TestWaitTime and that from TestTimeLimit, so one environment variable
 * stretches both.
 */
#include "tests/support/Testing.h"

#include "foundation/DisplayText.h"
#include "foundation/GuidText.h"
#include "foundation/Streams.h"
#include "foundation/Text.h"
#include "platform/Event.h"
#include "platform/Module.h"
#include "platform/SafeArray.h"

#include <malloc.h>
#include <winternl.h>

#include <algorithm>
#include <cstddef>
#include <cwchar>
#include <fstream>

::testing::AssertionResult ResultIs(const char*, const char* call, HRESULT expected, HRESULT actual)
{
    if (actual == expected)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << call << ToAnsi(FormatBSTR(L" gave 0x%08X, not 0x%08X", actual, expected));
}

std::wstring Describe(const VARIANT& value)
{
    std::wstring items;
    for (const VARIANT& item : ElementsOf<VARIANT>(value))
        items += (items.empty() ? L"" : L", ") + Describe(item);
    const std::wstring content = value.vt == VT_LIST ? L'[' + items + L']' : VariantToDisplayText(value).str();
    // A value without display text, such as an empty one, gives its type alone, without a space
    // behind it.
    return VarTypeToString(value.vt).str() + (content.empty() ? L"" : L" ") + content;
}

// GoogleTest picks this overload by the argument's type when a Bstr appears in a failure message.
void PrintTo(const Bstr& text, std::ostream* out)
{
    *out << ::testing::PrintToString(text.str());
}

std::vector<BYTE> ContentOf(IStream* memoryStream)
{
    Variant bytes;
    // An ASSERT would not compile here, since it returns without a value. After a failure the
    // function goes on with what the Variant holds.
    EXPECT_OK(StreamToSafeArray(memoryStream, bytes));
    return {ElementsOf<BYTE>(bytes).begin(), ElementsOf<BYTE>(bytes).end()};
}

ULONG ReferencesTo(IUnknown* object)
{
    // Release answers the count without the reference just added, so an object with a single owner
    // gives 1.
    object->AddRef();
    return object->Release();
}

std::filesystem::path DistFolder()
{
    // For a program at work/build/tests.exe this is work/dist.
    return std::filesystem::path(ModuleFileName()).parent_path().parent_path() / L"dist";
}

HRESULT CallEntryPoint(const wchar_t* dll, const char* name)
{
    // Holds the DLL until the entry point has returned, and lets go of it on the early return too.
    const Unique<HMODULE, FreeLibrary> library(LoadLibraryW((DistFolder() / dll).c_str()));
    const FARPROC entry = library ? GetProcAddress(library.get(), name) : nullptr;
    RETURN_HR_IF(LastErrorResult(), !entry);
    return reinterpret_cast<HRESULT(WINAPI*)()>(reinterpret_cast<void*>(entry))();
}

bool BothDllsCanUnload()
{
    return CallEntryPoint(L"QMR07_R20A.dll", "DllCanUnloadNow") == S_OK &&
           CallEntryPoint(L"xtFdtToolkit.dll", "DllCanUnloadNow") == S_OK;
}

std::size_t FreeTlsSlots()
{
    std::vector<DWORD> taken;
    // The slots are all held until the count is done: one freed at once would be handed out again,
    // and the loop would not end.
    for (DWORD slot; (slot = TlsAlloc()) != TLS_OUT_OF_INDEXES;)
        taken.push_back(slot);
    for (const DWORD slot : taken)
        TlsFree(slot);
    return taken.size();
}

namespace
{

std::wstring ObjectTypeOf(HANDLE handle)
{
    // The spare 256 bytes take the characters of the type name, which lie outside the structure
    // itself.
    alignas(PUBLIC_OBJECT_TYPE_INFORMATION) std::byte information[sizeof(PUBLIC_OBJECT_TYPE_INFORMATION) + 256];
    if (!NT_SUCCESS(NtQueryObject(handle, ObjectTypeInformation, information, sizeof information, nullptr)))
        return L"?";
    // Length counts bytes, not characters: 10 for "Event", which makes 5 characters of 2 bytes.
    const UNICODE_STRING& name = reinterpret_cast<const PUBLIC_OBJECT_TYPE_INFORMATION*>(information)->TypeName;
    return std::wstring(name.Buffer, name.Length / sizeof(wchar_t));
}

} // namespace

std::map<std::wstring, std::size_t> OpenHandles()
{
    // A process's handles are small multiples of 4, the lowest free one first.
    constexpr std::uintptr_t HighestHandle = 0x10000;
    std::map<std::wstring, std::size_t> open;
    for (std::uintptr_t value = 4; value < HighestHandle; value += 4)
    {
        const auto handle = reinterpret_cast<HANDLE>(value);
        // The call fails for a number that is no open handle, so gaps between the handles are
        // passed over.
        if (DWORD flags = 0; GetHandleInformation(handle, &flags))
            ++open[ObjectTypeOf(handle)];
    }
    return open;
}

std::size_t CommittedPrivateBytes()
{
    std::size_t bytes = 0;
    MEMORY_BASIC_INFORMATION region{};
    // Goes from the end of one region to the start of the next, until VirtualQuery fails beyond
    // the last one. Reserved, mapped and image memory adds nothing.
    for (auto* address = static_cast<const std::byte*>(nullptr); VirtualQuery(address, &region, sizeof region);
         address = static_cast<const std::byte*>(region.BaseAddress) + region.RegionSize)
        bytes += region.State == MEM_COMMIT && region.Type == MEM_PRIVATE ? region.RegionSize : 0;
    return bytes;
}

namespace
{

constexpr ULONGLONG DefaultTestTimeLimit = 180'000;
constexpr ULONGLONG DefaultWaitTime = 20'000;

} // namespace

ULONGLONG TestTimeLimit() noexcept
{
    wchar_t text[16] = L"";
    const DWORD length = GetEnvironmentVariableW(L"QMR07_TEST_SECONDS", text, std::size(text));
    // A missing variable gives length 0, and one too long for the buffer gives the size it would
    // need. Both lead to the default, as does a text that does not start with a number.
    const unsigned long seconds = length > 0 && length < std::size(text) ? std::wcstoul(text, nullptr, 10) : 0;
    return seconds ? seconds * 1000ULL : DefaultTestTimeLimit;
}

DWORD TestWaitTime() noexcept
{
    // With 600 seconds allowed this is 20'000 * 600'000 / 180'000 = 66'666 ms. The maximum keeps a
    // limit below 180 s from shortening the wait.
    return static_cast<DWORD>(DefaultWaitTime * std::max(TestTimeLimit(), DefaultTestTimeLimit) / DefaultTestTimeLimit);
}

bool PumpUntil(const std::function<bool()>& condition)
{
    return PumpUntil(condition, TestWaitTime());
}

bool PumpUntil(const std::function<bool()>& condition, DWORD milliseconds)
{
    constexpr DWORD pollTime = 2;
    const CEventHandle never;
    // The condition is checked before the clock, so one that already holds gives true even with 0
    // milliseconds.
    for (const ULONGLONG end = GetTickCount64() + milliseconds; !condition();)
    {
        if (GetTickCount64() > end)
            return false;
        WaitWithMessageLoop(never.get(), pollTime);
    }
    return true;
}

namespace
{

std::size_t BytesInUse(HANDLE heap)
{
    // The lock keeps other threads from changing the heap during the walk. The walk starts at the
    // first block because the entry is zeroed.
    HeapLock(heap);
    std::size_t bytes = 0;
    PROCESS_HEAP_ENTRY entry{};
    while (HeapWalk(heap, &entry))
        bytes += entry.wFlags & PROCESS_HEAP_ENTRY_BUSY ? entry.cbData : 0;
    HeapUnlock(heap);
    return bytes;
}

} // namespace

std::size_t HeapBytesInUse()
{
    // The 16 spare places are for heaps that appear between the two calls. The second count then
    // cuts off what was not filled.
    std::vector<HANDLE> heaps(GetProcessHeaps(0, nullptr) + 16);
    heaps.resize(GetProcessHeaps(static_cast<DWORD>(heaps.size()), heaps.data()));
    std::size_t bytes = 0;
    for (const HANDLE heap : heaps)
        bytes += BytesInUse(heap);
    return bytes;
}

std::size_t RuntimeHeapBytesInUse()
{
    return BytesInUse(reinterpret_cast<HANDLE>(_get_heap_handle()));
}

TemporaryFolder::TemporaryFolder()
{
    Bstr name;
    ThrowIfFailed(CreateGuidString(name));
    m_path = std::filesystem::temp_directory_path() / name.str();
    std::filesystem::create_directory(m_path);
}

TemporaryFolder::~TemporaryFolder()
{
    // With an error code, a file that is still open cannot make the destructor throw; what could
    // not be removed stays behind.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

std::filesystem::path TemporaryFolder::Write(const std::filesystem::path& name, std::string_view content) const
{
    const std::filesystem::path file = m_path / name;
    std::filesystem::create_directories(file.parent_path());
    // Binary mode keeps line ends as given. The temporary stream closes at the end of the
    // statement, so the content is written out before the path is returned.
    std::ofstream(file, std::ios::binary) << content;
    return file;
}
