/*
 * Checks text formatting and splitting, GUID text and the resolving of file paths. The expected
 * paths are built from the folder that GetModuleFilePath gives, so they do not depend on where the
 * tests are installed. The last test writes under HKEY_LOCAL_MACHINE and needs the right to do so.
 */
#include "foundation/GuidText.h"
#include "foundation/Paths.h"
#include "foundation/Text.h"
#include "interfaces/FdtCategories.h"
#include "platform/Registry.h"
#include "platform/Scope.h"
#include "tests/support/Testing.h"

namespace
{

TEST(Text, FormatTakesEveryKindOfTextUpToItsLimit)
{
    // An argument that itself holds %s is not expanded again, and a null BSTR prints as nothing.
    EXPECT_EQ(FormatBSTR(L"%s|%s|%s|%s|%02X", L"%s", std::wstring(L"\u00E4"), Bstr(), BSTR{}, 10), L"%s|\u00E4|||0A");
    EXPECT_EQ(FormatBSTR(L"%s", std::wstring(0x7FFFF, L'a')).view().size(), 0x7FFFFu);
    EXPECT_THROW(FormatBSTR(L"%s", std::wstring(0x80000, L'a')), HResultError);
}

TEST(Text, SplitsAPath)
{
    // The leading dot yields an empty first head. The loop's increment also runs after the call
    // that returns true, so Var is still collected.
    std::wstring text = L".Block.Var", head, heads;
    for (bool last = false; !last; heads += head + L'|')
        last = SplitString(text, L" .", head);
    EXPECT_EQ(heads, L"|Block|Var|");
}

TEST(GuidText, ReadsBackAndFailsWithAFailingResult)
{
    GUID guid;
    EXPECT_EQ(GuidToString(CATID_ProfibusDpV1), ProfibusDpV1ProtocolId);
    EXPECT_OK(StringToGuid(ProfibusDpV1ProtocolId, guid));
    EXPECT_TRUE(guid == CATID_ProfibusDpV1);
    EXPECT_TRUE(FAILED(StringToGuid(L"no GUID", guid)));
}

TEST(Paths, RelativeOnesStartAtTheModule)
{
    const std::wstring folder = GetDirectoryPart(GetModuleFilePath());
    for (const wchar_t* absolute : {L"C:/x", L"C:\\x", L"FILE://x", L"\\\\server\\share\\x"})
        EXPECT_EQ(MakeAbsolutePath(absolute), absolute);
    // The flag decides whether docs stays in the path or just the file name is kept.
    EXPECT_EQ(ResolveFilePath(L"docs\\manual.pdf", false), folder + L"docs\\manual.pdf");
    EXPECT_EQ(ResolveFilePath(L"docs\\manual.pdf", true), folder + L"manual.pdf");
}

TEST(Paths, TheRegistryCanMoveTheDataFolder)
{
    UniqueKey key;
    ASSERT_OK(CreateRegistryKey(HKEY_LOCAL_MACHINE, L"Software\\ZOL\\DTM_QMR07_R20A\\Files", key));
    // Declared after key, so the value is deleted while the key is still open.
    const ScopeExit restore([&] { RegDeleteValueW(key.get(), L"TranslationPath"); });

    const std::wstring standard = GetDirectoryPart(GetModuleFilePath()) + L".\\htm\\";
    // A missing trailing backslash is added; an empty value or one of MAX_PATH characters gives
    // the standard folder.
    const std::pair<std::wstring, std::wstring> cases[] = {
        {L"texts", L"texts\\"}, {L"", standard}, {std::wstring(MAX_PATH, L'a'), standard}};
    for (const auto& [value, expected] : cases)
    {
        WriteRegistryString(key.get(), L"TranslationPath", value);
        EXPECT_EQ(GetDtmFilesPath(), expected);
    }
}

} // namespace
