// A parameter's private properties, which it keeps as one text:
//
//     <PrivateProperties><Property name="Length" value="4" type="VT_UI2"/></PrivateProperties>

#include "parameters/xtFDT_ParameterHandlerImpl.h"

#include "foundation/DisplayText.h"
#include "foundation/Text.h"

#include <algorithm>

namespace
{

constexpr const wchar_t* RootName = L"PrivateProperties";
constexpr const wchar_t* PropertyName = L"Property";
constexpr const wchar_t* NoProperties = L"<PrivateProperties> </PrivateProperties>";

// The first two names of a type such as "VT_UI1 | VT_ARRAY", in alphabetical order.
std::pair<std::wstring, std::wstring> TypeNames(TextView type)
{
    std::wstring rest(type);
    RemoveCharacters(rest, L" ");
    std::wstring first;
    std::wstring second;
    if (!SplitString(rest, L"|", first))
        SplitString(rest, L"|", second);
    return std::minmax(first, second);
}

bool MatchTokenList(TextView storedType, TextView newType)
{
    return TypeNames(storedType) == TypeNames(newType);
}

XmlNode FindProperty(IXMLDOMDocument* document, TextView name)
{
    return FindNodeByValue(SelectNode(document, RootName).get(), PropertyName, L"@name", name);
}

HRESULT ReadProperty(IXMLDOMNode* property, Variant& value)
{
    VARIANT_BOOL hasChildren = VARIANT_FALSE;
    RETURN_IF_FAILED(property->hasChildNodes(&hasChildren));
    if (hasChildren)
    {
        Bstr xml;
        RETURN_IF_FAILED(GetNodeXML(property, xml));
        value = Variant(std::move(xml));
        return S_OK;
    }

    Bstr type;
    bool hasType = false;
    RETURN_HR_IF(S_FALSE, FAILED(ReadXPathString(property, L"@type", type, hasType)));
    if (!XPathNodeExists(property, L"@value"))
        return hasType ? S_OK : S_FALSE;
    return ReadXPathValue(property, L"@value", value, hasType ? StringToVarType(type) : VARTYPE{VT_BSTR});
}

HRESULT AppendProperty(IXMLDOMDocument* document, TextView name, const VARIANT& value)
{
    XmlNode property;
    RETURN_HR_IF(S_FALSE, FAILED(AppendElementAt(document, RootName, PropertyName, property)));
    RETURN_IF_FAILED(SetNodeAttribute(document, property.get(), L"name", Variant(name)));
    RETURN_IF_FAILED(SetNodeAttribute(document, property.get(), L"value", Variant(VariantToDisplayText(value))));
    return SetNodeAttribute(document, property.get(), L"type", Variant(VarTypeToString(value.vt)));
}

HRESULT UpdateProperty(IXMLDOMNode* property, const VARIANT& value)
{
    Bstr type;
    bool hasType = false;
    RETURN_IF_FAILED(ReadXPathString(property, L"@type", type, hasType));
    RETURN_HR_IF(S_FALSE, hasType && !MatchTokenList(type, VarTypeToString(value.vt)));
    RETURN_HR_IF(S_OK, !XPathNodeExists(property, L"@value"));
    return WriteXPathValue(property, L"@value", Variant(VariantToDisplayText(value)));
}

} // namespace

HRESULT CxtFDT_ParameterHandlerImpl::GetPrivateProperty(ULONG id, TextView name, Variant& value)
{
    Variant text;
    RETURN_IF_FAILED(GetAttribute(id, ParInfoAttribute::PrivateProperties, text));
    RETURN_HR_IF(E_NOTIMPL, text.vt != VT_BSTR);

    XmlDocument document;
    RETURN_HR_IF(S_FALSE, TextOf(text).empty() || FAILED(Dtm().Xml().LoadXMLDocument(TextOf(text), document)));
    const XmlNode property = FindProperty(document.get(), name);
    return property ? ReadProperty(property.get(), value) : S_FALSE;
}

HRESULT CxtFDT_ParameterHandlerImpl::SetPrivateProperty(ULONG id, TextView name, const VARIANT& value)
{
    Variant text;
    RETURN_IF_FAILED(GetAttribute(id, ParInfoAttribute::PrivateProperties, text));
    RETURN_HR_IF(E_NOTIMPL, text.vt != VT_BSTR && text.vt != VT_EMPTY);

    XmlDocument document;
    RETURN_HR_IF(S_FALSE,
                 FAILED(Dtm().Xml().LoadXMLDocument(TextOf(text).empty() ? NoProperties : TextOf(text), document)));
    const XmlNode property = FindProperty(document.get(), name);
    const HRESULT result =
        property ? UpdateProperty(property.get(), value) : AppendProperty(document.get(), name, value);
    RETURN_HR_IF(result, result != S_OK);

    Bstr xml;
    RETURN_HR_IF(S_FALSE, FAILED(document->get_xml(xml.put())));
    return SetAttribute(id, ParInfoAttribute::PrivateProperties, Variant(std::move(xml)));
}
