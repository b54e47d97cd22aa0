/*
 * Finds the binary's own handle, reads its path and resources through it, and keeps an atomic lock
 * count that threads can change at once.
 */
#include "platform/Module.h"

#include <atomic>

extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace
{

std::atomic<long> g_locks;

} // namespace

HINSTANCE ModuleInstance() noexcept
{
    // The linker places __ImageBase at the module's load address, which is its HINSTANCE, so
    // nothing has to be stored at load.
    return reinterpret_cast<HINSTANCE>(&__ImageBase);
}

std::wstring ModuleFileName()
{
    for (std::wstring path(MAX_PATH, L'\0');; path.resize(path.size() * 2))
    {
        const DWORD length = GetModuleFileNameW(ModuleInstance(), path.data(), static_cast<DWORD>(path.size()));
        // A path that does not fit returns the full buffer size, so the buffer doubles, from 260
        // to 520 and on. A failure returns 0 and gives an empty path.
        if (length < path.size())
            return path.substr(0, length);
    }
}

std::string_view ModuleResource(const wchar_t* type, UINT id) noexcept
{
    const HRSRC resource = FindResourceW(ModuleInstance(), MAKEINTRESOURCEW(id), type);
    const HGLOBAL data = resource ? LoadResource(ModuleInstance(), resource) : nullptr;
    if (!data)
        return {};
    // The view points into the loaded module and must not outlive it.
    return {static_cast<const char*>(LockResource(data)), SizeofResource(ModuleInstance(), resource)};
}

std::wstring ModuleString(UINT id)
{
    // With a buffer size of 0, LoadStringW hands out a pointer into the resource.
    const wchar_t* text = nullptr;
    const int length = LoadStringW(ModuleInstance(), id, reinterpret_cast<wchar_t*>(&text), 0);
    // The text in the resource is not terminated, so the length is needed.
    return length > 0 ? std::wstring(text, length) : std::wstring();
}

void LockModule() noexcept
{
    ++g_locks;
}

void UnlockModule() noexcept
{
    --g_locks;
}

bool IsModuleLocked() noexcept
{
    return g_locks != 0;
}
