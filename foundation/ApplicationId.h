/*
 * Maps the standard FDT function purposes between numeric ids and attribute texts. Both lookups
 * scan the same table, at compile time too if wanted, so a new purpose needs an enumerator and a
 * row.
 */
#pragma once

// The standard purposes that FDT knows for a function. Free of Windows: generators include it.

#include <cstdint>
#include <string_view>

// The values are written out, so an insertion does not renumber the others.
enum class ApplicationId : std::int32_t
{
    None = 0,
    AdjustSetValue = 1,
    AssetManagement = 2,
    AuditTrail = 3,
    Configuration = 4,
    Diagnosis = 5,
    Force = 6,
    Management = 7,
    Observe = 8,
    OfflineCompare = 9,
    OfflineParameterize = 10,
    OnlineCompare = 11,
    OnlineParameterize = 12,
    MainOperation = 13,
};

struct ApplicationIdName
{
    ApplicationId id;
    const wchar_t* name;
};

// None has no row, which is why its name is null. The rows may stand in any order, since nothing
// indexes the table by id.
inline constexpr ApplicationIdName ApplicationIdNames[] = {
    {ApplicationId::AdjustSetValue, L"fdtAdjustSetValue"},
    {ApplicationId::AssetManagement, L"fdtAssetManagement"},
    {ApplicationId::AuditTrail, L"fdtAuditTrail"},
    {ApplicationId::Configuration, L"fdtConfiguration"},
    {ApplicationId::Diagnosis, L"fdtDiagnosis"},
    {ApplicationId::Force, L"fdtForce"},
    {ApplicationId::Management, L"fdtManagement"},
    {ApplicationId::Observe, L"fdtObserve"},
    {ApplicationId::OfflineCompare, L"fdtOfflineCompare"},
    {ApplicationId::OfflineParameterize, L"fdtOfflineParameterize"},
    {ApplicationId::OnlineCompare, L"fdtOnlineCompare"},
    {ApplicationId::OnlineParameterize, L"fdtOnlineParameterize"},
    {ApplicationId::MainOperation, L"fdtMainOperation"},
};

// The text of an applicationId attribute; null for an id that has none.
constexpr const wchar_t* GetApplicationIdName(ApplicationId id) noexcept
{
    for (const ApplicationIdName& row : ApplicationIdNames)
        if (row.id == id)
            return row.name;
    return nullptr;
}

// None for any other text.
constexpr ApplicationId ApplicationIdFromName(std::wstring_view name) noexcept
{
    // The whole text must match, including case: "fdtObserve" gives Observe, while "Observe" and
    // "fdtobserve" give None.
    for (const ApplicationIdName& row : ApplicationIdNames)
        if (row.name == name)
            return row.id;
    return ApplicationId::None;
}
