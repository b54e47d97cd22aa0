#pragma once

// Reading the DTM's documents in a test.

#include "foundation/Xml.h"
#include "tests/support/Testing.h"

// A text that is not well-formed fails the test.
inline XmlDocument Parsed(TextView xml)
{
    XmlDocument document;
    EXPECT_OK(CreateXMLDocument(xml, document)) << xml.c_str();
    return document;
}

// Sibling elements, below a root that declares the prefixes.
inline XmlDocument ParsedFragments(TextView fragments)
{
    return Parsed(
        L"<FDT xmlns:fdt='x-schema:FDTDataTypesSchema.xml' xmlns:appId='x-schema:FDTApplicationIdSchema.xml'>" +
        std::wstring(fragments) + L"</FDT>");
}

// The value of every attribute, or the name of every element, that the query selects.
inline Texts Selected(const XmlDocument& document, TextView xpath)
{
    XmlNodes nodes;
    SelectNodes(document.get(), xpath, nodes);
    Texts texts;
    for (const XmlNode& node : nodes)
    {
        Variant value;
        Bstr name;
        node->get_nodeValue(value.put());
        node->get_nodeName(name.put());
        texts.emplace_back(value.vt == VT_BSTR ? TextOf(value) : TextView(name));
    }
    return texts;
}
