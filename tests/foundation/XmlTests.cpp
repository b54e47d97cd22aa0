/*
 * Checks the XML helpers and the handler that loads documents with a cache of schemas. The first
 * tests parse small documents, read or change them through XPath and look at the result. The
 * XmlHandler tests give the handler a temporary folder of schemas and collect what it reports.
 * MissingSchemaError stands in for the parser's error where a schema has to be found by name.
 */
#include "foundation/FdtVariant.h"
#include "foundation/xtFDTXMLHandlerImpl.h"
#include "platform/ComObject.h"
#include "platform/Dispatch.h"
#include "platform/Registry.h"
#include "platform/Scope.h"
#include "tests/support/DecimalComma.h"
#include "tests/support/Testing.h"

#include <optional>

namespace
{

constexpr char Schema[] = "<Schema xmlns='urn:schemas-microsoft-com:xml-data'><ElementType name='FDT'/></Schema>";

// Throws on bad XML, so a test never goes on with an empty document.
XmlDocument Parse(TextView xml)
{
    XmlDocument document;
    ThrowIfFailed(CreateXMLDocument(xml, document));
    return document;
}

// Joins the names without a separator, so one comparison checks both which children there are and
// their order.
std::wstring ChildNames(IXMLDOMNode* parent)
{
    XmlNodes children;
    SelectNodes(parent, L"*", children);
    std::wstring names;
    for (Bstr name; const XmlNode& child : children)
    {
        child->get_nodeName(name.put());
        names += name;
    }
    return names;
}

TEST(Xml, ReadsRequiredAndOptionalValues)
{
    const XmlDocument document = Parse(L"<FDT xmlns='x-schema:A.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>"
                                       L"<fdt:Item fdt:tag=' a ' big='300'>text</fdt:Item></FDT>");
    Bstr text;
    BYTE byte = 7;
    ULONG number = 7;
    bool found = true;
    EXPECT_OK(ReadXPathBSTR(document.get(), L"FDT/fdt:Item/@fdt:tag", text));
    EXPECT_EQ(text, L" a ");
    EXPECT_RESULT(DISP_E_OVERFLOW, ReadXPathByte(document.get(), L"//@big", byte));
    EXPECT_RESULT(E_FAIL, ReadXPathULONG(document.get(), L"//@missing", number));
    // Both still hold their 7, so neither the overflow of 300 in a byte nor the missing attribute
    // wrote to its destination.
    EXPECT_EQ(byte + number, 14u);
    // With a flag to report it, a missing value is no error: the call succeeds, and the text is
    // emptied.
    EXPECT_OK(ReadXPathString(document.get(), L"//@missing", text, found));
    EXPECT_TRUE(text.empty() && !found);

    // An inner element stands on its own, with the prefix that it inherited.
    ASSERT_OK(SelectNodeXML(document.get(), L"FDT/fdt:Item", text));
    EXPECT_TRUE(XPathNodeExists(Parse(text).get(), L"fdt:Item/@fdt:tag"));
}

TEST(Xml, FractionsAreTheSameInEveryLocale)
{
    const XmlDocument document = Parse(L"<a point='1.5' comma='1,5'/>");
    // The comma attribute must read as 1.5 too, with or without the decimal comma locale, while
    // writing gives a point in both.
    for (const bool german : {false, true})
    {
        std::optional<DecimalComma> locale;
        if (german)
            locale.emplace();
        for (const wchar_t* xpath : {L"a/@point", L"a/@comma"})
        {
            Variant value;
            EXPECT_OK(ReadXPathValue(document.get(), xpath, value, VT_R8));
            EXPECT_EQ(value.dblVal, 1.5) << xpath << german;
        }
        Bstr xml;
        VariantToFdtValueXML(Variant(1.5), xml);
        EXPECT_EQ(xml, L"<fdt:NumberData number=\"1.5\" />");
    }
}

TEST(Xml, NoTextCanAlterADocumentOrAQuery)
{
    // Pasted into a query, this would close the literal and match the element named x as well. It
    // holds both kinds of quote, and an XPath literal has no escape for its own. The line breaks
    // and the tab test the escaping, because a parser turns them into blanks when they stand
    // unescaped in an attribute.
    const std::wstring hostile = L"x\" or \"1'<&>\r\n\t]";
    const XmlDocument document = Parse(L"<a><b name='x'/><c name=\"" + EscapeXMLAttribute(hostile) + L"\"/></a>");
    const XmlNode found = FindNodeByValue(document.get(), L"a/*", L"@name", hostile);
    ASSERT_TRUE(found);
    Bstr name;
    found->get_nodeName(name.put());
    EXPECT_EQ(name, L"c");

    // What XML cannot hold becomes a blank; a whole surrogate pair stays.
    const std::pair<const wchar_t*, const wchar_t*> unwritable[] = {
        {L"\x1A", L" "},
        {L"a\xD800", L"a "},
        {L"\xDC00"
         L"b",
         L" b"},
        {L"\xD800\xD800\xDC00", L" \xD800\xDC00"},
        {L"\xD83D\xDE00", L"\xD83D\xDE00"},
        {L"\xDE00\xD83D", L"  "},
    };
    // Goes through the parser, so it shows that the escaped text is well-formed as well as what is
    // left of it.
    for (const auto& [text, kept] : unwritable)
    {
        XmlDocument parsed;
        ASSERT_OK(CreateXMLDocument(L"<a b=\"" + EscapeXMLAttribute(text) + L"\"/>", parsed));
        Bstr value;
        EXPECT_OK(ReadXPathBSTR(parsed.get(), L"a/@b", value));
        EXPECT_EQ(value, kept);
    }
}

TEST(Xml, WritesElementsAndAttributes)
{
    using Insert = decltype(&AppendXMLFragment);
    // Inserting before T keeps the order of the fragment. Inserting after T puts each element
    // directly behind T, so A and B end up reversed.
    const std::pair<Insert, const wchar_t*> cases[] = {{InsertXMLFragmentBefore, L"ABTZ"},
                                                       {InsertXMLFragmentAfter, L"TBAZ"}};
    XmlNode last;
    for (const auto& [insert, expected] : cases)
    {
        const XmlDocument document = Parse(L"<r><T/><Z/></r>");
        EXPECT_OK(insert(SelectNode(document.get(), L"r/T").get(), L"<A/><B/>", L"", last));
        EXPECT_EQ(ChildNames(SelectNode(document.get(), L"r").get()), expected);
    }

    const XmlDocument document = Parse(L"<r/>");
    const XmlNode root = SelectNode(document.get(), L"r");
    // Neither this call nor the next may add anything, which the child names AB confirm further
    // down.
    EXPECT_RESULT(E_FAIL, AppendXMLFragment(root.get(), L"<broken", L"", last));
    EXPECT_RESULT(S_FALSE, AppendNamespacedElementAt(document.get(), L"missing", L"A", L"urn:a", last));
    EXPECT_OK(AppendXMLElementText(root.get(), L"<?xml version='1.0'?><A/>", last));
    // Leaves the new B in last, which the attribute is then set on, so these two lines must stay
    // in this order.
    EXPECT_OK(AppendElementAt(document.get(), L"r", L"B", last));
    EXPECT_OK(SetNodeAttribute(document.get(), last.get(), L"n", Variant(1)));
    EXPECT_OK(WriteXPathValue(document.get(), L"r/B/@n", Variant(L"2")));
    EXPECT_EQ(ChildNames(root.get()), L"AB");
    EXPECT_TRUE(XPathNodeExists(document.get(), L"r/B[@n='2']"));
}

// Wine's parser never misses a schema, so the error that Windows gives is made up.
class MissingSchemaError : public Dual<IXMLDOMParseError, GUID_NULL>
{
public:
    using Interfaces = InterfaceList<IXMLDOMParseError>;

