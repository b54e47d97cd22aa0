// The PARAMETERS document. Exported files hold it, so its layout is fixed down to the blanks.

#include "parameters/xtFDT_ParameterHandlerImpl.h"

#include "foundation/DisplayText.h"
#include "foundation/Enumerations.h"
#include "foundation/FdtVariant.h"
#include "foundation/Text.h"
#include "foundation/XmlWalk.h"
#include "parameters/ParameterValue.h"

#include <map>

namespace
{

// A persistent parameter without the ChangedInDtm flag is taken by Persistent but not by
// PersistentAndChanged. Any selection not listed takes every parameter.
bool IsSelected(const ParInfo& parameter, DumpSelection selection) noexcept
{
    const bool changed = parameter.HasFlags(ParameterFlags::ChangedInDtm);
    switch (selection)
    {
    case DumpSelection::Persistent:
        return parameter.persistent;
    case DumpSelection::Changed:
        return changed;
    case DumpSelection::PersistentAndChanged:
        return parameter.persistent && changed;
    default:
        return true;
    }
}

void AppendParameter(std::wstring& text, const ParInfo& parameter)
{
    text += L"<Parameter \r\n";
    text += L"\tid    =\"" + std::to_wstring(parameter.id) + L"\" \r\n";
    text += L"\tstr_id=\"" + EscapeXMLAttribute(parameter.stringId) + L"\" \r\n";
    text += L"\tname  =\"" + EscapeXMLAttribute(parameter.name) + L"\" \r\n";
    // Names the type the value holds, not the declared varType. ReadElementValue compares it with
    // varType on import.
    text += L"\ttype  =\"" + VarTypeToString(parameter.value.vt).str() + L"\" \r\n";
    text += L"\tvalue =\"" + EscapeXMLAttribute(VariantToDisplayText(parameter.value)) + L"\" \r\n";
    text += L"/> \r\n";
}

// The elements of a document by what they name, from one walk. Of several for one parameter the first counts.
class ParameterElements
{
public:
    ParameterElements(const XmlNodes& elements, const CParamCollection& parameters)
    {
        // The string ids must be registered before the first Add, which decides by them whether an
        // element's id counts. If parameters share a string id, the first one owns it.
        for (const ParInfo& parameter : parameters)
            m_byStringId.try_emplace(parameter.stringId.str(), Named{parameter.id, nullptr});
        for (const XmlNode& element : elements)
            Add(element);
    }

    // The pointer is borrowed and lasts as long as this object.
    IXMLDOMNode* Find(const ParInfo& parameter) const
    {
        const auto named = m_byStringId.find(parameter.stringId.view());
        // Only the owner of a string id gets the element filed under it. If parameters 5 and 9
        // both have "X", that element goes to 5, and 9 can only be found by number.
        if (named != m_byStringId.end() && named->second.element && named->second.id == parameter.id)
            return named->second.element.get();
        // Ids are compared as text, so an element with id "007" does not match parameter 7.
        const auto numbered = m_byId.find(std::to_wstring(parameter.id));
        return numbered != m_byId.end() ? numbered->second.get() : nullptr;
    }

private:
    struct Named
    {
        ULONG id; // of the first parameter with this string id
        XmlNode element;
    };

    // The id counts only when the string id names nothing: one element must never set two parameters.
    void Add(const XmlNode& element)
    {
        const std::optional<Bstr> stringId = AttributeOf(element.get(), L"str_id");
        const auto named = stringId ? m_byStringId.find(stringId->view()) : m_byStringId.end();
        // An element whose string id is known never gets into m_byId, not even as a duplicate.
        // With str_id "X" and id "12" it can set the owner of "X", but not parameter 12.
        if (named == m_byStringId.end())
            m_byId.try_emplace(AttributeOf(element.get(), L"id").value_or(Bstr()).str(), element);
        else if (!named->second.element)
            named->second.element = element;
    }

    // std::less<> allows a search by string view without building a std::wstring.
    std::map<std::wstring, Named, std::less<>> m_byStringId;
    std::map<std::wstring, XmlNode> m_byId;
};

HRESULT ReadElementValue(IXMLDOMNode* element, VARTYPE type, Variant& value)
{
    const std::optional<Bstr> text = AttributeOf(element, L"value");
    // A missing type attribute fails as well, since an empty optional equals no text.
    RETURN_HR_IF(E_FAIL, !text || AttributeOf(element, L"type") != VarTypeToString(type));
    // Refuses text such as "2.5" before a conversion could round it.
    RETURN_HR_IF(E_FAIL, IsIntegerType(type) && !IsWholeNumber(*text));
    if (IsIntegerType(type) || type == VT_BSTR || type == VT_BYTES)
        return ConvertExactly(Variant(*text), type, value);
    return ReadXPathValue(element, L"@value", value, type);
}

HRESULT GetBitLabels(const VARIANT& list, const VARIANT& value, std::wstring& labels)
{
    ULONG bits = 0;
    std::vector<EnumerationEntry> entries;
    RETURN_IF_FAILED(VariantToULONG(value, bits));
    RETURN_IF_FAILED(GetEnumerationEntries(list, entries));
    for (const EnumerationEntry& entry : entries)
    {
        // One shared bit is enough. Value 5 with entries 1 "A", 2 "B" and 4 "C" gives "A | C"; an
        // entry with value 0 never matches.
        if (bits & entry.value)
            labels += (labels.empty() ? L"" : L" | ") + entry.label;
    }
    // The blank keeps GetEnumerationText from taking the label for missing and showing the number
    // instead, as it would for value 0.
    if (labels.empty())
        labels = L" ";
    return S_OK;
}

HRESULT GetEntryLabel(const VARIANT& list, const VARIANT& value, std::wstring& label)
{
    Variant number;
    RETURN_IF_FAILED(ChangeVariantType(number, value, VT_I4));
    // No matching entry is still S_OK. The label stays empty, and GetEnumerationText falls back to
    // the value itself.
    if (const auto entry = FindEnumerationEntryByValue(list, number.lVal))
        label = entry->label;
    return S_OK;
}

} // namespace

