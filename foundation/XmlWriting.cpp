/*
 * Escapes text, creates elements and moves parsed XML into an existing document. ParseXMLFragment
 * parses a fragment in a scratch document and replaces its elements by clones; InsertNodes then
 * takes them out of that tree one by one and puts them beside or inside the target. Results travel
 * as HRESULTs, and AppendNamespacedElementAt uses the success code S_FALSE for a parent that was
 * not found.
 */
#include "foundation/Xml.h"

namespace
{

// The DOM inserts only before a sibling, so After becomes an insertion before the target's next
// sibling. With children a and b, After a means before b, while After b finds no sibling and
// appends to the parent.
HRESULT Insert(IXMLDOMNode& target, IXMLDOMNode* node, XmlPosition position, XmlNode& inserted)
{
    if (position == XmlPosition::AsChildren)
        return target.appendChild(node, inserted.put());

    XmlNode parent;
    RETURN_IF_FAILED(target.get_parentNode(parent.put()));
    // A node without a parent gives a success code and null, and nothing can be placed beside it.
    RETURN_HR_IF(E_FAIL, !parent);
    XmlNode successor(&target);
    if (position == XmlPosition::After)
        RETURN_IF_FAILED(target.get_nextSibling(successor.put()));
    if (!successor)
        return parent->appendChild(node, inserted.put());
    return parent->insertBefore(node, Variant(successor.get()), inserted.put());
}

HRESULT Move(IXMLDOMNode& node, IXMLDOMNode& target, XmlPosition position, XmlNode& inserted)
{
    XmlNode parent, removed;
    RETURN_IF_FAILED(node.get_parentNode(parent.put()));
    RETURN_HR_IF(E_UNEXPECTED, !parent);
    // The node leaves its old tree first; if the insertion then fails, it is not put back.
    RETURN_IF_FAILED(parent->removeChild(&node, removed.put()));
    return Insert(target, removed.get(), position, inserted);
}

// A clone declares the namespaces that it inherited. Under Wine an element that moves to another document goes on
// pointing at the declarations of its old parent, which are freed with the old document.
HRESULT ReplaceByClone(XmlNode& node)
{
    XmlNode parent, clone, replaced;
    RETURN_IF_FAILED(node->get_parentNode(parent.put()));
    RETURN_IF_FAILED(node->cloneNode(VARIANT_TRUE, clone.put()));
    RETURN_IF_FAILED(parent->replaceChild(clone.get(), node.get(), replaced.put()));
    // Move needs a node that has a parent, so the caller's pointer must follow the clone that now
    // stands in the tree.
    node = clone;
    return S_OK;
}

HRESULT InsertFragment(IXMLDOMNode* target, TextView xml, TextView namespaceUri, XmlPosition position, XmlNode& last)
{
    XmlNodes nodes;
    RETURN_IF_FAILED(ParseXMLFragment(xml, namespaceUri, nodes));
    return InsertNodes(target, nodes, position, last);
}

bool IsSurrogate(wchar_t character) noexcept
{
    return IS_HIGH_SURROGATE(character) || IS_LOW_SURROGATE(character);
}

} // namespace

// By hand, since a document holds hundreds of texts and a scratch document for each would cost more than the rest.
std::wstring EscapeXMLAttribute(TextView text)
{
    // An apostrophe stays as it is, so the result fits only between double quotes.
    std::wstring escaped;
    for (std::size_t index = 0; index < text.size(); ++index)
    {
        const wchar_t character = text[index];
        if (IS_HIGH_SURROGATE(character) && index + 1 < text.size() && IS_LOW_SURROGATE(text[index + 1]))
        {
            // Copies both halves of the pair; the increment here and the one in the loop step over
            // them.
            escaped += text.substr(index++, 2);
            continue;
        }
        switch (character)
        {
        case L'&':
            escaped += L"&amp;";
            break;
        case L'<':
            escaped += L"&lt;";
            break;
        case L'>':
            escaped += L"&gt;";
            break;
        case L'"':
            escaped += L"&quot;";
            break;
        case L'\t':
        case L'\n':
        case L'\r': // a parser would read these as blanks
            // The code is written in decimal: a tab becomes &#9; and a line feed &#10;.
            escaped += L"&#" + std::to_wstring(character) + L';';
            break;
        default: // XML has no way to write the other control characters, nor half of a surrogate pair
            escaped += character < L' ' || character >= 0xFFFE || IsSurrogate(character) ? L' ' : character;
        }
    }
    return escaped;
}

HRESULT WriteXPathValue(IXMLDOMNode* node, TextView xpath, const VARIANT& value)
{
    RETURN_HR_IF(E_POINTER, !node);
    XmlNode selected;
    RETURN_IF_FAILED(node->selectSingleNode(Bstr(xpath).get(), selected.put()));
    RETURN_HR_IF(E_FAIL, !selected);
    const HRESULT typed = selected->put_nodeTypedValue(value);
    // Only E_NOTIMPL leads to the plain value; another failure of the typed write goes back to the
    // caller.
    return typed == E_NOTIMPL ? selected->put_nodeValue(value) : typed;
}

