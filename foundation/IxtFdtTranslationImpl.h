#pragma once

#include "foundation/DtmMixin.h"
#include "platform/ComObject.h"
#include "platform/Dispatch.h"

#include <memory>
#include <optional>

// Looks texts up in the translation document. A text element has one `locale` child for each language; a text that the
// current language lacks comes from its base language, and then from English: de-at, de, en-us, en.
class IxtFdtTranslationImpl : public ToolkitDual<IxtFdtTranslation>, public virtual DtmMixin
{
public:
    using Interfaces = InterfaceList<IxtFdtTranslation>;

    STDMETHODIMP GetLocalizedText(BSTR xpath, BSTR* text, VARIANT_BOOL* found) override;
    STDMETHODIMP GetLanguageCount(long* count) override;
    STDMETHODIMP GetLanguageLCID(long index, unsigned long* lcid) override;
    STDMETHODIMP SelectLanguage(unsigned long lcid, VARIANT_BOOL* selected) override;
    STDMETHODIMP LoadTranslationXML(BSTR xml, VARIANT_BOOL* loaded) override;
    STDMETHODIMP NodeExists(BSTR xpath, VARIANT_BOOL* exists) override;

    // Loads the folder's translation file and merges its language files. On failure the earlier texts stay.
    HRESULT LoadTranslationFiles(TextView folder);

protected:
    // E_FAIL without a document.
    HRESULT SelectNodes(TextView xpath, XmlNodes& nodes) const;

    // GetLocalizedText for text elements that are at hand.
    std::optional<Bstr> CurrentTextOf(const XmlNodes& textElements) const;

private:
    static constexpr wchar_t EnglishCode[] = L"en-us";

    XmlNode FindLanguage(ULONG lcid) const;
    HRESULT ParseTranslationFiles(struct SharedTranslation& translation);
    HRESULT ParseTranslation(TextView xml);
    HRESULT ReportInvalidFile(IXMLDOMDocument* document);

    std::shared_ptr<const struct SharedTranslation> m_share; // goes after the document it holds
    XmlDocument m_translation;                               // never changed, since other DTMs may have it too
    std::wstring m_languageCode = EnglishCode;
};
