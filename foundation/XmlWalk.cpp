/*
 * Walks MSXML nodes by first child and next sibling and gathers the element children into lists;
 * one such list can serve as the parents for the next step down.
 */
#include "foundation/XmlWalk.h"

Bstr NodeNameOf(IXMLDOMNode* node)
{
    Bstr name;
    ThrowIfFailed(node->get_nodeName(name.put()));
    return name;
}

std::optional<Bstr> AttributeOf(IXMLDOMNode* node, TextView name)
{
    const auto element = QueryAs<IXMLDOMElement>(node);
    Variant value;
    // A missing attribute gives S_FALSE, which is a success code, so only S_OK counts as found.
    if (!element || element->getAttribute(Bstr(name).get(), value.put()) != S_OK)
        return std::nullopt;
    return Bstr(TextOf(value));
}

XmlNodes ChildElementsOf(IXMLDOMNode* parent)
{
    XmlNodes elements;
    XmlNode child;
    ThrowIfFailed(parent->get_firstChild(child.put()));
    while (child)
    {
        DOMNodeType type = NODE_INVALID;
        ThrowIfFailed(child->get_nodeType(&type));
        if (type == NODE_ELEMENT)
            elements.push_back(child);
        XmlNode next;
        ThrowIfFailed(child->get_nextSibling(next.put()));
        child = std::move(next);
    }
    return elements;
}

XmlNodes ChildElementsOf(const XmlNodes& parents, TextView name)
{
    XmlNodes elements;
    for (const XmlNode& parent : parents)
    {
        for (XmlNode& child : ChildElementsOf(parent.get()))
        {
            // The qualified name is compared, prefix included: p:A does not match A.
            if (NodeNameOf(child.get()).view() == name)
                elements.push_back(std::move(child));
        }
    }
    return elements;
}