HRESULT SetNodeAttribute(IXMLDOMDocument* document, IXMLDOMNode* node, TextView name, const VARIANT& value)
{
    RETURN_HR_IF(E_POINTER, !document);
    const auto element = QueryAs<IXMLDOMElement>(node);
    return element ? element->setAttribute(Bstr(name).get(), value) : E_FAIL;
}

HRESULT AppendElementAt(IXMLDOMDocument* document, TextView parentXPath, TextView name, XmlNode& element)
{
    const HRESULT appended = AppendNamespacedElementAt(document, parentXPath, name, L"", element);
    // Here a parent that is not found is a failure, so a caller that tests only FAILED notices it.
    return appended == S_FALSE ? E_FAIL : appended;
}

HRESULT AppendNamespacedElementAt(IXMLDOMDocument* document, TextView parentXPath, TextView name, TextView namespaceUri,
                                  XmlNode& element)
{
    // Cleared first, so that no early return leaves an older element in it.
    element.reset();
    RETURN_HR_IF(E_POINTER, !document);
    XmlNode parent;
    RETURN_IF_FAILED(document->selectSingleNode(Bstr(parentXPath).get(), parent.put()));
    return parent ? AppendNamespacedElement(document, parent.get(), name, namespaceUri, element) : S_FALSE;
}

HRESULT AppendNamespacedElement(IXMLDOMDocument* document, IXMLDOMNode* parent, TextView name, TextView namespaceUri,
                                XmlNode& element)
{
    RETURN_HR_IF(E_POINTER, !document || !parent);
    RETURN_HR_IF(E_INVALIDARG, name.empty());
    XmlNode created;
    // The namespace is fixed when the node is created; an empty URI gives an element in no
    // namespace.
    RETURN_IF_FAILED(
        document->createNode(Variant(int{NODE_ELEMENT}), Bstr(name).get(), Bstr(namespaceUri).get(), created.put()));
    return parent->appendChild(created.get(), element.put());
}

HRESULT AppendXMLElementText(IXMLDOMNode* parent, TextView xml, XmlNode& element)
{
    RETURN_HR_IF(E_POINTER, !parent);
    RETURN_HR_IF(E_INVALIDARG, xml.empty());
    XmlDocument scratch;
    RETURN_IF_FAILED(CreateXMLDocument(xml, scratch));
    return InsertNodes(parent, {SelectNode(scratch.get(), L"*")}, XmlPosition::AsChildren, element);
}

HRESULT ParseXMLFragment(TextView xml, TextView namespaceUri, XmlNodes& nodes)
{
    nodes.clear();
    RETURN_HR_IF(E_INVALIDARG, xml.empty());
    // The wrapper lets a fragment have several top elements and gives them a default namespace:
    // elements a and b with the URI u are parsed as the children of one f whose xmlns is u.
    const std::wstring start =
        namespaceUri.empty() ? L"<f>" : L"<f xmlns=\"" + EscapeXMLAttribute(namespaceUri) + L"\">";
    XmlDocument scratch;
    // Text that does not parse gives S_OK and no nodes; InsertNodes later turns the empty list
    // into E_FAIL.
    RETURN_HR_IF(S_OK, FAILED(CreateXMLDocument(start + std::wstring(xml) + L"</f>", scratch)));
    // Only elements are taken; text and comments directly under the wrapper are dropped.
    RETURN_IF_FAILED(SelectNodes(scratch.get(), L"f/*", nodes));
    for (XmlNode& node : nodes)
        RETURN_IF_FAILED(ReplaceByClone(node));
    return S_OK;
}

HRESULT InsertNodes(IXMLDOMNode* target, const XmlNodes& nodes, XmlPosition position, XmlNode& last)
{
    RETURN_HR_IF(E_POINTER, !target);
    // Stays E_FAIL when the list is empty or holds only null nodes.
    HRESULT result = E_FAIL;
    for (const XmlNode& node : nodes)
    {
        // A failure ends the loop, but the nodes inserted before it stay in the target.
        if (node)
            RETURN_IF_FAILED(result = Move(*node, *target, position, last));
    }
    return result;
}

HRESULT AppendXMLFragment(IXMLDOMNode* target, TextView xml, TextView namespaceUri, XmlNode& last)
{
    return InsertFragment(target, xml, namespaceUri, XmlPosition::AsChildren, last);
}

HRESULT InsertXMLFragmentBefore(IXMLDOMNode* target, TextView xml, TextView namespaceUri, XmlNode& last)
{
    return InsertFragment(target, xml, namespaceUri, XmlPosition::Before, last);
}

HRESULT InsertXMLFragmentAfter(IXMLDOMNode* target, TextView xml, TextView namespaceUri, XmlNode& last)
{
    return InsertFragment(target, xml, namespaceUri, XmlPosition::After, last);
}
