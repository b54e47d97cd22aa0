/*
 * Writes the texts of the loaded translation files into the DTM's parameters. Loading selects the
 * default language and then applies it through OnLanguageChanged, the same path that a later
 * language change takes. Parameters are translated first and enumerations second, so for a list
 * parameter the name and description from the enumeration replace those from the parameter list.
 * Elements are matched to parameters and entries by number, and those that the DTM does not know
 * are skipped.
 */
#include "parameters/xtFDT_DtmTranslationImpl.h"

#include "foundation/Enumerations.h"
#include "foundation/Paths.h"
#include "foundation/Text.h"
#include "foundation/XmlWalk.h"
#include "parameters/ParameterAccess.h"

#include <algorithm>

namespace
{

constexpr ULONG EdsFileNameId = 213; // of the devices that have a DeviceNet description; the relay has none

// The elements that have the same number in their identifying attribute: as a rule one.
struct ElementGroup
{
    ULONG id;
    XmlNodes elements;
};

// In document order, without the elements that have no number.
std::vector<ElementGroup> GroupById(const XmlNodes& elements, TextView attribute)
{
    std::vector<ElementGroup> groups;
    for (const XmlNode& element : elements)
    {
        const Bstr text = AttributeOf(element.get(), attribute).value_or(Bstr());
        wchar_t* end = nullptr;
        const ULONG id = std::wcstoul(text.c_str(), &end, 10);
        // An empty text would otherwise pass as 0, since wcstoul stops at once on the terminator.
        // "12a" stops at the letter and is skipped too.
        if (text.empty() || *end != L'\0')
            continue;
        // Elements with the same number need not be neighbours: ids 5, 7, 5 give a group for 5
        // with two elements, then one for 7.
        if (const auto group = std::ranges::find(groups, id, &ElementGroup::id); group != groups.end())
            group->elements.push_back(element);
        else
            groups.push_back({id, {element}});
    }
    return groups;
}

XmlNodes ElementsWithId(const std::vector<ElementGroup>& groups, ULONG id)
{
    const auto group = std::ranges::find(groups, id, &ElementGroup::id);
    return group != groups.end() ? group->elements : XmlNodes();
}

Bstr UntranslatedLabel(ULONG parameterId, const EnumerationEntry& entry)
{
    // An entry with value 3 and no label becomes "EnumValue = 3". For the device type the empty
    // label is kept.
    const bool unnamed = entry.label.empty() && parameterId != ParameterId::DeviceType;
    return unnamed ? FormatBSTR(L"EnumValue = %d", entry.value) : Bstr(entry.label);
}

Bstr DescriptionElement(LONG id, TextView text)
{
    // The text is escaped because it becomes part of a larger XML document.
    return FormatBSTR(LR"(<Description id="%d">%s</Description>)", id, EscapeXMLAttribute(text));
}

} // namespace

STDMETHODIMP CxtFDT_DtmTranslationImpl::LoadTranslation(VARIANT_BOOL* ok)
try
{
    RETURN_HR_IF(E_POINTER, !ok);
    *ok = VARIANT_FALSE;
    RETURN_IF_FAILED(LoadAndApplyTranslation(GetDtmFilesPath()));
    *ok = VARIANT_TRUE;
    return S_OK;
}
CATCH_RETURN()

STDMETHODIMP CxtFDT_DtmTranslationImpl::IsTranslationSupported(VARIANT_BOOL* result)
{
    RETURN_HR_IF(E_POINTER, !result);
    *result = VARIANT_TRUE;
    return S_OK;
}

STDMETHODIMP CxtFDT_DtmTranslationImpl::SetLanguage(unsigned long lcid, VARIANT_BOOL* ok)
{
    RETURN_HR_IF(E_POINTER, !ok);
    // The current language needs no new selection and is reported as success.
    if (lcid != Dtm().Language())
        return SelectLanguage(lcid, ok);
    *ok = VARIANT_TRUE;
    return S_OK;
}

STDMETHODIMP CxtFDT_DtmTranslationImpl::OnLanguageChanged(unsigned long)
try
{
    // Neither result is looked at, so a failure with the parameters does not keep the enumerations
    // from being translated. The language is the one already selected, not the argument.
    TranslateParameters();
    TranslateEnumerations();
    return S_OK;
}
CATCH_RETURN()

HRESULT CxtFDT_DtmTranslationImpl::LoadAndApplyTranslation(TextView folder)
{
    RETURN_IF_FAILED(LoadTranslationFiles(folder));
    VARIANT_BOOL selected = VARIANT_FALSE;
    // The outcome is not checked; the texts are applied either way.
    SelectLanguage(DefaultLanguage, &selected);
    return OnLanguageChanged(DefaultLanguage);
}

