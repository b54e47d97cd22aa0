// Writes the English translation file. A language file can add a text only where this file has one.
// Usage: GenerateTranslation <file>

#include "dtm/FunctionTable.h"
#include "interfaces/ToolkitMessages.h"
#include "pages/PageTable.h"
#include "parameters/DeviceTable.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

namespace
{

// In ASCII. Line breaks and tabs become references, which no parser normalises.
std::string Escape(std::wstring_view text)
{
    std::string escaped;
    for (const wchar_t character : text)
    {
        // Only printable ASCII other than the three markup characters passes as it is, so the cast
        // below loses nothing: a line feed becomes &#10; and a degree sign &#176;. Quotes need no
        // reference because the result stands in an element, not in an attribute.
        if (character < L' ' || character > L'~' || std::wstring_view(L"<>&").find(character) != text.npos)
            escaped += "&#" + std::to_string(character) + ';';
        else
            escaped += static_cast<char>(character);
    }
    return escaped;
}

std::string Locale(std::wstring_view text)
{
    // MSXML trims a text unless told otherwise.
    const bool blankAtAnEnd = !text.empty() && (text.front() <= L' ' || text.back() <= L' ');
    // Blanks inside the text need no attribute. "Page " would get it for its last character, and
    // so would a text that begins with a tab, although Escape turns the tab into a reference.
    return std::string("<locale code=\"en-us\"") + (blankAtAnEnd ? " xml:space=\"preserve\">" : ">") + Escape(text) +
           "</locale>";
}

// The name goes into both tags as it is, so it must be a valid element name. "Name" and "A" give a
// Name element that holds one locale element with the text A.
std::string TextElement(const std::string& name, std::wstring_view text)
{
    return '<' + name + '>' + Locale(text) + "</" + name + '>';
}

void WriteParameters(std::ostream& out)
{
    // Generic, since the two tables may have rows of different types; it needs only their id and
    // name.
    const auto write = [&](const auto& table) {
        for (const auto& row : table)
            out << "      <Parameter parId=\"" << row.id << "\">" << TextElement("Name", row.name) << "</Parameter>\n";
    };
    out << "    <ParameterList>\n";
    write(DtmParameterTable);
    write(DeviceParameterTable);
    out << "    </ParameterList>\n";
}

void WriteEnumerations(std::ostream& out)
{
    out << "    <EnumerationList>\n";
    for (const DeviceParameter& row : DeviceParameterTable)
    {
        // A parameter without a list of values gets no Enumeration element at all, not an empty
        // one.
        if (row.values.entries.empty())
            continue;
        out << "      <Enumeration id=\"" << row.id << "\">\n";
        for (const ListEntry& entry : row.values.entries)
        {
            // An entry's id is its value, so it tells entries apart only within the Enumeration of
            // one parameter.
            out << "        <EnumerationEntry id=\"" << entry.value << "\">" << TextElement("Label", entry.label)
                << "</EnumerationEntry>\n";
        }
        out << "      </Enumeration>\n";
    }
    out << "    </EnumerationList>\n";
}

void WriteFunctions(std::ostream& out)
{
    out << "    <FunctionList>\n";
    for (const SDtmFunctionEntry& row : FunctionTable)
    {
        const FunctionTexts texts = EnglishFunctionTexts(row);
        out << "      <Function id=\"" << row.functionId << "\">\n"
            << "        " << TextElement("Name", texts.name) << '\n'
            << "        " << TextElement("Label", texts.label) << '\n'
            << "        " << TextElement("Help", texts.help) << '\n'
            << "      </Function>\n";
    }
    out << "    </FunctionList>\n";
}

void WritePages(std::ostream& out)
{
    out << "  <ActiveXList>\n";
    for (const PageDefinition& page : PageTable)
    {
        // The title is narrow text, widened character by character, which is right only for ASCII.
        out << "    <ActiveX classname=\"" << page.name << PageUserTypeSuffix << "\">"
            << TextElement("Title", std::wstring(page.title.begin(), page.title.end())) << "</ActiveX>\n";
    }
    out << "  </ActiveXList>\n";
}

void WriteMessages(std::ostream& out)
{
    out << "  <ToolkitMessages>\n";
    for (const ToolkitMessageText& message : ToolkitMessageTable)
        out << "    <Message id=\"" << static_cast<int>(message.id) << "\">" << Locale(message.english)
            << "</Message>\n";
    out << "  </ToolkitMessages>\n";
}

void WriteTranslation(std::ostream& out)
{
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<!-- To add a language, save a copy under another name in this folder, give it the language's lcid and\n"
        << "     code in place of the English ones, and translate its texts. What it leaves out stays English. -->\n"
        << "<localization>\n"
        << "  <general><languages><language lcid=\"" << DefaultLanguage << "\" code=\"en-us\"/></languages></general>\n"
        << "  <DTM>\n";
    WriteParameters(out);
    WriteEnumerations(out);
    WriteFunctions(out);
    out << "  </DTM>\n";
    WritePages(out);
    WriteMessages(out);
    out << "  <StringList>" << TextElement("AboutFile", L"AboutFile.htm") << "</StringList>\n"
        << "</localization>\n";
}

} // namespace

int main(int count, char* arguments[])
{
    if (count != 2)
    {
        std::cerr << "usage: GenerateTranslation <file>\n";
        return EXIT_FAILURE;
    }
    // A bare file name has no parent path; made absolute it has one, which create_directories
    // needs. An existing folder is no error, but one that cannot be made ends the program with an
    // exception.
    const std::filesystem::path path = std::filesystem::absolute(arguments[1]);
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path);
    WriteTranslation(out);
    // This fails also when the file could not be opened, since the stream then stays failed.
    return out.flush() ? EXIT_SUCCESS : EXIT_FAILURE;
}
