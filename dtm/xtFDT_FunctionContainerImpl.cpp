// The function table: its state, the function list, and what a function call names.

#include "dtm/xtFDT_FunctionContainerImpl.h"

#include "dtm/Resources.h"
#include "foundation/GuidText.h"
#include "foundation/LocalizedText.h"
#include "foundation/Text.h"

#include <shellapi.h>

#include <algorithm>

namespace
{

constexpr std::uint32_t MenuStatusBits = FunctionEnabled | FunctionHidden | FunctionToggles | FunctionChecked;

// ShellExecute answers an error code up to this value.
constexpr INT_PTR LastShellError = 32;

bool IsListed(const SDtmFunctionEntry& row, UserLevel userLevel, OperationPhase phase)
{
    const auto phaseBit = static_cast<std::uint32_t>(phase);
    return userLevel >= row.minimumUserLevel && (row.phases & phaseBit) == phaseBit && !row.notListed;
}

Bstr TextOrEmpty(TextOrId idOrText)
{
    Bstr text;
    LoadResourceString(idOrText, text);
    return text;
}

Bstr StatusElement(const SDtmFunctionEntry& row)
{
    const auto has = [&](FunctionStatus bit) { return (row.status & bit) != 0; };
    return FormatBSTR(
        L"<Status \ttoggle =\"%d\" \tchecked =\"%d\" \tenabled =\"%d\" \thidden =\"%d\" \tseparator =\"%d\" />",
        has(FunctionToggles), has(FunctionChecked), has(FunctionEnabled), has(FunctionHidden),
        row.kind == FunctionKind::Separator);
}

// The texts of a row as they stand in its attributes.
struct EntryTexts
{
    std::wstring name;
    std::wstring label;
    std::wstring help;
};

Bstr FunctionElement(const SDtmFunctionEntry& row, const EntryTexts& texts)
{
    return FormatBSTR(L"<Function \tlabel =\"%s\" \tfdt:name =\"%s\" \thelp =\"%s\" \thasGUI =\"%d\" "
                      L"\tfunctionId =\"%d\" \tprintable=\"%d\" \tresizable=\"%d\"> \t%s </Function>",
                      texts.label, texts.name, texts.help, row.kind == FunctionKind::WithGui, row.functionId,
                      row.printable, row.resizable, StatusElement(row));
}

// A standard function, or the opening of a group of them. Empty for an application id that FDT does not know.
Bstr StandardElement(const SDtmFunctionEntry& row, const EntryTexts& texts)
{
    const wchar_t* applicationName = GetApplicationIdName(row.applicationId);
    if (!applicationName)
        return {};
    const Bstr application = FormatBSTR(L"<appId:ApplicationId applicationId=\"%s\"/>", applicationName);
    if (row.kind == FunctionKind::StandardGroupStart)
        return FormatBSTR(L"<StandardFunctions \tfdt:name=\"%s\" \thelp=\"%s\"> %s ", texts.name, texts.help,
                          application);
    return FormatBSTR(L"<StandardFunction \tfdt:name =\"%s\" \thelp =\"%s\" \tfunctionId =\"%d\" "
                      L"\tprintableStandardFunction=\"%d\" \tresizableStandardFunction=\"%d\"> \t%s \t%s "
                      L"</StandardFunction>",
                      texts.name, texts.help, row.functionId, row.printable, row.resizable, StatusElement(row),
                      application);
}

Bstr DocumentElement(const SDtmFunctionEntry& row, const EntryTexts& texts)
{
    std::wstring content;
    if (row.openWith)
        content += FormatBSTR(L"<OpenWith programName=\"%s\" />", EscapeXMLAttribute(row.openWith));
    if (row.mimeType)
        content += FormatBSTR(L"<MimeType mime-type=\"%s\" />", EscapeXMLAttribute(row.mimeType));
    return FormatBSTR(L"<Document \tlabel=\"%s\" \thelp=\"%s\" \tpath=\"%s\"> \t%s </Document>", texts.label,
                      texts.help, EscapeXMLAttribute(TextOrEmpty(row.documentPath)), content);
}

} // namespace