HRESULT CxtFDT_ParameterHandlerImpl::DumpParameters(TextView progressText, DumpSelection selection, Bstr& document)
{
    std::wstring elements;
    ForEachParameter(progressText, [&](const ParInfo& parameter) {
        if (IsSelected(parameter, selection))
            AppendParameter(elements, parameter);
    });
    // When nothing is selected, the document is empty rather than a root element without children.
    document = elements.empty() ? Bstr() : Bstr(L"<PARAMETERS> \r\n" + elements + L"</PARAMETERS> \r\n");
    return S_OK;
}

HRESULT CxtFDT_ParameterHandlerImpl::ImportParametersDocument(TextView document, TextView progressText)
{
    XmlDocument parsed;
    XmlNodes nodes;
    // Only a document that cannot be loaded or searched fails the import. Single elements that do
    // not fit are skipped below.
    RETURN_IF_FAILED(Dtm().Xml().LoadXMLDocument(document, parsed));
    RETURN_IF_FAILED(SelectNodes(parsed.get(), L"PARAMETERS/Parameter", nodes));

    // Built once, before the first value changes. It keeps copies of ids and string ids rather
    // than pointers to parameters, so it survives changes to the collection during the loop.
    const ParameterElements elements(nodes, m_collection);
    ForEachParameter(progressText, [&](const ParInfo& parameter) {
        IXMLDOMNode* element = elements.Find(parameter);
        Variant value;
        // A parameter without an element, or with one of the wrong type or an unreadable value,
        // keeps its current value, and the import goes on.
        if (element && SUCCEEDED(ReadElementValue(element, parameter.varType, value)))
            SetParameterValueInBatch(parameter.id, value);
    });
    return S_OK;
}

// Each parameter is looked up afresh: a progress report dispatches messages, and so may the action.
void CxtFDT_ParameterHandlerImpl::ForEachParameter(TextView progressText,
                                                   const std::function<void(const ParInfo&)>& action)
{
    // The ids are a snapshot: parameters added during the walk are not visited, and removed ones
    // are skipped but still count towards the progress.
    const std::vector<ULONG> ids = m_collection.Ids();
    const int count = static_cast<int>(ids.size());
    ResetProgress();
    for (int done = 0; done < count; ++done)
    {
        if (!progressText.empty())
            UpdateProgress(done, count, progressText);
        if (const ParInfo* parameter = FindParameter(ids[done]))
            action(*parameter);
    }
    // Closes the progress display, which was only used if there is a text.
    if (!progressText.empty())
        Dtm().ReportProgress({}, 0, false);
}

STDMETHODIMP CxtFDT_ParameterHandlerImpl::ExportParameters(BSTR* document)
try
{
    RETURN_HR_IF(E_POINTER, !document);
    *document = nullptr;
    Bstr text;
    // Exports only parameters with the ChangedInDtm flag, without progress. The caller's pointer
    // was set to null beforehand, so a failure leaves no stale string in it.
    RETURN_IF_FAILED(DumpParameters({}, DumpSelection::Changed, text));
    *document = text.detach();
    return S_OK;
}
CATCH_RETURN()

STDMETHODIMP CxtFDT_ParameterHandlerImpl::ImportParameters(BSTR document)
try
{
    // COM often treats a null BSTR as an empty string, but here it is an error.
    RETURN_HR_IF(E_POINTER, !document);
    return ImportParametersDocument(document, {});
}
CATCH_RETURN()

HRESULT CxtFDT_ParameterHandlerImpl::GetEnumerationText(ULONG id, const VARIANT& value, Bstr& text)
{
    // The parameter supplies only the kind and the list. The value shown is the one passed in,
    // which need not be the stored one.
    const ParInfo* parameter = FindParameter(id);
    RETURN_HR_IF(E_INVALIDARG, !parameter);

    std::wstring label;
    if (parameter->valueKind == ParameterValueKind::Enumeration)
        RETURN_IF_FAILED(GetEntryLabel(parameter->enumeration, value, label));
    else if (parameter->valueKind == ParameterValueKind::BitEnumeration)
        RETURN_IF_FAILED(GetBitLabels(parameter->enumeration, value, label));

    if (label.empty())
    {
        // Plain values and values without a list entry show as themselves. Text longer than
        // MAX_PATH (260) characters is dropped, and the result is then empty.
        if (const Bstr displayText = VariantToDisplayText(value); displayText.view().size() <= MAX_PATH)
            label = displayText.view();
    }
    // The result is already escaped for an XML attribute, so escaping it again would garble labels
    // that contain an ampersand.
    text = Bstr(EscapeXMLAttribute(label));
    return S_OK;
}
