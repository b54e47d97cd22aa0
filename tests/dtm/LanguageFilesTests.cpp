// The registered DTM with language files beside its translation file, made as a user makes them: a full copy of the
// English file with another language's lcid and code in place of the English ones, or beside them.

#include "foundation/Text.h"
#include "foundation/TranslationFiles.h"
#include "platform/Event.h"
#include "platform/Registry.h"
#include "platform/Scope.h"
#include "platform/Thread.h"
#include "tests/support/Project.h"

#include <fstream>
#include <list>
#include <sstream>

namespace
{

constexpr ULONG English = 1033;
constexpr ULONG German = 1031;
constexpr ULONG French = 1036;
constexpr char NominalCurrent[] = "P401 Motor Nominal Current 1";

std::string ReplacedAll(std::string text, std::string_view what, std::string_view with)
{
    for (std::size_t at = text.find(what); at != text.npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

std::string EnglishFile()
{
    std::ostringstream text;
    text << std::ifstream(DistFolder() / L"htm" / TranslationFileName, std::ios::binary).rdbuf();
    return text.str();
}

// How a language file differs from a plain translated copy.
enum class Form
{
    Plain,
    ForeignAttributes, // each locale carries an attribute of a namespace that the root declares
    DefaultNamespace,
    LettersForLcid,
    BesideEnglish, // the English language and texts stay
};

struct Language
{
    std::string file;
    std::string lcid;
    std::string code;
    std::string nominalCurrent;
    Form form = Form::Plain;

    std::string Text() const
    {
        std::string text = form == Form::BesideEnglish ? BesideEnglish() : Translated(EnglishFile());
        text = ReplacedAll(std::move(text), NominalCurrent, nominalCurrent);
        if (form == Form::ForeignAttributes)
        {
            text = ReplacedAll(std::move(text), "<localization>", "<localization xmlns:x=\"urn:x\">");
            text = ReplacedAll(std::move(text), "<locale ", "<locale x:by=\"t\" ");
        }
        if (form == Form::DefaultNamespace)
            text = ReplacedAll(std::move(text), "<localization>", "<localization xmlns=\"urn:x\">");
        return text;
    }

    std::string Translated(std::string english) const
    {
        english = ReplacedAll(std::move(english), "lcid=\"1033\"", "lcid=\"" + lcid + '"');
        return ReplacedAll(std::move(english), "\"en-us\"", '"' + code + '"');
    }

    // Each English element of the file followed by its translation.
    std::string BesideEnglish() const
    {
        std::string text = EnglishFile();
        const std::pair<std::string_view, std::string_view> elements[] = {{"<language lcid=\"1033\"", "/>"},
                                                                          {"<locale code=\"en-us\"", "</locale>"}};
        for (const auto& [start, end] : elements)
        {
            for (std::size_t at = text.find(start); at != text.npos; at = text.find(start, at))
            {
                const std::size_t after = text.find(end, at) + end.size();
                const std::string translated = Translated(text.substr(at, after - at));
                text.insert(after, translated);
                at = after + translated.size();
            }
        }
        return text;
    }
};

const Language Deutsch{"Deutsch.xml", "1031", "de-de", "P401 Motornennstrom 1"};
const Language Francais{"Francais.xml", "1036", "fr-fr", "P401 Courant nominal moteur 1"};
const Language EnglishCopy{"Copy of QMR07_R20A_Translation.xml", "1033", "en-us", NominalCurrent};

Language InForm(Language language, Form form)
{
    language.form = form;
    if (form == Form::LettersForLcid)
        language.lcid = "fr";
    return language;
}

// The data folder that the registry names while it lasts: the files of dist's, and the language files.
class DataFolder
{
public:
    explicit DataFolder(const std::vector<Language>& languages)
    {
        for (const auto& entry : std::filesystem::directory_iterator(DistFolder() / L"htm"))
            std::filesystem::copy(entry.path(), m_folder.Path());
        for (const Language& language : languages)
            m_folder.Write(FromAnsi(language.file), language.Text());
        EXPECT_OK(CreateRegistryKey(HKEY_LOCAL_MACHINE, L"Software\\ZOL\\DTM_QMR07_R20A\\Files", m_key));
        EXPECT_OK(WriteRegistryString(m_key.get(), L"TranslationPath", m_folder.Path().wstring()));
    }

    ~DataFolder() { RegDeleteValueW(m_key.get(), L"TranslationPath"); }

private:
    TemporaryFolder m_folder;
    UniqueKey m_key;
};

struct LanguageFileSet
{
    const char* name;
    std::vector<Language> files;
    Texts offered;
    std::vector<std::pair<ULONG, std::string>> nominalCurrents; // as GetParameters names it in each language
};

const LanguageFileSet Sets[] = {
    {"GermanAndFrench",
     {Deutsch, Francais},
     {L"1033", L"1031", L"1036"},
     {{German, Deutsch.nominalCurrent}, {French, Francais.nominalCurrent}, {English, NominalCurrent}}},
    {"FrenchTextsWithAForeignAttribute",
     {Deutsch, InForm(Francais, Form::ForeignAttributes)},
     {L"1033", L"1031", L"1036"},
     {{French, Francais.nominalCurrent}, {German, Deutsch.nominalCurrent}, {English, NominalCurrent}}},
    // Its elements are merged by their names, and the queries find them in the translation.
    {"FrenchInADefaultNamespace",
     {Deutsch, InForm(Francais, Form::DefaultNamespace)},
     {L"1033", L"1031", L"1036"},
     {{German, Deutsch.nominalCurrent}, {French, Francais.nominalCurrent}, {English, NominalCurrent}}},
    {"FrenchByLetters",
     {Deutsch, InForm(Francais, Form::LettersForLcid)},
     {L"1033", L"1031"},
     {{German, Deutsch.nominalCurrent}, {English, NominalCurrent}}},
    {"GermanBesideEnglish",
     {InForm(Deutsch, Form::BesideEnglish), Francais},
     {L"1033", L"1031", L"1036"},
     {{German, Deutsch.nominalCurrent}, {English, NominalCurrent}, {French, Francais.nominalCurrent}}},
    {"AnEnglishCopyAndGermanTwice",
     {EnglishCopy, Deutsch, {"Deutsch (2).xml", Deutsch.lcid, Deutsch.code, Deutsch.nominalCurrent}},
     {L"1033", L"1031"},
     {{German, Deutsch.nominalCurrent}, {English, NominalCurrent}}},
};

class LanguageFiles : public ::testing::TestWithParam<LanguageFileSet>
{
};

TEST_P(LanguageFiles, GiveTheDtmTheirLanguagesAndTexts)
{
    const LanguageFileSet& set = GetParam();
    const DataFolder folder(set.files);
    Project motor;
    ASSERT_OK(motor.OpenNew());

    Bstr information;
    ASSERT_OK(motor.As<IDtmInformation>()->GetInformation(information.put()));
    EXPECT_EQ(Selected(Parsed(information), L"//fdt:SupportedLanguages/fdt:LanguageId/@languageId"), set.offered);

    for (const auto& [lcid, name] : set.nominalCurrents)
    {
        EXPECT_TRUE(Grants(motor.Dtm(), &IDtm::SetLanguage, static_cast<LONG>(lcid))) << lcid;
        Bstr parameters;
        ASSERT_OK(motor.As<IDtmParameter>()->GetParameters(nullptr, parameters.put()));
        EXPECT_NE(parameters.str().find(FromAnsi(name)), std::wstring::npos) << lcid;
    }
}

INSTANTIATE_TEST_SUITE_P(, LanguageFiles, ::testing::ValuesIn(Sets), [](const auto& test) { return test.param.name; });

// Some frame applications give each DTM a thread of its own. The files are parsed once all the same.
TEST(DtmsOfSeveralThreads, ShareOneTranslation)
{
    constexpr int Count = 6;
    constexpr DWORD Patience = 60'000;
    const DataFolder folder({Deutsch, Francais});
    const Project first; // has parsed the files, and keeps what it made of them

    std::size_t before = HeapBytesInUse();
    const std::list<Project> onThisThread(Count);
    const std::size_t costOnThisThread = HeapBytesInUse() - before;

    const CEventHandle end;
    std::vector<UniqueHandle> threads(Count);
    const ScopeExit endThreads([&] {
        end.Set();
        for (const UniqueHandle& thread : threads)
            EXPECT_TRUE(!thread || WaitWithMessageLoop(thread.get(), Patience));
    });
    before = HeapBytesInUse();
    for (UniqueHandle& thread : threads)
    {
        const CEventHandle created;
        ASSERT_OK(StartApartmentThread(
            [created, end] {
                const Project project;
                created.Set();
                WaitWithMessageLoop(end.get(), INFINITE);
            },
            thread));
        ASSERT_TRUE(WaitWithMessageLoop(created.get(), Patience));
    }
    const std::size_t costOnOwnThreads = HeapBytesInUse() - before;
    EXPECT_LT(costOnOwnThreads, costOnThisThread * 3 / 2) << costOnOwnThreads << " bytes against " << costOnThisThread;
}

} // namespace
