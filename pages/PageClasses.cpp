#include "pages/PageClasses.h"

#include "foundation/GuidText.h"
#include "interfaces/Module.h"
#include "pages/MyPropertyPageBase.h"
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
    return parameter.decimalPlaces == 0 ? L"%d" : L"%." + std::to_wstring(parameter.decimalPlaces) + L'f';
}

template <std::size_t Index>
HRESULT CreatePage(IUnknown* outer, ComPtr<IUnknown>& inner)
{
    const PageDefinition& page = *PagesInRegistrationOrder[Index];
    const PropertyPageResources resources{page.DialogId(), page.TitleId(), page.HelpFileId(), page.DocStringId()};
    return ComObject<CMyPropertyPageBase>::Create(outer, inner, PageClassId(page), resources, GetParameterMap(page));
}

// A class factory passes no argument that could name the page, so each page has a function of its own.
constexpr auto PageCreators = []<std::size_t... Indexes>(std::index_sequence<Indexes...>)
{
    return std::array{&CreatePage<Indexes>...};
}
(std::make_index_sequence<PageCount>());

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
    for (std::size_t index = 0; index < PageCount; ++index)
    {
        const PageDefinition& page = *PagesInRegistrationOrder[index];
        entries.push_back({.clsid = PageClassId(page),
                           .progId = L"QMR07_R20A." + Widened(page.name),
                           .name = Widened(page.name) + Widened(PageUserTypeSuffix),
                           .script = page.ScriptId(),
                           .create = PageCreators[index],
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