CxtFDT_FunctionContainerImpl::CxtFDT_FunctionContainerImpl(std::span<const SDtmFunctionEntry> table)
    : m_functions(table.begin(), table.end())
{
}

SDtmFunctionEntry* CxtFDT_FunctionContainerImpl::FindFunction(LONG functionId) noexcept
{
    const auto row = std::ranges::find(m_functions, functionId, &SDtmFunctionEntry::functionId);
    return functionId > NoFunction && row != m_functions.end() ? &*row : nullptr;
}

HRESULT CxtFDT_FunctionContainerImpl::SetFunctionStatus(LONG functionId, std::uint32_t status, bool notListed) noexcept
{
    SDtmFunctionEntry* row = FindFunction(functionId);
    RETURN_HR_IF(E_FAIL, !row);
    row->status = (row->status & ~MenuStatusBits) | (status & MenuStatusBits);
    row->notListed = notListed;
    return S_OK;
}

HRESULT CxtFDT_FunctionContainerImpl::UpdateFunctionStatus(LONG functionId, std::uint32_t status, bool notListed)
{
    if (!Dtm().Container())
        return S_OK;
    RETURN_IF_FAILED(SetFunctionStatus(functionId, status, notListed));
    return Dtm().PostCommand(DtmThreadCommand::FunctionsChanged, Variant());
}

STDMETHODIMP CxtFDT_FunctionContainerImpl::EnableFunction(LONG functionId, LONG enable)
try
{
    if (!Dtm().Container())
        return S_OK;
    const SDtmFunctionEntry* row = FindFunction(functionId);
    RETURN_HR_IF(E_FAIL, !row);
    const std::uint32_t status = enable ? row->status | FunctionEnabled : row->status & ~FunctionEnabled;
    return UpdateFunctionStatus(functionId, status, row->notListed);
}
CATCH_RETURN()

STDMETHODIMP CxtFDT_FunctionContainerImpl::GetFunctionList(BSTR* list)
try
{
    RETURN_HR_IF(E_POINTER, !list);
    *list = nullptr;
    std::wstring entries;
    for (const SDtmFunctionEntry& row : m_functions)
        if (IsListed(row, Dtm().CurrentUserLevel(), Dtm().CurrentOperationPhase()))
            entries += WriteFunctionEntry(row);
    if (!entries.empty())
        *list = Bstr(entries).detach();
    return S_OK;
}
CATCH_RETURN()

std::wstring CxtFDT_FunctionContainerImpl::GetFunctionText(TextOrId defaultText, LONG functionId, TextView key)
{
    const Bstr xpath = FormatBSTR(L"localization/DTM/FunctionList/Function[@id=\"%d\"]/%s", functionId, key);
    return FindLocalizedText(Dtm().GetUnknown(), xpath).value_or(TextOrEmpty(defaultText).str());
}

// Empty for a row that cannot be written.
Bstr CxtFDT_FunctionContainerImpl::WriteFunctionEntry(const SDtmFunctionEntry& row)
{
    const EntryTexts texts{.name = EscapeXMLAttribute(GetFunctionText(row.name, row.functionId, L"Name")),
                           .label = EscapeXMLAttribute(GetFunctionText(row.label, row.functionId, L"Label")),
                           .help = EscapeXMLAttribute(GetFunctionText(row.help, row.functionId, L"Help"))};
    switch (row.kind)
    {
    case FunctionKind::WithoutGui:
    case FunctionKind::WithGui:
    case FunctionKind::Separator:
        return FunctionElement(row, texts);
    case FunctionKind::Standard:
    case FunctionKind::StandardGroupStart:
        return StandardElement(row, texts);
    case FunctionKind::Document:
        return DocumentElement(row, texts);
    case FunctionKind::GroupStart:
        return FormatBSTR(L"<Functions \tlabel=\"%s\" \tfdt:name=\"%s\" \thelp=\"%s\"> ", texts.label, texts.name,
                          texts.help);
    case FunctionKind::GroupEnd:
        return Bstr(L"</Functions>");
    case FunctionKind::StandardGroupEnd:
        return Bstr(L"</StandardFunctions>");
    }
    return {};
}

