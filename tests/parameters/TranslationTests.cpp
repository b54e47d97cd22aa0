/*
 * Checks how a DTM loads translation files from a folder, offers their languages and puts the
 * texts for the chosen one into its parameters. The fixture writes files into a temporary folder,
 * loads them, switches the language and reads back names, enumerations and single texts by XPath.
 * Loading comes first, because the languages that can be switched to are taken from the files.
 * Other tests cover fallback between languages, bad files, documents with a document type, and the
 * paths built for nodes.
 */
#include "foundation/Enumerations.h"
#include "foundation/LocalizedText.h"
#include "foundation/TranslationFiles.h"
#include "parameters/DeviceParameters.h"
#include "parameters/xtFDT_DtmTranslationImpl.h"
#include "parameters/xtFDT_ParameterHandlerImpl.h"
#include "tests/support/FakeDtmCore.h"
#include "tests/support/Testing.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace
{

constexpr ULONG German = 7;
// 3079 is 0x0C07, and its low ten bits are the primary language 7. That is why this language can
// fall back to German.
constexpr ULONG Austrian = 3079;
constexpr ULONG French = 1036;
constexpr ULONG MotorType = 1062;

// Joins the handler and the translation part in one object, so that a loaded language reaches the
// parameters. Both work on the same core, which Dtm() hands out.
class TranslatedDtm : public CxtFDT_ParameterHandlerImpl, public CxtFDT_DtmTranslationImpl
{
public:
    using Interfaces = InterfaceList<CxtFDT_ParameterHandlerImpl::Interfaces, CxtFDT_DtmTranslationImpl::Interfaces>;

    TranslatedDtm()
    {
        // The core has to refer back to this object, since the text lookups in the tests start
        // from that pointer.
        core.object = AsUnknown(this);
        CParamCollection table;
        CreateDeviceParameters(table);
        RestoreCollection(std::move(table));
    }

    FakeDtmCore core;

private:
    DtmCore& Dtm() override { return core; }
};

std::string EnglishFile()
{
    std::ostringstream text;
    // Binary mode keeps the bytes as they are, so the encoding is left to the XML parser. If the
    // file cannot be read, the result is an empty string.
    text << std::ifstream(DistFolder() / L"htm" / TranslationFileName, std::ios::binary).rdbuf();
    return text.str();
}

// The language text goes into the tag unescaped, so a caller can close the element in it and open
// a second one, as the fallback test does.
std::string LanguageFile(const std::string& language, const std::string& content)
{
    return "<localization><general><languages><language " + language + "/></languages></general>" + content +
           "</localization>";
}

class Translation : public ::testing::Test
{
protected:
    HRESULT Load() { return dtm->LoadAndApplyTranslation(folder.Path().wstring()); }

    HRESULT LoadText(const std::string& text)
    {
        folder.Write(TranslationFileName, text);
        return Load();
    }

    // S_OK and the flag must agree. The core's language is set before OnLanguageChanged runs,
    // because the assignment is its argument; a refused language changes neither.
    HRESULT Switch(ULONG lcid)
    {
        VARIANT_BOOL ok = VARIANT_FALSE;
        const HRESULT result = dtm->SetLanguage(lcid, &ok);
        EXPECT_EQ(result == S_OK, ok != VARIANT_FALSE);
        if (ok)
            dtm->OnLanguageChanged(dtm->core.language = lcid);
        return result;
    }

    std::vector<ULONG> Languages()
    {
        long count = 0;
        dtm->GetLanguageCount(&count);
        std::vector<ULONG> lcids(count);
        for (long i = 0; i < count; ++i)
            EXPECT_OK(dtm->GetLanguageLCID(i, &lcids[i]));
        return lcids;
    }

    // The marker tells a text that was not found from one that is empty.
    std::wstring Text(TextView xpath) { return FindLocalizedText(dtm->core.object, xpath).value_or(L"(none)"); }
    // The id must exist, as the result of Find is dereferenced without a check.
    const ParInfo& Parameter(ULONG id) { return *dtm->Collection().Find(id); }

    const TemporaryFolder folder;
    const ComPtr<TranslatedDtm> dtm = MakeObject<TranslatedDtm>();
};

TEST_F(Translation, TheEnglishFileRepeatsTheBuiltInTexts)
{
    // A copy is needed here, because loading changes the collection that it is compared with.
    const CParamCollection builtIn = dtm->Collection();
    ASSERT_OK(dtm->LoadAndApplyTranslation((DistFolder() / L"htm").wstring()));

    EXPECT_EQ(std::vector<ULONG>{DefaultLanguage}, Languages());
    for (const ParInfo& parameter : builtIn)
    {
        EXPECT_EQ(parameter.name.str(), Text(L"localization/DTM/ParameterList/Parameter[@parId='" +
                                             std::to_wstring(parameter.id) + L"']/Name"));
        EXPECT_EQ(parameter.name, Parameter(parameter.id).name);
        EXPECT_EQ(Describe(parameter.value), Describe(Parameter(parameter.id).value));
        // Compares the entries as views, since == on two BSTR values would compare their
        // addresses.
        EXPECT_TRUE(std::ranges::equal(ElementsOf<BSTR>(parameter.enumeration),
                                       ElementsOf<BSTR>(Parameter(parameter.id).enumeration),
                                       [](TextView first, TextView second) { return first == second; }))
            << parameter.id;
    }
    for (const ToolkitMessageText& message : ToolkitMessageTable)
        EXPECT_EQ(message.english, LocalizedMessage(dtm->core.object, message.id));
    EXPECT_EQ(L"Online Parameterization", Text(L"localization/DTM/FunctionList/Function[@id='6']/Name"));
    EXPECT_EQ(L"QMR07\\05 Keypad", Text(L"localization/ActiveXList/ActiveX[@classname='D05 Class']/Title"));
}

TEST_F(Translation, ALanguageFileAddsItsTextsAndTheRestStaysEnglish)
{
    // The byte FC is the letter U+00FC in ISO-8859-1 but is not valid UTF-8, so the name comes out
    // right only if the encoding declared in the file is respected.
    const std::string name = "P297 Motortyp \xFC";
    const std::string texts = R"(<DTM><ParameterList>
          <Parameter parId="1062" name="a note"><Name><locale code="de">)" +
                              name + R"(</locale></Name></Parameter>
          <Parameter parId="1000"><Description><locale code="de">no English one</locale></Description></Parameter>
        </ParameterList><EnumerationList><Enumeration id="1062">
          <EnumerationEntry id="1"><Label><locale code="de">Einphasig</locale></Label></EnumerationEntry>
        </Enumeration></EnumerationList></DTM>)";
    folder.Write(L"Deutsch.xml",
                 "<?xml version='1.0' encoding='ISO-8859-1'?>" + LanguageFile("lcid='7' code='de'", texts));
    folder.Write(L"Francais.xml", LanguageFile("lcid='1036' code='fr-fr'", ""));
    // The length is given because the text contains zero bytes. Neither the icon nor the HTML
    // page, which is not well-formed XML, may lead to a message or a language.
    folder.Write(L"QMR07.ico", std::string("\0\0\1\0", 4));
    folder.Write(L"AboutFile.htm", "<html><br></html>");
    ASSERT_OK(LoadText(EnglishFile()));
    EXPECT_EQ((std::vector<ULONG>{DefaultLanguage, German, French}), Languages());
    EXPECT_EQ(L"P297 Motor Type", Parameter(MotorType).name.str());

    // No file names 3079, so the switch succeeds through the German file.
    ASSERT_OK(Switch(Austrian));
    EXPECT_EQ(L"P297 Motortyp \u00FC", Parameter(MotorType).name.str());
    // The name is translated, but stringId stays English.
    EXPECT_EQ(L"P297 Motor Type", Parameter(MotorType).stringId.str());
    // Entries are translated one by one: entry 0 has no German label and keeps the English text.
    EXPECT_EQ(L"Three-Phase", FindEnumerationEntryByValue(Parameter(MotorType).enumeration, 0)->label);
    EXPECT_EQ(L"Einphasig", FindEnumerationEntryByValue(Parameter(MotorType).enumeration, 1)->label);
    EXPECT_EQ(L"P002 %IN Current ", Parameter(1001).name.str());
    // A German description without an English counterpart is not taken over.
    EXPECT_TRUE(Parameter(1000).description.empty());

    // No file offers 1040 or its base language. The French file does exist but has no texts, so
    // switching to it must bring back English and not leave the German names.
    EXPECT_RESULT(S_FALSE, Switch(1040));
    ASSERT_OK(Switch(French));
    EXPECT_EQ(L"P297 Motor Type", Parameter(MotorType).name.str());
    EXPECT_TRUE(dtm->core.messages.empty());
}

