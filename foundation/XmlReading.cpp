#include "foundation/Xml.h"

#include "foundation/FdtVariant.h"
#include "foundation/Text.h"

namespace
{

constexpr CLSID DomDocument30{0xF6D90F11, 0x9C73, 0x11D3, {0xB3, 0x2E, 0x00, 0xC0, 0x4F, 0x99, 0x0B, 0xB4}};
constexpr CLSID FreeThreadedDomDocument30{0xF6D90F12, 0x9C73, 0x11D3, {0xB3, 0x2E, 0x00, 0xC0, 0x4F, 0x99, 0x0B, 0xB4}};

// Windows matches a query's prefixes against the document's; Wine needs to be told their namespaces.
constexpr wchar_t FdtPrefixes[] = L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml' "
                                  L"xmlns:func='x-schema:DTMFunctionsSchema.xml' "
                                  L"xmlns:appId='x-schema:FDTApplicationIdSchema.xml' "
                                  L"xmlns:fdtappid='x-schema:FDTApplicationIdSchema.xml' "
                                  L"xmlns:ops='x-schema:FDTOperationPhaseSchema.xml' "
                                  L"xmlns:fdtvers='x-schema:DTMInformationSchema.xml' "
                                  L"xmlns:fdtparam='x-schema:DTMParameterSchema.xml'";

HRESULT SelectRequiredNode(IXMLDOMNode* node, TextView xpath, XmlNode& selected)
{
    RETURN_HR_IF(E_POINTER, !node);
    RETURN_HR_IF(E_INVALIDARG, xpath.empty());
    RETURN_IF_FAILED(node->selectSingleNode(Bstr(xpath).get(), selected.put()));
    return selected ? S_OK : E_FAIL;
}

bool HasValue(const VARIANT& value) noexcept
{
    return value.vt != VT_EMPTY && value.vt != VT_NULL;
}

// The typed value where one is wanted and the parser has one, else the text.
HRESULT ReadNodeValue(IXMLDOMNode& node, bool typed, Variant& value)
{
    if (typed)
        RETURN_IF_FAILED(node.get_nodeTypedValue(value.put()));
    if (!HasValue(value))
        RETURN_IF_FAILED(node.get_nodeValue(value.put()));
    if (HasValue(value))
        return S_OK;
    Bstr text;
    RETURN_IF_FAILED(node.get_text(text.put()));
    value = Variant(std::move(text));
    return S_OK;
}

// In no locale may the separator be taken for digit grouping, which would turn 1.5 into 15.
HRESULT ConvertNumberText(TextView text, VARTYPE type, Variant& value)
{
    RETURN_HR_IF(DISP_E_TYPEMISMATCH, IsIntegerType(type) ? !IsWholeNumber(text) : text.empty());
    std::wstring number(text);
    if (const std::size_t comma = number.find(L','); comma != number.npos && number.find(L'.') == number.npos)
        number[comma] = L'.';
    return ChangeVariantType(value, Variant(number), type, LOCALE_INVARIANT, VARIANT_NOUSEROVERRIDE);
}

HRESULT ReadAs(IXMLDOMNode& node, VARTYPE type, Variant& value)
{
    Variant read;
    RETURN_IF_FAILED(ReadNodeValue(node, type != VT_BSTR, read));
    const bool isNumber = type == VT_DECIMAL || (GetVariantTypeSize(type) != 0 && type != VT_DATE);
    if (read.vt == VT_BSTR && isNumber)
        return ConvertNumberText(read.bstrVal, type, value);
    return ChangeVariantType(value, read, type);
}

template <class Number>
HRESULT ReadOptionalNumber(IXMLDOMNode* node, TextView xpath, Number& number, bool& found)
{
    found = false;
    const XmlNode selected = SelectNode(node, xpath);
    RETURN_HR_IF(S_OK, !selected);
    Variant value;
    RETURN_IF_FAILED(ReadAs(*selected, Variant(Number{}).vt, value));
    number = static_cast<Number>(sizeof(Number) == 1 ? value.bVal : value.ulVal);
    found = true;
    return S_OK;
}

template <class Number>
HRESULT ReadRequiredNumber(IXMLDOMNode* node, TextView xpath, Number& number)
{
    bool found = false;
    RETURN_IF_FAILED(ReadOptionalNumber(node, xpath, number, found));
    return found ? S_OK : E_FAIL;
}

HRESULT CreateDocument(REFCLSID kind, XmlDocument& document)
{
    XmlDocument created;
    RETURN_IF_FAILED(CreateInstance(kind, created, CLSCTX_ALL));
    RETURN_IF_FAILED(created->put_async(VARIANT_FALSE));
    RETURN_IF_FAILED(created->put_resolveExternals(VARIANT_FALSE));
    RETURN_IF_FAILED(created->put_validateOnParse(VARIANT_FALSE));
    RETURN_IF_FAILED(created->setProperty(Bstr(L"SelectionNamespaces").get(), Variant(FdtPrefixes)));
    document = std::move(created);
    return S_OK;
}

} // namespace

HRESULT CreateEmptyXMLDocument(XmlDocument& document)
{
    return CreateDocument(DomDocument30, document);
}

HRESULT CreateFreeThreadedXMLDocument(XmlDocument& document)
{
    return CreateDocument(FreeThreadedDomDocument30, document);
}

bool HasDocumentType(std::wstring_view xml) noexcept
{
    return xml.find(L"<!DOCTYPE") != xml.npos;
}

