// CxtFDT_BaseDTMImpl: its language, its functions and the frame application's other settings.

#include "dtm/xtFDT_BaseDTMImpl.h"

#include "dtm/Resources.h"
#include "dtm/xtFDT_AuditTrailImpl.h"
#include "dtm/xtFDT_FunctionContainerImpl.h"
#include "foundation/OperationPhase.h"
#include "foundation/Text.h"
#include "parameters/xtFDT_ParameterHandlerImpl.h"

namespace
{

constexpr wchar_t FunctionsDocument[] =
    L"<?xml version=\"1.0\"?>\n"
    L"<FDT xmlns=\"x-schema:DTMFunctionsSchema.xml\" xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\" "
    L"xmlns:appId=\"x-schema:FDTApplicationIdSchema.xml\">\n"
    L"<Functions label=\"Functions\" fdt:name=\"\" help=\"\">%s</Functions>\n"
    L"</FDT>";

} // namespace

STDMETHODIMP CxtFDT_BaseDTMImpl::SetLanguage(LONG languageId, VARIANT_BOOL* result)
try
{
    RETURN_HR_IF(E_POINTER, !result);
    *result = VARIANT_FALSE;
    RETURN_HR_IF(S_FALSE, State() < (m_fdt121Frame ? DtmState::EnvironmentSet : DtmState::Initialized));
    const auto wanted = static_cast<LCID>(languageId);
    if (wanted == m_language)
        return Granted(result);

    const auto self = KeepAlive();
    LCID language = wanted;
    if (const HRESULT selected = SelectTranslation(language); selected != S_OK)
        return selected;

    m_language = language;
    if (const auto translation = Query<IxtFdtTranslationEvent>())
        translation->OnLanguageChanged(language);
    Notify(Variant(AXMSG_LANGUAGE), Variant(language));
    if (State() != DtmState::EnvironmentSet)
        PostCommand(DtmThreadCommand::FunctionsChanged, Variant());
    *result = ToVariantBool(language == wanted);
    return S_OK;
}
CATCH_RETURN()

// Falls back to English for a language without texts. S_FALSE when there are none for that either.
HRESULT CxtFDT_BaseDTMImpl::SelectTranslation(LCID& language)
{
    const auto translation = Query<IxtFdtDtmTranslation>();
    if (!translation)
        return language == GetDefaultLanguage() ? S_OK : S_FALSE;

    VARIANT_BOOL selected = VARIANT_FALSE;
    RETURN_HR_IF(S_OK, SUCCEEDED(translation->SetLanguage(language, &selected)) && selected);
    language = DefaultLanguage;
    RETURN_IF_FAILED(translation->SetLanguage(language, &selected));
    return selected ? S_OK : S_FALSE;
}

STDMETHODIMP CxtFDT_BaseDTMImpl::GetFunctions(BSTR operationState, BSTR* result)
try
{
    RETURN_HR_IF(E_INVALIDARG, !result);
    *result = nullptr;
    RETURN_HR_IF(S_FALSE, !operationState);
    if (State() < DtmState::Initialized)
    {
        *result = Bstr(L"").detach();
        return S_FALSE;
    }

    Bstr entries;
    RETURN_HR_IF(S_FALSE, FAILED(ParseOperationPhase(operationState)));
    RETURN_HR_IF(S_FALSE, State() != DtmState::Initialized && FAILED(Functions().GetFunctionList(entries.put())));
    *result = FormatBSTR(FunctionsDocument, entries.empty() ? L" " : entries.c_str()).detach();
    return S_OK;
}
CATCH_RETURN()

// A phase that we do not know leaves the current one.
HRESULT CxtFDT_BaseDTMImpl::ParseOperationPhase(TextView text)
{
    XmlDocument document;
    Bstr phase;
    RETURN_IF_FAILED(m_xml.LoadXMLDocument(text, document));
    RETURN_IF_FAILED(ReadXPathBSTR(document.get(), L"FDT/@operationPhase", phase));
    OperationPhaseFromText(phase, m_operationPhase);
    return S_OK;
}

STDMETHODIMP CxtFDT_BaseDTMImpl::InvokeFunctionRequest(BSTR invokeId, BSTR functionCall, VARIANT_BOOL* result)
try
{
    RETURN_HR_IF(E_POINTER, !result);
    *result = VARIANT_FALSE;
    RETURN_HR_IF(S_FALSE, m_userLevel <= UserLevel::Observer || State() < DtmState::Configured);

    LONG functionId = NoFunction;
    RETURN_HR_IF(S_FALSE, FAILED(Functions().GetFunctionIdFromCall(functionCall, functionId)));
    const SDtmFunctionEntry* function = Functions().FindFunction(functionId);
    RETURN_HR_IF(S_FALSE, !function || !function->handler);

    const auto self = KeepAlive();
    Bstr name;
    LoadResourceString(function->name, name);
    AuditTrail().AuditFunctionEvent(name);
    const bool success = function->handler(*this);
    if (const auto events = m_container.As<IDtmEvents>())
        events->OnInvokedFunctionFinished(invokeId, ToVariantBool(success));
    return Granted(result);
}
CATCH_RETURN()

STDMETHODIMP CxtFDT_BaseDTMImpl::PrivateDialogEnabled(VARIANT_BOOL enabled, VARIANT_BOOL* result)
{
    RETURN_HR_IF(E_INVALIDARG, !result);
    *result = VARIANT_FALSE;
    RETURN_HR_IF(S_FALSE, State() < DtmState::Configured);

    m_privateDialogsEnabled = enabled != VARIANT_FALSE;
    Notify(Variant(LONG{AXMSG_DTM_FLAG}), Variant(m_privateDialogsEnabled));
    return Granted(result);
}

STDMETHODIMP CxtFDT_BaseDTMImpl::SetSystemGuiLabel(BSTR text, VARIANT_BOOL* result)
try
{
    RETURN_HR_IF(E_INVALIDARG, !result);
    *result = VARIANT_FALSE;
    RETURN_HR_IF(E_INVALIDARG, !text);

    XmlDocument document;
    Bstr label;
    bool found = false;
    RETURN_HR_IF(S_FALSE, FAILED(m_xml.LoadXMLDocument(text, document)));
    RETURN_HR_IF(S_FALSE,
                 FAILED(ReadXPathString(document.get(), L"//SystemGuiLabel/@fdt:systemGuiLabel", label, found)));
    RETURN_HR_IF(S_FALSE, found && FAILED(Parameters().ChangeParameterValue(Variant(ParameterId::SystemLabel),
                                                                            Variant(std::move(label)))));
    return Granted(result);
}
CATCH_RETURN()