TEST_F(Translation, FallsBackToTheBaseLanguageAndThenToEnglish)
{
    // The second language element has no lcid and therefore is not offered.
    ASSERT_OK(LoadText(LanguageFile("lcid='3079' code='de-at'/><language code='it'", R"(
        <a><locale code="en-us">us</locale><locale code="de">de</locale><locale code="de-at">at</locale></a>
        <b><locale code="en-us">us</locale><locale code="de">de</locale></b>
        <c><locale code="en">en</locale><locale code="en-us">us</locale></c>
        <d><locale code="en">en</locale></d>
        <e><locale code="fr">fr</locale></e>)")));
    EXPECT_EQ(std::vector<ULONG>{Austrian}, Languages());
    ASSERT_OK(Switch(Austrian));

    // For 3079 the order is de-at, de, en-us, en. Element a has its own text, b falls back to de,
    // c prefers en-us over en, and d has only en. French is no fallback, so e is treated like the
    // absent f.
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {{L"a", L"at"}, {L"b", L"de"},     {L"c", L"us"},
                                                               {L"d", L"en"}, {L"e", L"(none)"}, {L"f", L"(none)"}};
    for (const auto& [element, text] : cases)
        EXPECT_EQ(text, Text(std::wstring(L"localization/") + element));
}

TEST_F(Translation, EachDtmKeepsItsLanguageAndGetsTheFilesAsTheyAreWhenItStarts)
{
    // Starts a second DTM that reads the folder as it is now. Its language is never switched, so
    // it answers with the English text.
    const auto textOfANewDtm = [this] {
        const auto other = MakeObject<TranslatedDtm>();
        EXPECT_OK(other->LoadAndApplyTranslation(folder.Path().wstring()));
        return FindLocalizedText(other->core.object, L"localization/a").value_or(L"(none)");
    };
    const auto file = [](const std::string& english) {
        return LanguageFile("lcid='7' code='de'",
                            "<a><locale code='en'>" + english + "</locale><locale code='de'>alt</locale></a>");
    };
    ASSERT_OK(LoadText(file("old")));
    ASSERT_OK(Switch(German));
    EXPECT_EQ(L"old", textOfANewDtm());

    folder.Write(TranslationFileName, file("new"));
    EXPECT_EQ(L"new", textOfANewDtm());
    // The first DTM still answers in German, unaffected by the new ones and by the rewritten file.
    EXPECT_EQ(L"alt", Text(L"localization/a"));
}

TEST_F(Translation, EnumerationsGetAnEscapedDescriptionDocument)
{
    // The hexadecimal entry without a label is there to show the normalised number and the text
    // made up for it.
    const std::wstring entries[] = {L"0x10;", L"1;One"};
    dtm->SetParameterAttribute(Variant(MotorType), Variant(ParInfoAttribute::Enumeration), MakeBSTRArray(entries));
    // The list also holds ids that are not numeric or have nothing to translate; they must not
    // stop the load.
    ASSERT_OK(
        LoadText(R"(<localization><DTM><ParameterList><Parameter parId="102"/><Parameter parId="x"/></ParameterList>
        <EnumerationList><Enumeration id="4711"/><Enumeration id="991"/><Enumeration id="1062">
          <Label><locale code="en">Motor</locale></Label><Description><locale code="en">a &lt; b</locale></Description>
          <EnumerationEntry id="1"><Description><locale code="en">R&amp;D</locale></Description></EnumerationEntry>
        </Enumeration></EnumerationList></DTM>
        <StringList><GsdFiles><locale code="en">Other.gse</locale></GsdFiles></StringList></localization>)"));

    EXPECT_EQ(L"Motor", Parameter(MotorType).name.str());
    // The description is itself an XML document, so the characters < and & from the parsed texts
    // have to be escaped again. Entry 16 has no description and is left out.
    EXPECT_EQ(LR"(<Enumeration id="1062"><Description id="1062">a &lt; b</Description><EnumerationEntries>)"
              LR"(<Description id="1">R&amp;D</Description></EnumerationEntries></Enumeration>)",
              Parameter(MotorType).description.str());
    EXPECT_STREQ(L"16;EnumValue = 16", ElementsOf<BSTR>(Parameter(MotorType).enumeration)[0]);
    EXPECT_STREQ(L"0;", ElementsOf<BSTR>(Parameter(ParameterId::DeviceType).enumeration)[0]);
    // The file name from the string list ends up as a path inside the htm folder.
    EXPECT_TRUE(TextOf(Parameter(ParameterId::GsdFileName).value).ends_with(L"htm\\Other.gse"));
}

TEST_F(Translation, ABadFileIsReportedAndTheEarlierTextsStay)
{
    // Three loads have to fail: with no file at all, with an unclosed element, and with a document
    // type. Each adds one message, and the good load between them adds none.
    EXPECT_RESULT(E_FAIL, Load());
    ASSERT_OK(LoadText("<localization><a><locale code='en'>kept</locale></a></localization>"));
    EXPECT_RESULT(E_FAIL, LoadText("<localization>"));
    EXPECT_RESULT(E_FAIL, LoadText("<!DOCTYPE localization [<!ENTITY e 'x'>]><localization>&e;</localization>"));

    // A failed load must not clear what was loaded before.
    EXPECT_EQ(L"kept", Text(L"localization/a"));
    ASSERT_EQ(3u, dtm->core.messages.size());
    for (const std::wstring& message : dtm->core.messages)
        EXPECT_TRUE(message.starts_with(L"Invalid translation file:\r\n"));
}

TEST_F(Translation, LanguageFilesWithADocumentTypeAreNotParsedInAnyEncoding)
{
    // Puts a byte order mark in front and widens each character by itself, which is right only for
    // ASCII text. The bytes are UTF-16 because wchar_t has two bytes on Windows.
    const auto utf16 = [](const std::string& text) {
        const std::wstring wide = L'\uFEFF' + std::wstring(text.begin(), text.end());
        return std::string(reinterpret_cast<const char*>(wide.data()), wide.size() * sizeof(wchar_t));
    };
    const std::string documentType = "<!DOCTYPE localization [<!ENTITY e 'x'>]>";
    folder.Write(L"a.xml", documentType + LanguageFile("lcid='1' code='a'", ""));
    folder.Write(L"b.xml", utf16(documentType + LanguageFile("lcid='2' code='b'", "")));
    // The counterpart without a document type shows that UTF-16 alone is no reason to leave a file
    // out: 3 is listed, 1 and 2 are not.
    folder.Write(L"c.xml", utf16(LanguageFile("lcid='3' code='c'", "")));
    ASSERT_OK(LoadText(LanguageFile("lcid='1033' code='en-us'", "")));
    EXPECT_EQ((std::vector<ULONG>{DefaultLanguage, 3}), Languages());
}

TEST(NodePath, NamesTheIdentifyingAttributesOnly)
{
    XmlDocument document;
    ASSERT_OK(CreateXMLDocument(L"<a><b classname='c' code='en' id='1'><locale code='en'/></b></a>", document));
    Bstr path;
    EXPECT_OK(BuildNodeXPath(SelectNode(document.get(), L"a/b/locale").get(), path));
    // The id comes before the class name whatever their order in the element, and code is left
    // out, so the locale step stands bare.
    EXPECT_EQ(L"/a/b[@id='1'][@classname='c']/locale", path.str());
}

} // namespace
