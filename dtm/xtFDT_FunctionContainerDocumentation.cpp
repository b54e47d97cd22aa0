// The printable documentation of a function: the parameters that its control shows, with their values.

#include "dtm/xtFDT_FunctionContainerImpl.h"

#include "foundation/DisplayText.h"
#include "foundation/Text.h"
#include "parameters/xtFDT_ParameterHandlerImpl.h"
#include "platform/SafeArray.h"

namespace
{

constexpr wchar_t DocumentationStart[] =
    L"<?xml version=\"1.0\"?> <FDT \txmlns=\"x-schema:DTMDocumentationSchema.xml\" "
    L"\txmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\" \txmlns:dtmi=\"x-schema:DTMInformationSchema.xml\" "
    L"\ttitle=\"Documentation\" \tfdt:classificationId=\"dtmSpecific\" fdt:manufacturerId=\"0\" "
    L"\tfdt:deviceTypeId=\"0\" \tdtmi:deviceTypeInformation=\"Special Information concerning the type\" "
    L"\tfdt:descriptor=\"Documentation of DTM\" fdt:date=\"%s\"> "
    L"\t<fdt:VersionInformation name=\"DTM\" vendor=\"Name of Vendor\" \t\tversion=\"Current Version\" date=\"\" "
    L"descriptor=\"\"/> \t\t<DocumentVariables fdt:name=\"DTM Parameters\"> ";

constexpr wchar_t DocumentationEnd[] = L"\t\t</DocumentVariables></FDT> ";

Bstr UtcDate()
{
    SYSTEMTIME now;
    GetSystemTime(&now);
    return FormatBSTR(L"%04d-%02d-%02d", now.wYear, now.wMonth, now.wDay);
}

// Null when the class is not registered or answers no questions.
ComPtr<IxtFdtActiveXInfo> CreateControlByProgId(TextView progId)
{
    CLSID clsid{};
    ComPtr<IxtFdtActiveXInfo> control;
    if (SUCCEEDED(CLSIDFromProgID(progId.c_str(), &clsid)))
        CreateInstance(clsid, control, CLSCTX_ALL);
    return control;
}

HRESULT AskShownParameters(IxtFdtActiveXInfo& control, IUnknown* dtm, std::vector<ULONG>& ids)
{
    // A control whose rows depend on the data set takes the DTM along with the request.
    const Variant request(static_cast<LONG>(ControlInfoRequest::ParameterIds));
    Variant answer;
    if (FAILED(control.GetInformation(MakeList({request, Variant(dtm)}), answer.put())))
        RETURN_IF_FAILED(control.GetInformation(request, answer.put()));
    RETURN_HR_IF(E_UNEXPECTED, !IsVectorOf<ULONG>(answer));
    const std::span shown = ElementsOf<ULONG>(answer);
    ids.assign(shown.begin(), shown.end());
    return S_OK;
}

std::vector<ULONG> PersistentIds(const CParamCollection& parameters)
{
    std::vector<ULONG> ids;
    for (const ParInfo& parameter : parameters)
        if (parameter.persistent)
            ids.push_back(parameter.id);
    return ids;
}

} // namespace

STDMETHODIMP CxtFDT_FunctionContainerImpl::GetDocumentation(BSTR functionCall, BSTR* documentation)
try
{
    RETURN_HR_IF(E_POINTER, !documentation);
    *documentation = nullptr;
    RETURN_HR_IF(S_FALSE, Dtm().State() < DtmState::Configured);
    LONG functionId = NoFunction;
    if (Dtm().CurrentUserLevel() == UserLevel::Observer || FAILED(GetFunctionIdFromCall(functionCall, functionId)))
    {
        *documentation = Bstr(L"").detach();
        return S_FALSE;
    }

    Bstr document;
    RETURN_HR_IF(S_FALSE, FAILED(BuildDocumentation(functionId, document)));
    *documentation = document.detach();
    return S_OK;
}
CATCH_RETURN()

HRESULT CxtFDT_FunctionContainerImpl::BuildDocumentation(LONG functionId, Bstr& document)
{
    const SDtmFunctionEntry* row = FindFunction(functionId);
    RETURN_HR_IF(E_FAIL, !row);
    if (!row->printable)
    {
        document = Bstr(L"");
        return S_OK;
    }

    std::vector<ULONG> ids;
    if (const auto control = CreateControlByProgId(row->progId))
        RETURN_IF_FAILED(AskShownParameters(*control, Dtm().GetUnknown(), ids));
    else
        ids = PersistentIds(Parameters().Collection());

    std::wstring variables = L" ";
    for (const ULONG id : ids)
        variables += WriteDocumentVariable(id);
    document = Bstr(FormatBSTR(DocumentationStart, UtcDate()).str() + variables + DocumentationEnd);
    return S_OK;
}

// Empty for a parameter that is unknown, disabled or without a display text.
Bstr CxtFDT_FunctionContainerImpl::WriteDocumentVariable(ULONG parameterId)
{
    const ParInfo* parameter = Parameters().FindParameter(parameterId);
    Bstr display;
    if (!parameter || parameter->HasFlags(ParameterFlags::Disabled) ||
        FAILED(Parameters().GetEnumerationText(parameterId, parameter->value, display)))
        return {};
    const Bstr name = FormatBSTR(L"%s (%s)", parameter->name, VarTypeToString(parameter->varType));
    return FormatBSTR(L"\t\t\t<DocumentVariable fdt:name=\"%s\" fdt:display=\"%s\" />", EscapeXMLAttribute(name),
                      display);
}