HRESULT CxtFDT_DtmTranslationImpl::TranslateParameters()
{
    XmlNodes parameters;
    RETURN_HR_IF(E_POINTER, FAILED(SelectNodes(L"localization/DTM/ParameterList/Parameter", parameters)));
    // S_FALSE: there is no parameter model to write to.
    RETURN_HR_IF(S_FALSE, !Dtm().Query<IxtFdtParameterInfo>());

    for (const auto& [id, elements] : GroupById(parameters, L"parId"))
    {
        if (!HasParameter(Dtm().GetUnknown(), id))
            continue;
        // Without a translated text the attribute keeps what it has.
        if (const auto name = ChildText(elements, L"Name"))
            Store(id, ParInfoAttribute::Name, Variant(*name));
        if (const auto description = ChildText(elements, L"Description"))
            Store(id, ParInfoAttribute::Description, Variant(*description));
        // For these two parameters the value itself depends on the language: it is the path of a
        // description file.
        if (id == ParameterId::GsdFileName)
            TranslateFileName(id, L"localization/StringList/GsdFiles");
        else if (id == EdsFileNameId)
            TranslateFileName(id, L"localization/StringList/EdsFiles");
    }
    return S_OK;
}

void CxtFDT_DtmTranslationImpl::TranslateFileName(ULONG id, TextView xpath)
{
    XmlNodes textElements;
    SelectNodes(xpath, textElements);
    if (const auto name = CurrentTextOf(textElements)) // always beside the DLL, wherever the data folder is
        Store(id, ParInfoAttribute::Value, Variant(GetDefaultFilesPath() + name->str()));
}

HRESULT CxtFDT_DtmTranslationImpl::TranslateEnumerations()
{
    RETURN_HR_IF(S_FALSE, !Dtm().Query<IxtFdtParameterInfo>());
    XmlNodes enumerations;
    RETURN_HR_IF(E_POINTER, FAILED(SelectNodes(L"localization/DTM/EnumerationList/Enumeration", enumerations)));

    for (const auto& [id, elements] : GroupById(enumerations, L"id"))
    {
        if (!HasParameter(Dtm().GetUnknown(), id))
            continue;
        ULONG kind = 0;
        // A failure here or in the list below ends the loop. Lists translated before it stay
        // translated.
        RETURN_IF_FAILED(ReadParameterAttribute(Dtm().GetUnknown(), id, ParInfoAttribute::ValueKind, kind));
        if (IsList(static_cast<ParameterValueKind>(kind)))
            RETURN_IF_FAILED(TranslateEnumeration(id, elements));
    }
    return S_OK;
}

HRESULT CxtFDT_DtmTranslationImpl::TranslateEnumeration(ULONG id, const XmlNodes& elements)
{
    Variant list;
    std::vector<EnumerationEntry> untranslated;
    // The parameter's own list decides which values exist. The translation only supplies labels,
    // so it can neither add nor remove an entry.
    RETURN_IF_FAILED(ReadParameterAttribute(Dtm().GetUnknown(), id, ParInfoAttribute::Enumeration, list));
    RETURN_IF_FAILED(GetEnumerationEntries(list, untranslated));

    const std::vector<ElementGroup> translations = GroupById(ChildElementsOf(elements, L"EnumerationEntry"), L"id");
    std::vector<std::wstring> entries;
    std::wstring entryDescriptions;
    for (const EnumerationEntry& entry : untranslated)
    {
        const XmlNodes translation = ElementsWithId(translations, entry.value);
        // Falls back to the label the entry has now, or to a made-up one if that is empty.
        const Bstr label = ChildText(translation, L"Label").value_or(UntranslatedLabel(id, entry));
        entries.push_back(FormatEnumerationEntry(entry.value, label));
        if (const auto description = ChildText(translation, L"Description"))
            entryDescriptions += DescriptionElement(entry.value, *description);
    }

    Store(id, ParInfoAttribute::Enumeration, MakeBSTRArray(entries));
    // An empty label does not wipe out the name.
    if (const auto label = ChildText(elements, L"Label"); label && !label->empty())
        Store(id, ParInfoAttribute::Name, Variant(*label));
    // This element is written even without a text, so the document below has the same shape for
    // every list.
    const Bstr description = DescriptionElement(id, ChildText(elements, L"Description").value_or(Bstr()));
    // The description of a list parameter is a small XML document, not plain text: the list's own
    // description, then one element for each entry that has one. A list with id 7 whose entry 1
    // alone is described holds one element with id 7 and, inside the entries, one with id 1.
    Store(id, ParInfoAttribute::Description,
          Variant(FormatBSTR(LR"(<Enumeration id="%d">%s<EnumerationEntries>%s</EnumerationEntries></Enumeration>)", id,
                             description, entryDescriptions)));
    return S_OK;
}

std::optional<Bstr> CxtFDT_DtmTranslationImpl::ChildText(const XmlNodes& elements, TextView name) const
{
    // The children of all the elements in the group are pooled before one text is chosen.
    return CurrentTextOf(ChildElementsOf(elements, name));
}

void CxtFDT_DtmTranslationImpl::Store(ULONG id, ULONG attribute, const VARIANT& value)
{
    // The result is dropped, so one attribute that cannot be written does not stop the rest of the
    // translation.
    WriteParameterAttribute(Dtm().GetUnknown(), id, attribute, value);
}
