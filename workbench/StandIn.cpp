#include "workbench/StandIn.h"

#include "platform/CooperativeTask.h"
#include "platform/Lock.h"

#include <cxxabi.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>

namespace workbench
{
namespace
{

constexpr DWORD FramesSkipped = 1; // Callers itself
// Far more than are kept, since frames outside the system's modules are dropped.
constexpr DWORD FramesSought = 48;
constexpr std::size_t CallersKept = 12;

// Guards g_entries.
Lock g_lock;
std::vector<UnmarkedEntry> g_entries;

std::string NameOf(const std::type_info& type)
{
    // The demangler allocates its result with malloc, hence free. If it fails, the raw name
    // serves.
    int status = 0;
    const std::unique_ptr<char, decltype(&std::free)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                           &std::free);
    return status == 0 && name ? name.get() : type.name();
}

// The system's modules are the program and the two DLLs, which lie beside it or in dist/. Frames in Windows' own DLLs,
// such as COM's marshalling, tell nothing of who called.
bool IsSystemModule(HMODULE module) noexcept
{
    // A DLL that isn't loaded gives null here, which matches no module that Locate passes.
    return module == GetModuleHandleW(nullptr) || module == GetModuleHandleW(L"QMR07_R20A.dll") ||
           module == GetModuleHandleW(L"xtFdtToolkit.dll");
}

std::string Locate(const void* address)
{
    HMODULE module = nullptr;
    // The flag leaves the module's reference count alone, so there is nothing to release.
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<const wchar_t*>(address), &module) ||
        !IsSystemModule(module))
        return {};
    char path[MAX_PATH] = "";
    if (!GetModuleFileNameA(module, path, MAX_PATH))
        return {};
    const char* const name = std::max(std::strrchr(path, '\\'), std::strrchr(path, '/'));
    char located[MAX_PATH + 32];
    // The offset from the module's base does not depend on where it was loaded: base 10000000 and
    // address 10001a2b give "+1a2b".
    std::snprintf(located, sizeof located, "%s+%tx", name ? name + 1 : path,
                  static_cast<const char*>(address) - reinterpret_cast<const char*>(module));
    return located;
}

std::vector<std::string> Callers()
{
    std::array<void*, FramesSought> frames{};
    const USHORT count = RtlCaptureStackBackTrace(FramesSkipped, frames.size(), frames.data(), nullptr);
    std::vector<std::string> callers;
    for (const void* frame : std::span(frames).first(count))
        if (std::string located = Locate(frame); !located.empty() && callers.size() < CallersKept)
            callers.push_back(std::move(located));
    return callers;
}

} // namespace

// Swallows every exception: failing to note an entry must not disturb the call being noted.
void NoteEntryIfUnmarked(const std::type_info& object, const char* method) noexcept
try
{
    if (!OwnCodeOfWorkRuns())
        return;
    UnmarkedEntry entry{NameOf(object), method, Callers()};
    const std::lock_guard lock(g_lock);
    const auto same = std::ranges::find_if(g_entries, [&entry](const UnmarkedEntry& noted) {
        return noted.object == entry.object && noted.method == entry.method && noted.callers == entry.callers;
    });
    (same != g_entries.end() ? *same : g_entries.emplace_back(std::move(entry))).count++;
}
catch (...)
{
}

std::vector<UnmarkedEntry> TakeUnmarkedEntries()
{
    const std::lock_guard lock(g_lock);
    // Leaves an empty list, so counting starts afresh.
    return std::exchange(g_entries, {});
}

std::string Describe(const UnmarkedEntry& entry)
{
    std::string text = entry.object + "::" + entry.method;
    if (entry.count > 1)
        text += ", " + std::to_string(entry.count) + " times";
    for (std::size_t i = 0; i < entry.callers.size(); ++i)
        text += (i == 0 ? ", called from " : " < ") + entry.callers[i];
    return text;
}

} // namespace workbench