HRESULT CreateXMLDocument(TextView xml, XmlDocument& document)
{
    XmlDocument created;
    RETURN_IF_FAILED(ReloadXMLDocument(xml, created));
    document = std::move(created);
    return S_OK;
}

HRESULT ReloadXMLDocument(TextView xml, XmlDocument& document)
{
    RETURN_HR_IF(E_FAIL, HasDocumentType(xml));
    if (!document)
        RETURN_IF_FAILED(CreateEmptyXMLDocument(document));
    VARIANT_BOOL loaded = VARIANT_FALSE;
    RETURN_IF_FAILED(document->loadXML(Bstr(xml).get(), &loaded));
    return loaded ? S_OK : E_FAIL;
}

XmlNode SelectNode(IXMLDOMNode* node, TextView xpath)
{
    XmlNode selected;
    return SUCCEEDED(SelectRequiredNode(node, xpath, selected)) ? selected : nullptr;
}

HRESULT SelectNodes(IXMLDOMNode* node, TextView xpath, XmlNodes& nodes)
{
    nodes.clear();
    RETURN_HR_IF(E_POINTER, !node);
    ComPtr<IXMLDOMNodeList> list;
    RETURN_IF_FAILED(node->selectNodes(Bstr(xpath).get(), list.put()));
    RETURN_HR_IF(E_POINTER, !list);
    for (XmlNode item; list->nextNode(item.put()) == S_OK && item;)
        nodes.push_back(item);
    return S_OK;
}

bool XPathNodeExists(IXMLDOMNode* node, TextView xpath)
{
    return static_cast<bool>(SelectNode(node, xpath));
}

XmlNode FindNodeByValue(IXMLDOMNode* node, TextView xpath, TextView valuePath, TextView value)
{
    XmlNodes candidates;
    SelectNodes(node, xpath, candidates);
    for (const XmlNode& candidate : candidates)
    {
        if (Bstr text; SUCCEEDED(ReadXPathBSTR(candidate.get(), valuePath, text)) && text == value)
            return candidate;
    }
    return nullptr;
}

HRESULT ReadXPathValue(IXMLDOMNode* node, TextView xpath, Variant& value, VARTYPE type)
{
    XmlNode selected;
    RETURN_IF_FAILED(SelectRequiredNode(node, xpath, selected));
    return ReadAs(*selected, type, value);
}

HRESULT ReadXPathBSTR(IXMLDOMNode* node, TextView xpath, Bstr& text)
{
    Bstr read;
    bool found = false;
    RETURN_IF_FAILED(ReadXPathString(node, xpath, read, found));
    RETURN_HR_IF(E_FAIL, !found);
    text = std::move(read);
    return S_OK;
}

HRESULT ReadXPathULONG(IXMLDOMNode* node, TextView xpath, ULONG& value)
{
    return ReadRequiredNumber(node, xpath, value);
}

HRESULT ReadXPathI4(IXMLDOMNode* node, TextView xpath, LONG& value)
{
    return ReadRequiredNumber(node, xpath, value);
}

HRESULT ReadXPathByte(IXMLDOMNode* node, TextView xpath, BYTE& value)
{
    return ReadRequiredNumber(node, xpath, value);
}

HRESULT ReadXPathString(IXMLDOMNode* node, TextView xpath, Bstr& text, bool& found)
{
    found = false;
    Variant value;
    if (const XmlNode selected = SelectNode(node, xpath))
    {
        RETURN_IF_FAILED(ReadAs(*selected, VT_BSTR, value));
        found = true;
    }
    text = Bstr(TextOf(value));
    return S_OK;
}

HRESULT ReadXPathLong(IXMLDOMNode* node, TextView xpath, LONG& value, bool& found)
{
    return ReadOptionalNumber(node, xpath, value, found);
}

HRESULT ReadXPathULONGOptional(IXMLDOMNode* node, TextView xpath, ULONG& value, bool& found)
{
    return ReadOptionalNumber(node, xpath, value, found);
}

HRESULT ReadXPathByteOptional(IXMLDOMNode* node, TextView xpath, BYTE& value, bool& found)
{
    return ReadOptionalNumber(node, xpath, value, found);
}

HRESULT SelectNodeText(IXMLDOMNode* node, TextView xpath, Bstr& text)
{
    XmlNode selected;
    RETURN_IF_FAILED(SelectRequiredNode(node, xpath, selected));
    return selected->get_text(text.put());
}

HRESULT GetXPathText(IXMLDOMNode* node, TextView xpath, Bstr& text)
{
    RETURN_HR_IF(E_INVALIDARG, !node);
    text.reset();
    XmlNode selected;
    RETURN_IF_FAILED(node->selectSingleNode(Bstr(xpath).get(), selected.put()));
    return selected ? selected->get_text(text.put()) : E_POINTER;
}

HRESULT GetNodeXML(IXMLDOMNode* node, Bstr& xml)
{
    RETURN_HR_IF(E_POINTER, !node);
    DOMNodeType type = NODE_INVALID;
    RETURN_IF_FAILED(node->get_nodeType(&type));

    // Wine writes an element's inherited namespace declarations only for a clone.
    XmlNode written(node);
    if (type == NODE_ELEMENT)
        RETURN_IF_FAILED(node->cloneNode(VARIANT_TRUE, written.put()));
    return written->get_xml(xml.put());
}

HRESULT SelectNodeXML(IXMLDOMNode* node, TextView xpath, Bstr& xml)
{
    XmlNode selected;
    RETURN_IF_FAILED(SelectRequiredNode(node, xpath, selected));
    return GetNodeXML(selected.get(), xml);
}
