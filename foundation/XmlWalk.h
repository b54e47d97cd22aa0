#pragma once

// Steps through a document without queries, for code that visits most of it.

#include "foundation/Xml.h"

#include <optional>

Bstr NodeNameOf(IXMLDOMNode* node);

// Nothing when the node has no such attribute.
std::optional<Bstr> AttributeOf(IXMLDOMNode* node, TextView name);

XmlNodes ChildElementsOf(IXMLDOMNode* parent);

// The children of this name, of each parent in turn.
XmlNodes ChildElementsOf(const XmlNodes& parents, TextView name);
