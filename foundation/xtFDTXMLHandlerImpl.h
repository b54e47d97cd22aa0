#pragma once

#include "foundation/Xml.h"

#include <functional>
#include <span>

// Loads FDT documents against the schemas of the folder that the frame application names.
class CxtFDTXMLHandlerImpl
{
public:
    using ReportRoutine = std::function<void(TextView)>;

    // The schemas that the DTM and the controls put into their cache at the start.
    static const std::span<const wchar_t* const> DtmSchemaFileNames;
    static const std::span<const wchar_t* const> ControlSchemaFileNames;

    CxtFDTXMLHandlerImpl(std::span<const wchar_t* const> schemaFileNames, ReportRoutine report);

    // A schema that does not load is reported and does not fail the call.
    HRESULT InitializeSchemaCache(TextView folder);
    const std::wstring& SchemaFolder() const noexcept { return m_schemaFolder; }

    // E_POINTER before InitializeSchemaCache. A text that does not load is reported and gives E_FAIL; `document` is
    // then unchanged.
    HRESULT LoadXMLDocument(TextView xml, XmlDocument& document);

    // S_OK when it was added, from the schema folder or else from the toolkit's fallback folder; otherwise S_FALSE.
    HRESULT AddSchema(TextView fileName);

    // Adds the schemas that a parse error names as missing. S_OK when any was added.
    HRESULT AddSchemaFromParseError(IXMLDOMParseError* error);

    HRESULT GetParseError(IXMLDOMDocument* document, Bstr& text);

    // Reports the document's parse error.
    void ParseError(IXMLDOMDocument* document);

    // Searches the folder, then its plain subfolders, depth first. S_FALSE when the file is not there.
    static HRESULT FindSchemaFile(TextView folder, TextView fileName, std::wstring& path);

private:
    HRESULT AddSchemaFromFolder(TextView folder, TextView fileName);
    HRESULT CreateValidatingDocument(XmlDocument& document);
    HRESULT ParseAddingSchemas(IXMLDOMDocument2& document, TextView xml);
    HRESULT ReportFailure(HRESULT result, const wchar_t* format);

    std::span<const wchar_t* const> m_schemaFileNames;
    ReportRoutine m_report;
    std::wstring m_schemaFolder;
    ComPtr<IXMLDOMSchemaCollection> m_schemaCache;
};
