/*
 * Answers text lookups by XPath from the XML document in m_translation, in the language named by
 * m_languageCode. The document comes from a folder of files or from XML text; each loader replaces
 * it only after parsing has succeeded, and lookups before that fail or give S_FALSE. Documents
 * from a folder are shared through g_latestTranslation, which is read and written under its lock.
 * A text lookup goes from SelectNodes to the locale children and then down a chain of fallback
 * codes.
 */
#include "foundation/IxtFdtTranslationImpl.h"

#include "foundation/Paths.h"
#include "foundation/Text.h"
#include "foundation/TranslationFiles.h"
#include "foundation/XmlWalk.h"
#include "platform/Lock.h"

#include <algorithm>

// The document is the largest thing that a DTM has, and a project has many DTMs. All of them share it for as long as
// the files stay the same, on whichever of the frame application's threads they live: its documents are free-threaded,
// and nobody changes them.
struct SharedTranslation
{
    // The files behind the document; LoadTranslationFiles compares them with a fresh read to
    // decide whether the document can be reused.
    TranslationSources sources;
    std::vector<XmlDocument> languages; // what the document's merged elements point into, so released after it
    XmlDocument document;
};

namespace
{

// The translation that was loaded last, while a DTM has it.
class LatestTranslation
{
public:
    std::shared_ptr<const SharedTranslation> Get()
    {
        const std::lock_guard lock(m_mutex);
        // Null once the last holder has let go. The weak pointer itself needs the lock, since one
        // thread may assign it while another reads.
        return m_translation.lock();
    }

    void Set(const std::shared_ptr<const SharedTranslation>& translation)
    {
        const std::lock_guard lock(m_mutex);
        m_translation = translation;
    }

private:
    Lock m_mutex;
    std::weak_ptr<const SharedTranslation> m_translation;
};

LatestTranslation g_latestTranslation;

constexpr wchar_t LanguagesPath[] = L"localization/general/languages/language";
// GetLanguageCount and GetLanguageLCID must use the same path, so that an index below the count
// finds its element.
constexpr wchar_t NumberedLanguagesPath[] = L"localization/general/languages/language[@lcid]";
constexpr ULONG BaseLanguageMask = 0xFF;

std::optional<Bstr> TextWithCode(const XmlNodes& locales, std::wstring_view code)
{
    for (const XmlNode& locale : locales)
    {
        const std::optional<Bstr> own = AttributeOf(locale.get(), L"code");
        Bstr text;
        if (own && own->view() == code && SUCCEEDED(locale->get_text(text.put())))
            return text;
    }
    return std::nullopt;
}

// The text of the language, or else of its base language.
std::optional<Bstr> GetLocaleText(const XmlNodes& locales, std::wstring_view code)
{
    std::optional<Bstr> text = TextWithCode(locales, code);
    const std::size_t hyphen = code.find(L'-');
    // Cuts at the first hyphen, and only once: de-at is followed by de. An empty text counts as
    // found.
    return text || hyphen == code.npos ? text : TextWithCode(locales, code.substr(0, hyphen));
}

} // namespace

STDMETHODIMP IxtFdtTranslationImpl::GetLocalizedText(BSTR xpath, BSTR* text, VARIANT_BOOL* found)
try
{
    RETURN_HR_IF(E_INVALIDARG, !text || !found);
    *text = nullptr;
    *found = VARIANT_FALSE;
    RETURN_HR_IF(E_FAIL, !m_translation);

    XmlNodes textElements;
    // A failed selection counts as a text that is not there: S_FALSE instead of an error.
    RETURN_HR_IF(S_FALSE, FAILED(SelectNodes(xpath, textElements)));
    std::optional<Bstr> current = CurrentTextOf(textElements);
    RETURN_HR_IF(S_FALSE, !current);
    *text = current->detach();
    *found = VARIANT_TRUE;
    return S_OK;
}
CATCH_RETURN()

STDMETHODIMP IxtFdtTranslationImpl::GetLanguageCount(long* count)
try
{
    RETURN_HR_IF(E_POINTER, !count);
    *count = 0;
    RETURN_HR_IF(S_FALSE, !m_translation);

    XmlNodes languages;
    RETURN_IF_FAILED(SelectNodes(NumberedLanguagesPath, languages));
    *count = static_cast<long>(languages.size());
    return S_OK;
}
CATCH_RETURN()

STDMETHODIMP IxtFdtTranslationImpl::GetLanguageLCID(long index, unsigned long* lcid)
try
{
    RETURN_HR_IF(E_POINTER, !lcid);
    RETURN_HR_IF(S_FALSE, !m_translation);

    XmlNodes languages;
    RETURN_IF_FAILED(SelectNodes(NumberedLanguagesPath, languages));
    RETURN_HR_IF(E_FAIL, index < 0 || index >= std::ssize(languages));
    return ReadXPathULONG(languages[index].get(), L"@lcid", *lcid);
}
CATCH_RETURN()

