#pragma once

#include "foundation/IxtFdtTranslationImpl.h"

// The DTM's translation: loads the data folder's files and writes their texts into the parameter model.
class CxtFDT_DtmTranslationImpl : public IxtFdtTranslationImpl,
                                  public ToolkitDual<IxtFdtDtmTranslation>,
                                  public ToolkitDual<IxtFdtTranslationEvent>
{
public:
    using Interfaces = InterfaceList<IxtFdtTranslationImpl::Interfaces, IxtFdtDtmTranslation, IxtFdtTranslationEvent>;

    STDMETHODIMP LoadTranslation(VARIANT_BOOL* ok) override;
    STDMETHODIMP IsTranslationSupported(VARIANT_BOOL* result) override;

    // Only selects the language; OnLanguageChanged applies it.
    STDMETHODIMP SetLanguage(unsigned long lcid, VARIANT_BOOL* ok) override;

    STDMETHODIMP OnLanguageChanged(unsigned long lcid) override;

    // Loads the folder's files and applies the default language.
    HRESULT LoadAndApplyTranslation(TextView folder);

private:
    HRESULT TranslateParameters();
    void TranslateFileName(ULONG id, TextView xpath);
    HRESULT TranslateEnumerations();
    HRESULT TranslateEnumeration(ULONG id, const XmlNodes& elements);
    std::optional<Bstr> ChildText(const XmlNodes& elements, TextView name) const;
    void Store(ULONG id, ULONG attribute, const VARIANT& value);
};
