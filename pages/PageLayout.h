#pragma once

// What follows from a row's parameter and its place in the page table. Free of Windows, like the table.

#include "pages/PageTable.h"
#include "parameters/DeviceTable.h"

#include <vector>

// In dialog units.
namespace page_layout
{

struct Column
{
    int x;
    int width;
};

inline constexpr int Width = 350;
inline constexpr int TopMargin = 10;
inline constexpr int BottomMargin = 55;
inline constexpr Column Label{20, 150};
inline constexpr Column Value{180, 100};
inline constexpr Column Unit{290, 40};
inline constexpr Column WideValue{180, 165}; // for a list with long entries, which then has no room for a unit
inline constexpr Column NoUnit{345, 0};
inline constexpr std::size_t LongestNarrowEntry = 24; // characters
inline constexpr int LineHeight = 12;
inline constexpr int LabelHeight = 17; // the longest names take two lines
inline constexpr int DroppedListHeight = 120;
inline constexpr int BitListHeight = 50;
inline constexpr int LinePitch = 20;
inline constexpr int BitListPitch = 55;

} // namespace page_layout

// The control ids run on through all pages.
inline constexpr int FirstPageControlId = 4000;
inline constexpr int ControlsPerRow = 3;

struct RowLayout
{
    const DeviceParameter& parameter;
    int labelId;
    int top;

    constexpr int ValueId() const { return labelId + 1; }
    constexpr int UnitId() const { return labelId + 2; }

    constexpr bool IsWide() const
    {
        const auto isLong = [](const ListEntry& entry) {
            return std::wstring_view(entry.label).size() > page_layout::LongestNarrowEntry;
        };
        return std::wstring_view(parameter.unit).empty() && std::ranges::any_of(parameter.values.entries, isLong);
    }

    // Where the next row starts.
    constexpr int Bottom() const
    {
        return top + (parameter.values.kind == ParameterValueKind::BitEnumeration ? page_layout::BitListPitch
                                                                                  : page_layout::LinePitch);
    }
};

// The page is one of PageTable.
inline std::vector<RowLayout> LayOutRows(const PageDefinition& page)
{
    int labelId = FirstPageControlId;
    for (const PageDefinition& earlier : std::span(PageTable, &page))
        labelId += ControlsPerRow * static_cast<int>(earlier.rows.size());

    std::vector<RowLayout> rows;
    for (const PageRow id : page.rows)
    {
        rows.push_back(
            {*FindDeviceParameter(id), labelId, rows.empty() ? page_layout::TopMargin : rows.back().Bottom()});
        labelId += ControlsPerRow;
    }
    return rows;
}

static_assert(std::ranges::all_of(PageTable,
                                  [](const PageDefinition& page) {
                                      return !page.rows.empty() && std::ranges::all_of(page.rows, FindDeviceParameter);
                                  }),
              "every page has rows, and every row is a parameter of the device");
