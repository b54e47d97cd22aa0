#include "pages/PageClasses.h"

#include "foundation/GuidText.h"
#include "interfaces/Module.h"
#include "pages/DevicePages.h"
#include "pages/PageLayout.h"

namespace
{

constexpr ULONG RefreshPeriod = 5000; // milliseconds

std::wstring Widened(std::string_view ascii)
{
    return {ascii.begin(), ascii.end()};
}

std::wstring DisplayFormatOf(const DeviceParameter& parameter)
{
    if (parameter.values.kind != ParameterValueKind::Plain)
        return L"";
    return parameter.decimalPlaces == 0 ? WholeNumberFormat : L"%." + std::to_wstring(parameter.decimalPlaces) + L'f';
}

} // namespace

CLSID PageClassId(const PageDefinition& page)
{
    CLSID clsid{};
    ThrowIfFailed(StringToGuid(Widened(page.clsid), clsid));
    return clsid;
}

std::vector<CLSID> PageClassIds()
{
    std::vector<CLSID> ids;
    for (const PageDefinition& page : PageTable)
        ids.push_back(PageClassId(page));
    return ids;
}

std::vector<ClassEntry> PageClassEntries()
{
    std::vector<ClassEntry> entries;
    for (const PageDefinition* page : PagesInRegistrationOrder)
    {
        entries.push_back({.clsid = PageClassId(*page),
                           .progId = L"QMR07_R20A." + Widened(page->name),
                           .name = Widened(page->name) + Widened(PageUserTypeSuffix),
                           .script = page->ScriptId(),
                           .create = PageCreators[page - PageTable],
                           .library = LIBID_QMR07_R20ALib});
    }
    return entries;
}

// What the device only reports is never editable, and is refreshed while its page shows.
std::vector<CActXParInfo> GetParameterMap(const PageDefinition& page)
{
    std::vector<CActXParInfo> rows;
    for (const RowLayout& row : LayOutRows(page))
    {
        const bool cyclic = !row.parameter.writable;
        rows.push_back({.parameterId = row.parameter.id,
                        .label = L"not set",
                        .valueControlId = row.ValueId(),
                        .format = DisplayFormatOf(row.parameter),
                        .state = 0,
                        .rowOptions = 0,
                        .stateMask = cyclic ? ~ROW_STATE_EDITABLE : ROW_STATE_ALL,
                        .cycleTime = cyclic ? RefreshPeriod : 0,
                        .unitControlId = row.UnitId(),
                        .labelControlId = row.labelId});
    }
    return rows;
}