STDMETHODIMP IxtFdtTranslationImpl::SelectLanguage(unsigned long lcid, VARIANT_BOOL* selected)
try
{
    RETURN_HR_IF(E_POINTER, !selected);
    *selected = VARIANT_FALSE;
    RETURN_HR_IF(E_FAIL, !m_translation);

    XmlNode language = FindLanguage(lcid);
    // The second try keeps the low byte: 3079 (0x0C07, Austrian German) becomes 7, German.
    if (!language)
        language = FindLanguage(lcid & BaseLanguageMask);
    const std::optional<Bstr> code = language ? AttributeOf(language.get(), L"code") : std::nullopt;
    // m_languageCode changes only after this check, so a language that is not found leaves the
    // earlier choice in place.
    RETURN_HR_IF(S_FALSE, !code);
    m_languageCode = code->str();
    *selected = VARIANT_TRUE;
    return S_OK;
}
CATCH_RETURN()

STDMETHODIMP IxtFdtTranslationImpl::LoadTranslationXML(BSTR xml, VARIANT_BOOL* loaded)
try
{
    RETURN_HR_IF(E_POINTER, !loaded);
    *loaded = VARIANT_FALSE;
    RETURN_IF_FAILED(ParseTranslation(xml));
    *loaded = VARIANT_TRUE;
    return S_OK;
}
CATCH_RETURN()

STDMETHODIMP IxtFdtTranslationImpl::NodeExists(BSTR xpath, VARIANT_BOOL* exists)
{
    RETURN_HR_IF(E_POINTER, !exists);
    *exists = VARIANT_FALSE;
    RETURN_HR_IF(E_FAIL, !m_translation);

    XmlNode node;
    // No match is S_FALSE with a null node, which passes this check.
    RETURN_IF_FAILED(m_translation->selectSingleNode(xpath, node.put()));
    *exists = ToVariantBool(node.get());
    return node ? S_OK : S_FALSE;
}

HRESULT IxtFdtTranslationImpl::LoadTranslationFiles(TextView folder)
{
    TranslationSources sources = ReadTranslationSources(folder);
    auto share = g_latestTranslation.Get();
    // The files are read each time, but parsed only when they differ. The lock is not held while
    // parsing, so two threads may each build a document; the later Set wins, and both documents
    // stay valid for their holders.
    if (!share || share->sources != sources)
    {
        auto parsed = std::make_shared<SharedTranslation>(std::move(sources));
        RETURN_IF_FAILED(ParseTranslationFiles(*parsed));
        g_latestTranslation.Set(parsed);
        share = std::move(parsed);
    }
    // The order matters: the old document is let go while m_share still keeps the language files
    // alive that its merged elements point into.
    m_translation = share->document;
    m_share = std::move(share);
    return S_OK;
}

// The merged document is kept as it is: parsing its text anew would cost more than the language files themselves.
HRESULT IxtFdtTranslationImpl::ParseTranslationFiles(SharedTranslation& translation)
{
    const auto isMain = [](TextView name) { return EqualsIgnoringCase(name, TranslationFileName); };
    const auto main = std::ranges::find_if(translation.sources, isMain, &TranslationSources::value_type::first);
    XmlDocument document;
    RETURN_IF_FAILED(CreateFreeThreadedXMLDocument(document));
    if (!LoadXMLBytes(main == translation.sources.end() ? "" : main->second, *document))
        return ReportInvalidFile(document.get());

    for (const auto& [name, bytes] : translation.sources)
    {
        if (bytes.empty() || isMain(name))
            continue;
        XmlDocument language;
        RETURN_IF_FAILED(CreateFreeThreadedXMLDocument(language));
        // A language file that cannot be loaded or merged is left out without a message, and the
        // loop goes on. A merged one is kept alive with the document.
        if (LoadXMLBytes(bytes, *language) && MergeTranslationFile(*language, *document))
            translation.languages.push_back(std::move(language));
    }
    translation.document = std::move(document);
    return S_OK;
}

HRESULT IxtFdtTranslationImpl::SelectNodes(TextView xpath, XmlNodes& nodes) const
{
    RETURN_HR_IF(E_FAIL, !m_translation);
    return ::SelectNodes(m_translation.get(), xpath, nodes);
}

std::optional<Bstr> IxtFdtTranslationImpl::CurrentTextOf(const XmlNodes& textElements) const
{
    const XmlNodes locales = ChildElementsOf(textElements, L"locale");
    std::optional<Bstr> text = GetLocaleText(locales, m_languageCode);
    return text ? text : GetLocaleText(locales, EnglishCode);
}

XmlNode IxtFdtTranslationImpl::FindLanguage(ULONG lcid) const
{
    return SelectNode(m_translation.get(), FormatBSTR(L"%s[@lcid = \"%d\"]", LanguagesPath, lcid));
}

HRESULT IxtFdtTranslationImpl::ParseTranslation(TextView xml)
{
    XmlDocument translation;
    RETURN_IF_FAILED(CreateEmptyXMLDocument(translation));
    VARIANT_BOOL loaded = VARIANT_FALSE;
    // A text with a document type declaration never reaches the parser: `loaded` stays false, and
    // the text is reported as invalid.
    if (!HasDocumentType(xml))
        translation->loadXML(Bstr(xml).get(), &loaded);
    if (!loaded)
        return ReportInvalidFile(translation.get());
    m_translation = translation;
    return S_OK;
}

// The result is E_FAIL in each case, so that a caller can report and return in one statement.
HRESULT IxtFdtTranslationImpl::ReportInvalidFile(IXMLDOMDocument* document)
{
    Bstr reason;
    Dtm().Xml().GetParseError(document, reason);
    Dtm().ReportMessage(L"Invalid translation file:\r\n" + reason.str());
    return E_FAIL;
}
