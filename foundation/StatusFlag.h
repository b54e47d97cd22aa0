#pragma once

#include <cstdint>

// How a device is doing, in device-status and audit-trail documents.
enum class StatusFlag : std::uint32_t
{
    Ok = 0,
    Warning = 1,
    Error = 2,
    Invalid = 3,
};

// The text of an fdt:statusFlag attribute; null for any other code.
constexpr const wchar_t* GetStatusText(StatusFlag status) noexcept
{
    switch (status)
    {
    case StatusFlag::Ok:
        return L"ok";
    case StatusFlag::Warning:
        return L"warning";
    case StatusFlag::Error:
        return L"error";
    case StatusFlag::Invalid:
        return L"invalid";
    }
    return nullptr;
}
