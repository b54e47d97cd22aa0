#pragma once

// The binary that this code is linked into: its handle, its resources and its lock count.

#include "platform/Result.h"

#include <string>
#include <string_view>

HINSTANCE ModuleInstance() noexcept;
std::wstring ModuleFileName();

// The bytes of a resource; empty when there is none.
std::string_view ModuleResource(const wchar_t* type, UINT id) noexcept;

// A text of the string table; empty when there is none.
std::wstring ModuleString(UINT id);

void LockModule() noexcept;
void UnlockModule() noexcept;
bool IsModuleLocked() noexcept;

// Keeps DllCanUnloadNow answering S_FALSE.
class ModuleLock
{
public:
    ModuleLock() noexcept { LockModule(); }
    ModuleLock(const ModuleLock&) = delete;
    ModuleLock& operator=(const ModuleLock&) = delete;
    ~ModuleLock() { UnlockModule(); }
};
