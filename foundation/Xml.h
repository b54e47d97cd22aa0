#pragma once

// Documents on MSXML 3. Queries are XSL Patterns, relative to the node given; a null node selects nothing.
// A text from outside never goes into a query: see FindNodeByValue.

#include "platform/ComPtr.h"
#include "platform/Variant.h"

#include <msxml2.h>

#include <vector>

// MinGW's msxml2.h has no __uuidof data.
__CRT_UUID_DECL(IXMLDOMNode, 0x2933BF80, 0x7B36, 0x11D2, 0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60)
__CRT_UUID_DECL(IXMLDOMDocument, 0x2933BF81, 0x7B36, 0x11D2, 0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60)
__CRT_UUID_DECL(IXMLDOMParseError, 0x3EFAA426, 0x272F, 0x11D2, 0x83, 0x6F, 0x00, 0x00, 0xF8, 0x7A, 0x77, 0x82)
__CRT_UUID_DECL(IXMLDOMDocument2, 0x2933BF95, 0x7B36, 0x11D2, 0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60)
__CRT_UUID_DECL(IXMLDOMElement, 0x2933BF86, 0x7B36, 0x11D2, 0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60)
__CRT_UUID_DECL(IXMLDOMSchemaCollection, 0x373984C8, 0xB845, 0x449B, 0x91, 0xE7, 0x45, 0xAC, 0x83, 0x03, 0x6A, 0xDE)

using XmlDocument = ComPtr<IXMLDOMDocument2>;
using XmlNode = ComPtr<IXMLDOMNode>;
using XmlNodes = std::vector<XmlNode>;

// Creating

// An empty document that loads synchronously and knows the FDT prefixes in queries.
HRESULT CreateEmptyXMLDocument(XmlDocument& document);

// The same, for a document that threads of any apartment may use at once. It takes in nodes of such documents only.
HRESULT CreateFreeThreadedXMLDocument(XmlDocument& document);

// A document type declaration can read local files and expand without end, so such a text is never parsed.
bool HasDocumentType(std::wstring_view xml) noexcept;

// Parses without schemas. E_FAIL, and `document` unchanged, for a text that does not load.
HRESULT CreateXMLDocument(TextView xml, XmlDocument& document);

// The same into the document that is there, if any. For loops: creating a document costs many times a small parse.
HRESULT ReloadXMLDocument(TextView xml, XmlDocument& document);

// The text as it stands between the double quotes of an attribute; also right for element content.
std::wstring EscapeXMLAttribute(TextView text);

// Selecting

// Null when nothing is selected, whatever the reason.
XmlNode SelectNode(IXMLDOMNode* node, TextView xpath);
HRESULT SelectNodes(IXMLDOMNode* node, TextView xpath, XmlNodes& nodes);
bool XPathNodeExists(IXMLDOMNode* node, TextView xpath);

// The first node of `xpath` below which `valuePath`, such as "@name", has exactly this text.
XmlNode FindNodeByValue(IXMLDOMNode* node, TextView xpath, TextView valuePath, TextView value);

// Reading. A result is unchanged on failure, and no node is E_FAIL, unless said otherwise.

// Numbers are read with a decimal point or comma, whatever the locale. "" is no number, and "1.5" no integer.
HRESULT ReadXPathValue(IXMLDOMNode* node, TextView xpath, Variant& value, VARTYPE type);
HRESULT ReadXPathBSTR(IXMLDOMNode* node, TextView xpath, Bstr& text);
HRESULT ReadXPathULONG(IXMLDOMNode* node, TextView xpath, ULONG& value);
HRESULT ReadXPathI4(IXMLDOMNode* node, TextView xpath, LONG& value);
HRESULT ReadXPathByte(IXMLDOMNode* node, TextView xpath, BYTE& value);

// Optional nodes: none is S_OK with `found` false; a text is then emptied, a number left.
HRESULT ReadXPathString(IXMLDOMNode* node, TextView xpath, Bstr& text, bool& found);
HRESULT ReadXPathLong(IXMLDOMNode* node, TextView xpath, LONG& value, bool& found);
HRESULT ReadXPathULONGOptional(IXMLDOMNode* node, TextView xpath, ULONG& value, bool& found);
HRESULT ReadXPathByteOptional(IXMLDOMNode* node, TextView xpath, BYTE& value, bool& found);

// The text content of the selected node. GetXPathText empties the text first and answers E_POINTER for no node.
HRESULT SelectNodeText(IXMLDOMNode* node, TextView xpath, Bstr& text);
HRESULT GetXPathText(IXMLDOMNode* node, TextView xpath, Bstr& text);

// The XML of a node, with the namespace declarations that it inherits.
HRESULT GetNodeXML(IXMLDOMNode* node, Bstr& xml);
HRESULT SelectNodeXML(IXMLDOMNode* node, TextView xpath, Bstr& xml);

// Writing

HRESULT WriteXPathValue(IXMLDOMNode* node, TextView xpath, const VARIANT& value);
HRESULT SetNodeAttribute(IXMLDOMDocument* document, IXMLDOMNode* node, TextView name, const VARIANT& value);

// No parent is E_FAIL for AppendElementAt and S_FALSE for AppendNamespacedElementAt.
HRESULT AppendElementAt(IXMLDOMDocument* document, TextView parentXPath, TextView name, XmlNode& element);
HRESULT AppendNamespacedElementAt(IXMLDOMDocument* document, TextView parentXPath, TextView name, TextView namespaceUri,
                                  XmlNode& element);
HRESULT AppendNamespacedElement(IXMLDOMDocument* document, IXMLDOMNode* parent, TextView name, TextView namespaceUri,
                                XmlNode& element);

// Appends the one element of a text that declares its own namespaces.
HRESULT AppendXMLElementText(IXMLDOMNode* parent, TextView xml, XmlNode& element);

// The elements of a text of siblings, in a default namespace that may be empty; none when it does not parse.
HRESULT ParseXMLFragment(TextView xml, TextView namespaceUri, XmlNodes& nodes);

enum class XmlPosition
{
    AsChildren,
    Before,
    After, // each node goes directly after the target, so several end up in reverse order
};

// Moves the nodes to the target and hands out the last one. E_FAIL for no nodes.
HRESULT InsertNodes(IXMLDOMNode* target, const XmlNodes& nodes, XmlPosition position, XmlNode& last);
HRESULT AppendXMLFragment(IXMLDOMNode* target, TextView xml, TextView namespaceUri, XmlNode& last);
HRESULT InsertXMLFragmentBefore(IXMLDOMNode* target, TextView xml, TextView namespaceUri, XmlNode& last);
HRESULT InsertXMLFragmentAfter(IXMLDOMNode* target, TextView xml, TextView namespaceUri, XmlNode& last);
