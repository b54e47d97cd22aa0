// Writes the dialogs, strings and registry scripts of the device pages, and their part of the type library.
// Usage: GeneratePages <resource script> <IDL file>

#include "pages/PageLayout.h"

#include <fstream>
#include <iomanip>
#include <iostream>
#include <string>

namespace
{

using namespace page_layout;

struct ControlType
{
    const char* windowClass;
    const char* style;
    int height;
};

// SS_LEFT wraps a long name onto further lines within LabelHeight, while SS_LEFTNOWORDWRAP keeps
// the unit on one line and clips it.
constexpr ControlType LabelControl{"Static", "SS_LEFT", LabelHeight};
constexpr ControlType UnitControl{"Static", "SS_LEFTNOWORDWRAP", LineHeight};

ControlType ValueControlOf(const DeviceParameter& parameter)
{
    switch (parameter.values.kind)
    {
    case ParameterValueKind::Enumeration:
        // The height of a drop-down combo box in a dialog counts its opened list too, so it is not
        // LineHeight.
        return {"ComboBox", "WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWNLIST", DroppedListHeight};
    case ParameterValueKind::BitEnumeration:
        // Several bits can be on at once, hence LBS_MULTIPLESEL. LBS_NOINTEGRALHEIGHT keeps the
        // height that the layout reserves, where the list box would otherwise shrink to whole
        // lines.
        return {"ListBox", "WS_VSCROLL | WS_BORDER | WS_TABSTOP | LBS_NOTIFY | LBS_MULTIPLESEL | LBS_NOINTEGRALHEIGHT",
                BitListHeight};
    default:
        return {"Edit", "WS_BORDER | WS_TABSTOP | ES_LEFT", LineHeight};
    }
}

// Such as "P001": what a label says until the DTM gives it the parameter's name.
std::string KeypadName(const DeviceParameter& parameter)
{
    const std::wstring_view name = parameter.name;
    // The name must contain a space: what stands before the first one is taken, so "P001 Voltage"
    // gives "P001". Each character is narrowed by itself, which keeps only ASCII intact.
    return {name.begin(), name.begin() + name.find(L' ')};
}

// The text goes between the quotes as it is, so it must hold no quote itself.
void WriteControl(std::ostream& out, const std::string& text, int id, const ControlType& type, Column column, int top)
{
    out << "    CONTROL \"" << text << "\", " << id << ", \"" << type.windowClass << "\", " << type.style << ", "
        << column.x << ", " << top << ", " << column.width << ", " << type.height << '\n';
}

void WriteDialog(std::ostream& out, const PageDefinition& page)
{
    const std::vector<RowLayout> rows = LayOutRows(page);
    // The dialog ends BottomMargin below its last row, so a page needs at least one row.
    out << page.DialogId() << " DIALOGEX 0, 0, " << Width << ", " << rows.back().Bottom() + BottomMargin << '\n'
        << "STYLE WS_CHILD | DS_SETFONT\n"
        << "FONT 8, \"MS Sans Serif\", 0, 0, 0\n"
        << "BEGIN\n";
    for (const RowLayout& row : rows)
    {
        WriteControl(out, KeypadName(row.parameter), row.labelId, LabelControl, Label, row.top);
        // A wide row gives the unit's space to the value. Its unit control is still written, in
        // the NoUnit column, so that its id exists in every row.
        WriteControl(out, "", row.ValueId(), ValueControlOf(row.parameter), row.IsWide() ? WideValue : Value, row.top);
        WriteControl(out, "", row.UnitId(), UnitControl, row.IsWide() ? NoUnit : Unit, row.top);
    }
    out << "END\n\n";
}

void WriteResources(std::ostream& out, const PageDefinition& page)
{
    out << page.ScriptId() << " REGISTRY \"resources/scripts/Class.rgs\"\n\n"
        << "STRINGTABLE\nBEGIN\n"
        << "    " << page.TitleId() << ' ' << std::quoted(page.title) << '\n'
        << "    " << page.HelpFileId() << " \"" << page.name << PageHelpFileSuffix << "\"\n"
        << "    " << page.DocStringId() << " \"" << page.name << PageDocStringSuffix << "\"\n"
        << "END\n\n";
    WriteDialog(out, page);
}

void WriteClass(std::ostream& out, const PageDefinition& page)
{
    out << "[object, dual, uuid(" << page.interfaceId << "), helpstring(\"I" << page.name << " Interface\")]\n"
        << "interface I" << page.name << " : IDispatch\n{\n};\n\n"
        << "[uuid(" << page.clsid << "), helpstring(\"" << page.name << PageUserTypeSuffix << "\")]\n"
        << "coclass " << page.name << "\n{\n    [default] interface I" << page.name << ";\n};\n\n";
}

bool WriteFile(const char* path, void (*write)(std::ostream&, const PageDefinition&))
{
    std::ofstream out(path);
    out << "// Generated from pages/PageTable.h.\n\n";
    for (const PageDefinition* page : PagesInRegistrationOrder)
        write(out, *page);
    // A file that could not be opened also ends here: the stream ignores what is written to it and
    // stays failed.
    if (!out.flush())
        std::cerr << "cannot write " << path << '\n';
    return out.good();
}

} // namespace

int main(int argc, char** argv)
{
    // The second file is written only if the first succeeded; a wrong number of arguments writes
    // neither.
    return argc == 3 && WriteFile(argv[1], WriteResources) && WriteFile(argv[2], WriteClass) ? 0 : 1;
}