    // Keeps the pointer and not the text, so the reason must outlive the object; the tests pass
    // literals.
    MissingSchemaError(LONG code, const wchar_t* reason) : m_code(code), m_reason(reason) {}

    STDMETHODIMP get_errorCode(LONG* code) override { return *code = m_code, S_OK; }
    // Each call hands out a new BSTR, which the caller has to free.
    STDMETHODIMP get_reason(BSTR* reason) override { return *reason = Bstr(m_reason).detach(), S_OK; }
    STDMETHODIMP get_url(BSTR*) override { return E_NOTIMPL; }
    STDMETHODIMP get_srcText(BSTR*) override { return E_NOTIMPL; }
    STDMETHODIMP get_line(LONG*) override { return E_NOTIMPL; }
    STDMETHODIMP get_linepos(LONG*) override { return E_NOTIMPL; }
    STDMETHODIMP get_filepos(LONG*) override { return E_NOTIMPL; }

private:
    LONG m_code;
    const wchar_t* m_reason;
};

class XmlHandler : public ::testing::Test
{
protected:
    static constexpr const wchar_t* Names[] = {L"A.xml"};

    TemporaryFolder m_folder;
    // Declared before the handler, whose callback appends to it, so it exists before the handler
    // does and outlives it.
    std::vector<std::wstring> m_reports;
    CxtFDTXMLHandlerImpl m_handler{Names, [this](TextView text) { m_reports.emplace_back(text); }};
    XmlDocument m_document;
};

TEST_F(XmlHandler, LoadsOnlyWellFormedTextsWithoutADocumentType)
{
    // Loading fails until the schema cache has been initialized, even for a well-formed text.
    EXPECT_RESULT(E_POINTER, m_handler.LoadXMLDocument(L"<a/>", m_document));
    ASSERT_OK(m_handler.InitializeSchemaCache(L""));
    // No folder is given, so A.xml is not found. That is reported but does not fail the
    // initialization, and documents still load.
    ASSERT_EQ(m_reports.size(), 1u);
    EXPECT_TRUE(m_reports[0].ends_with(L"\"A.xml\".\nIXMLDOMSchemaCollection->add() returns 00000001."));
    ASSERT_OK(m_handler.LoadXMLDocument(L"<a/>", m_document));

    for (const wchar_t* bad : {L"", L"<b>", L"<!DOCTYPE b [<!ENTITY e 'x'>]><b>&e;</b>"})
    {
        m_reports.clear();
        EXPECT_RESULT(E_FAIL, CreateXMLDocument(bad, m_document)) << bad;
        EXPECT_RESULT(E_FAIL, m_handler.LoadXMLDocument(bad, m_document)) << bad;
        // Both calls fail, yet there is one report: the handler's, since CreateXMLDocument has no
        // callback to tell.
        EXPECT_TRUE(m_reports.size() == 1 && m_reports[0].starts_with(L"::LoadXMLDocument (ParseError)\n"));
    }
    // The document from before the failed loads is still there.
    EXPECT_TRUE(XPathNodeExists(m_document.get(), L"a"));
}

TEST_F(XmlHandler, AddsTheSchemasThatAParseErrorNames)
{
    m_folder.Write(L"A.xml", Schema);
    // Lies two folders down, so it is found only if the search goes into subfolders.
    m_folder.Write(L"deep/er/B.xml", Schema);
    ASSERT_OK(m_handler.InitializeSchemaCache(m_folder.Path().native()));
    EXPECT_TRUE(m_reports.empty());

    const auto add = [this](LONG code, const wchar_t* reason) {
        return m_handler.AddSchemaFromParseError(MakeObject<MissingSchemaError>(code, reason).get());
    };
    // The file exists, but the error code is not the one for a missing object, so the reason is
    // not searched.
    EXPECT_RESULT(S_FALSE, add(E_FAIL, L"B.xml"));
    // C.xml does not exist, and *.xml must not be taken as a pattern that matches the files which
    // do.
    EXPECT_RESULT(S_FALSE, add(INET_E_OBJECT_NOT_FOUND, L"No 'C.xml', no *.xml"));
    // One name that can be found is enough, and its x-schema: prefix is not part of the file name.
    EXPECT_OK(add(INET_E_OBJECT_NOT_FOUND, L"Error opening 'C.xml' and 'x-schema:B.xml'."));

    ASSERT_OK(m_handler.LoadXMLDocument(L"<FDT/>", m_document));
    Variant schemas;
    LONG count = 0;
    m_document->get_schemas(schemas.put());
    QueryAs<IXMLDOMSchemaCollection>(schemas.punkVal)->get_length(&count);
    // A.xml from the initialization and B.xml from the parse error, each once.
    EXPECT_EQ(count, 2);
}

TEST_F(XmlHandler, FallsBackToTheFolderInTheRegistry)
{
    m_folder.Write(L"A.xml", Schema);
    UniqueKey key;
    ASSERT_OK(CreateRegistryKey(HKEY_LOCAL_MACHINE, L"Software\\Parvo system\\xt FDT Toolkit\\XML\\SchemaPaths", key));
    WriteRegistryString(key.get(), L"value0", m_folder.Path().native());
    // Runs before key is closed, as it was declared later, and keeps the value from leading other
    // tests to a deleted folder.
    const ScopeExit restore([&] { RegDeleteValueW(key.get(), L"value0"); });

    // The folder that is passed in has no A.xml, so the one from the registry is used and
    // SchemaFolder names it, with nothing reported.
    ASSERT_OK(m_handler.InitializeSchemaCache(L"C:\\nowhere"));
    EXPECT_TRUE(m_reports.empty());
    EXPECT_EQ(m_handler.SchemaFolder(), m_folder.Path().native());
}

} // namespace
