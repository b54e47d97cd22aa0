/*
 * Parses XML with validation against a schema cache that is filled from a folder.
 * InitializeSchemaCache has to run first: it sets the folder, creates the cache and loads the
 * listed schemas. LoadXMLDocument then parses, and when the parser stops at a schema that it
 * cannot find, the file name is read out of the error text, the schema is added and the text is
 * parsed again. The report routine receives readable messages, while callers get HRESULTs.
 */
#include "foundation/xtFDTXMLHandlerImpl.h"

#include "foundation/Paths.h"
#include "foundation/Text.h"
#include "platform/Registry.h"

namespace
{

constexpr CLSID XmlSchemaCache{0x373984C9, 0xB845, 0x449B, {0x91, 0xE7, 0x45, 0xAC, 0x83, 0x03, 0x6A, 0xDE}};

// A schema may need another, so a document can take several passes; one that stays unresolved must not take for ever.
constexpr int MostRetries = 16;

constexpr const wchar_t* DtmSchemas[] = {
    L"DTMInformationSchema.xml",     L"DTMInitSchema.xml",         L"DTMParameterSchema.xml",
    L"DTMEnvironmentSchema.xml",     L"FDTDataTypesSchema.xml",    L"FDTApplicationIdSchema.xml",
    L"DTMFunctionsSchema.xml",       L"DTMFunctionCallSchema.xml", L"FDTOperationPhaseSchema.xml",
    L"FDTUserInformationSchema.xml", L"FDTUserMessageSchema.xml",
};

constexpr const wchar_t* ControlSchemas[] = {
    L"FDTDataTypesSchema.xml",    L"FDTApplicationIdSchema.xml",  L"DTMFunctionsSchema.xml",
    L"DTMFunctionCallSchema.xml", L"FDTOperationPhaseSchema.xml",
};

std::optional<std::wstring> FallbackSchemaFolder()
{
    constexpr std::size_t capacity = 512;
    return ReadRegistryString(HKEY_LOCAL_MACHINE, L"Software\\Parvo system\\xt FDT Toolkit\\XML\\SchemaPaths",
                              L"value0", capacity);
}

// The file names in a sentence. A name holds no path separator and no wildcard.
std::vector<std::wstring> SchemaNamesIn(std::wstring_view text)
{
    constexpr std::wstring_view extension = L".xml";
    std::vector<std::wstring> names;
    for (std::size_t end; (end = text.find(extension)) != text.npos;)
    {
        // The name starts after the last delimiter before the extension: in 'C:\s\A.xml' that is
        // the second backslash, which leaves A.xml.
        const std::size_t delimiter = text.find_last_of(L" \t\r\n\"'?\\/<>|:*", end);
        const std::size_t start = delimiter == text.npos ? 0 : delimiter + 1;
        // An extension with nothing before it is no name.
        if (start < end)
            names.emplace_back(text.substr(start, end + extension.size() - start));
        // Drops the character after the name as well. The limit matters when the name ends the
        // text: for A.xml, 1 + 4 + 1 is 6, but there are only 5 characters.
        text.remove_prefix(std::min(end + extension.size() + 1, text.size()));
    }
    return names;
}

} // namespace

// Constant initialization lets static objects in other source files use these lists, whatever the
// order in which they are constructed.
constinit const std::span<const wchar_t* const> CxtFDTXMLHandlerImpl::DtmSchemaFileNames = DtmSchemas;
constinit const std::span<const wchar_t* const> CxtFDTXMLHandlerImpl::ControlSchemaFileNames = ControlSchemas;

// The span does not own the names, so they must outlive the handler. The report routine is called
// without a test and must not be empty.
CxtFDTXMLHandlerImpl::CxtFDTXMLHandlerImpl(std::span<const wchar_t* const> schemaFileNames, ReportRoutine report)
    : m_schemaFileNames(schemaFileNames), m_report(std::move(report))
{
}

