// Writes the C++ class of each device page.
// Usage: GenerateDevicePages <header>

#include "pages/PageTable.h"

#include <fstream>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 1;
    std::ofstream out(argv[1]);
    out << "// Generated from pages/PageTable.h.\n\n"
        << "#pragma once\n\n"
        << "#include \"pages/MyPropertyPageBase.h\"\n"
        << "#include \"platform/ComServer.h\"\n\n";
    for (const PageDefinition& page : PageTable)
        out << "struct C" << page.name << " : CMyPropertyPageBase { C" << page.name
            << "() : CMyPropertyPageBase(PageTable[" << &page - PageTable << "]) {} };\n";

    out << "\n// In the order of PageTable.\n"
        << "inline constexpr std::array PageCreators{\n";
    for (const PageDefinition& page : PageTable)
        out << "    &CreateObject<C" << page.name << ">,\n";
    out << "};\n";
    return out.flush() ? 0 : 1;
}