HRESULT CxtFDT_FunctionContainerImpl::GetFunctionIdFromCall(TextView functionCall, LONG& functionId)
{
    XmlDocument call;
    RETURN_HR_IF(E_FAIL, FAILED(Dtm().Xml().LoadXMLDocument(functionCall, call)));
    return ReadXPathI4(call.get(), L"FDT/FDTFunctionCall/@func:functionId", functionId);
}

Bstr CxtFDT_FunctionContainerImpl::BuildFunctionCallDocument(LONG functionId)
{
    return FormatBSTR(L"<?xml version=\"1.0\"?> <FDT \txmlns\t\t=\"x-schema:DTMFunctionCallSchema.xml\" "
                      L"\txmlns:func\t=\"x-schema:DTMFunctionsSchema.xml\" "
                      L"\txmlns:appId\t=\"x-schema:FDTApplicationIdSchema.xml\" "
                      L"\txmlns:ops\t=\"x-schema:FDTOperationPhaseSchema.xml\"> "
                      L"\t<FDTFunctionCall func:functionId=\"%d\"/> </FDT>",
                      functionId);
}

// Null also before the DTM has its environment.
const SDtmFunctionEntry* CxtFDT_FunctionContainerImpl::FindCalledFunction(TextView functionCall)
{
    LONG functionId = NoFunction;
    if (Dtm().State() < DtmState::EnvironmentSet || FAILED(GetFunctionIdFromCall(functionCall, functionId)))
        return nullptr;
    return FindFunction(functionId);
}

STDMETHODIMP CxtFDT_FunctionContainerImpl::GetActiveXProgId(BSTR functionCall, BSTR* progId)
try
{
    RETURN_HR_IF(E_POINTER, !progId);
    *progId = nullptr;
    const SDtmFunctionEntry* row = FindCalledFunction(functionCall);
    RETURN_HR_IF(S_FALSE, !row || TextView(row->progId).empty());
    *progId = Bstr(row->progId).detach();
    return S_OK;
}
CATCH_RETURN()

STDMETHODIMP CxtFDT_FunctionContainerImpl::GetActiveXGuid(BSTR functionCall, BSTR* guid)
try
{
    RETURN_HR_IF(E_POINTER, !guid);
    *guid = nullptr;
    Bstr progId;
    RETURN_HR_IF(S_FALSE, GetActiveXProgId(functionCall, progId.put()) != S_OK);
    CLSID clsid{};
    RETURN_HR_IF(S_FALSE, FAILED(CLSIDFromProgID(progId.get(), &clsid)));
    *guid = GuidToString(clsid).detach();
    return S_OK;
}
CATCH_RETURN()

STDMETHODIMP CxtFDT_FunctionContainerImpl::StartApplication(BSTR, BSTR functionCall, BSTR, VARIANT_BOOL* result)
try
{
    RETURN_HR_IF(E_POINTER, !result);
    *result = VARIANT_FALSE;
    const SDtmFunctionEntry* row = FindCalledFunction(functionCall);
    RETURN_HR_IF(S_FALSE, !row || (row->kind != FunctionKind::WithGui && row->kind != FunctionKind::Standard));
    RETURN_HR_IF(S_FALSE, row->hasClsid || TextView(row->openWith).empty());

    const HINSTANCE started =
        ShellExecuteW(nullptr, L"open", row->openWith, TextOrEmpty(row->documentPath).c_str(), L"", SW_SHOWNORMAL);
    *result = ToVariantBool(reinterpret_cast<INT_PTR>(started) > LastShellError);
    return S_OK;
}
CATCH_RETURN()

STDMETHODIMP CxtFDT_FunctionContainerImpl::ExitApplication(BSTR, VARIANT_BOOL* result)
{
    RETURN_HR_IF(E_POINTER, !result);
    *result = VARIANT_TRUE;
    return S_OK;
}