HRESULT CxtFDTXMLHandlerImpl::InitializeSchemaCache(TextView folder)
{
    // Set before the loop, since AddSchema searches this folder and may replace it by the
    // fallback. A second call changes the folder but keeps the cache and what it holds.
    m_schemaFolder = folder;
    if (!m_schemaCache)
        RETURN_IF_FAILED(ReportFailure(CreateInstance(XmlSchemaCache, m_schemaCache, CLSCTX_ALL),
                                       L"::InitializeSchemaCache\nXMLSchemaCache creation failed!\nHRESULT = %08X"));

    for (const wchar_t* name : m_schemaFileNames)
    {
        // A schema that is not found gives S_FALSE, which FAILED would let pass.
        if (const HRESULT added = AddSchema(name); added != S_OK)
            m_report(FormatBSTR(L"::InitializeSchemaCache\nProblems while loading schema \"%s\".\n"
                                L"IXMLDOMSchemaCollection->add() returns %08X.",
                                name, added));
    }
    return S_OK;
}

HRESULT CxtFDTXMLHandlerImpl::LoadXMLDocument(TextView xml, XmlDocument& document)
{
    RETURN_HR_IF(E_POINTER, !m_schemaCache);
    // Refused before the parser sees the text, because the document is set to resolve externals
    // and a document type can name some.
    if (HasDocumentType(xml))
    {
        m_report(L"::LoadXMLDocument (ParseError)\nA document type declaration is not allowed.");
        return E_FAIL;
    }

    XmlDocument created;
    RETURN_IF_FAILED(CreateValidatingDocument(created));
    const HRESULT parsed = ParseAddingSchemas(*created, xml);
    RETURN_IF_FAILED(ReportFailure(parsed, L"::LoadXMLDocument\nIXMLDOMDocument2->loadXML() returns %08X\n"));
    // S_FALSE passes ReportFailure unreported; the reason is still held by the document and is
    // read from there.
    if (parsed != S_OK)
    {
        Bstr error;
        RETURN_IF_FAILED(GetParseError(created.get(), error));
        m_report(L"::LoadXMLDocument (ParseError)\n" + error.str());
        return E_FAIL;
    }
    document = std::move(created);
    return S_OK;
}

HRESULT CxtFDTXMLHandlerImpl::CreateValidatingDocument(XmlDocument& document)
{
    RETURN_IF_FAILED(ReportFailure(CreateEmptyXMLDocument(document),
                                   L"::LoadXMLDocument\nCoCreateInstance on IXMLDOMDocument failed!\n(CODE == %08X)"));
    // Validation happens during the parse, so these settings and the schemas must be in place
    // before loadXML.
    RETURN_IF_FAILED(document->put_validateOnParse(VARIANT_TRUE));
    RETURN_IF_FAILED(document->put_resolveExternals(VARIANT_TRUE));
    return ReportFailure(document->putref_schemas(Variant(m_schemaCache.get())),
                         L"::LoadXMLDocument\nIXMLDOMDocument2->putref_schemas() returns %08X\n");
}

// S_FALSE for a text that does not parse.
HRESULT CxtFDTXMLHandlerImpl::ParseAddingSchemas(IXMLDOMDocument2& document, TextView xml)
{
    const Bstr text(xml);
    for (int retries = 0;; ++retries)
    {
        VARIANT_BOOL loaded = VARIANT_FALSE;
        RETURN_IF_FAILED(document.loadXML(text.get(), &loaded));
        RETURN_HR_IF(S_OK, loaded);

        ComPtr<IXMLDOMParseError> error;
        document.get_parseError(error.put());
        // Another pass is worth it only if a schema was added. With 16 retries the text is parsed
        // at most 17 times.
        RETURN_HR_IF(S_FALSE, retries == MostRetries || AddSchemaFromParseError(error.get()) != S_OK);
    }
}

HRESULT CxtFDTXMLHandlerImpl::AddSchemaFromParseError(IXMLDOMParseError* error)
{
    LONG code = 0;
    Bstr reason;
    // Only a resource that was not found can be cured by adding a schema; for other errors, such
    // as bad syntax, S_FALSE ends the retries.
    RETURN_HR_IF(S_FALSE, !error || FAILED(error->get_errorCode(&code)) || code != INET_E_OBJECT_NOT_FOUND);
    RETURN_IF_FAILED(error->get_reason(reason.put()));

    HRESULT result = S_FALSE;
    // One added schema is enough for S_OK. Names that are not found are passed over, but a failing
    // add ends the search.
    for (const std::wstring& name : SchemaNamesIn(reason))
    {
        const HRESULT added = AddSchemaFromFolder(m_schemaFolder, name);
        RETURN_IF_FAILED(added);
        if (added == S_OK)
            result = S_OK;
    }
    return result;
}

