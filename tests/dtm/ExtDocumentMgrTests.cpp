/*
 * Builds a document manager from a list of entries and checks the three XML lists it writes for
 * device type A: documents, bitmaps and icons. Documents and bitmaps without a device type are
 * listed for A as well, but the icon without one is not. Type "a" does not count as "A", and a
 * document without a classification is left out.
 */
#include "dtm/xtFDT_ExtDocumentMgr.h"
#include "tests/support/Documents.h"

namespace
{

TEST(ExtDocumentMgr, WritesTheEntriesOfOneDeviceType)
{
    using enum SExtDocument::Kind;
    constexpr auto Help = SExtDocument::Classification::Help;
    const TemporaryFolder folder;
    // The name holds an ampersand and a format specifier, so a path that is not escaped, or is
    // used as a format string, comes back changed.
    const std::wstring file = folder.Write(L"R&D %s.pdf", "").wstring();
    const auto manager = MakeObject<CxtFDT_ExtDocumentMgr>(std::vector<SExtDocument>{
        {.label = L"\"Manual\"", .classification = Help, .kind = File, .path = file},
        {.label = L"Web", .classification = Help, .kind = Url, .path = L"http://host/a?b&c", .deviceType = L"A"},
        {.label = L"Tool", .classification = Help, .kind = Program, .path = file, .parameters = L"<x>"},
        {.label = L"Of another type", .classification = Help, .kind = File, .deviceType = L"a"},
        {.label = L"Unclassified", .kind = File},
        {.kind = Bitmap, .path = file, .graphicState = SExtDocument::GraphicState::Oem},
        {.kind = Icon, .path = file, .deviceType = L"A"},
        {.kind = Icon, .path = L"of no type.ico"},
    });

    const Bstr type(L"A");
    Bstr documents, bitmaps, icons;
    ASSERT_OK(manager->GetDtmDocuments(documents.put(), type.get()));
    ASSERT_OK(manager->GetDeviceBitmaps(bitmaps.put(), type.get()));
    ASSERT_OK(manager->GetDeviceIcons(icons.put(), type.get()));

    EXPECT_EQ(Selected(ParsedFragments(documents), L"*/*/@label"), (Texts{L"\"Manual\"", L"Web", L"Tool"}));
    // Three documents give four values because the program entry adds its parameters after its
    // path.
    EXPECT_EQ(Selected(ParsedFragments(documents), L"*/*/*/@*"), (Texts{file, L"http://host/a?b&c", file, L"<x>"}));
    EXPECT_EQ(Selected(ParsedFragments(bitmaps), L"*/fdt:DeviceBitmap/@deviceGraphicState"), Texts{L"oem"});
    EXPECT_EQ(Selected(ParsedFragments(icons), L"*/fdt:DeviceIcon/@path"), Texts{file});
}

} // namespace