HRESULT CxtFDTXMLHandlerImpl::AddSchema(TextView fileName)
{
    RETURN_HR_IF(S_OK, AddSchemaFromFolder(m_schemaFolder, fileName) == S_OK);
    const auto fallback = FallbackSchemaFolder();
    RETURN_HR_IF(S_FALSE, !fallback || AddSchemaFromFolder(*fallback, fileName) != S_OK);
    // Later searches, including those after a parse error, start in the fallback folder, and
    // SchemaFolder returns it from now on.
    m_schemaFolder = *fallback;
    return S_OK;
}

HRESULT CxtFDTXMLHandlerImpl::AddSchemaFromFolder(TextView folder, TextView fileName)
{
    // Without a folder the search would run through the whole of the current drive.
    std::wstring path;
    RETURN_HR_IF(S_FALSE, !m_schemaCache || folder.empty() || FindSchemaFile(folder, fileName, path) != S_OK);
    // The namespace uses the name asked for, not the place of the file: A.xml found in C:\s\sub is
    // added as x-schema:A.xml with the path C:\s\sub\A.xml.
    return m_schemaCache->add(FormatBSTR(L"x-schema:%s", fileName).get(), Variant(path));
}

HRESULT CxtFDTXMLHandlerImpl::FindSchemaFile(TextView folder, TextView fileName, std::wstring& path)
{
    RETURN_HR_IF(E_INVALIDARG, fileName.empty());
    const std::wstring prefix = WithBackslash(folder);
    if (const auto files = FindEntries(prefix + fileName.c_str()); !files.empty())
    {
        // The path is written only on a hit; otherwise the caller's string keeps its value.
        path = prefix + files.front().name;
        return S_OK;
    }
    for (const FolderEntry& entry : FindEntries(prefix + L'*'))
        RETURN_HR_IF(S_OK, entry.IsPlainFolder() && FindSchemaFile(prefix + entry.name, fileName, path) == S_OK);
    return S_FALSE;
}

HRESULT CxtFDTXMLHandlerImpl::GetParseError(IXMLDOMDocument* document, Bstr& text)
{
    RETURN_HR_IF(E_POINTER, !document);
    ComPtr<IXMLDOMParseError> error;
    const HRESULT asked = document->get_parseError(error.put());
    // Success without an error object is turned into E_FAIL, since the object is used below.
    RETURN_IF_FAILED(ReportFailure(
        SUCCEEDED(asked) && !error ? E_FAIL : asked,
        L"CxtFDTXMLHandlerImpl::GetParseError\nget_parseError on IXMLDOMDocument failed!\n(CODE == %08X)"));

    // The results of the getters are not tested, so the numbers start at zero to have a value in
    // the message.
    LONG code = 0, line = 0, column = 0;
    Bstr reason;
    error->get_errorCode(&code);
    error->get_line(&line);
    error->get_linepos(&column);
    error->get_reason(reason.put());
    text = FormatBSTR(L"Error 0x%08x\nLine %ld, Column %ld\n\n%s", code, line, column, reason);
    return S_OK;
}

void CxtFDTXMLHandlerImpl::ParseError(IXMLDOMDocument* document)
{
    // When the error cannot be read, GetParseError has already reported that, except for a null
    // document, which is passed over in silence.
    if (Bstr error; SUCCEEDED(GetParseError(document, error)))
        m_report(L"CxtFDTXMLHandlerImpl<T>::ParseError\n" + error.str());
}

HRESULT CxtFDTXMLHandlerImpl::ReportFailure(HRESULT result, const wchar_t* format)
{
    // The format must take exactly one value, the HRESULT. The result is handed back unchanged, so
    // that a call can be wrapped in place.
    if (FAILED(result))
        m_report(FormatBSTR(format, result));
    return result;
}
