/*
 * Opens a control for one function of a DTM and closes it again. Init registers the control under
 * its key, takes the function id from the call, looks the function up in the DTM's list, derives
 * the dialog type from what it finds and then initializes the control. The steps build on each
 * other through the members: the id selects the list entry, and the entry's application id and
 * name select the type. PrepareToRelease first offers to bring data set and device into line, then
 * releases the control and last removes the registration, which still needs the key and the DTM.
 */
#include "activex/xtFDT_IDtmActiveXControlImpl.h"

#include "activex/xtFDT_BaseActiveXImplEx.h"
#include "foundation/OperationPhase.h"

namespace
{

// The two literals join into one text, and the tabs that open the second are what separates the
// two attributes.
constexpr wchar_t AnyOperationPhase[] = L"<?xml version=\"1.0\" ?><FDT xmlns=\"x-schema:FDTOperationPhaseSchema.xml\""
                                        L"\t\toperationPhase=\"notSupported\"/>";

// Looks at the node, then at each that `step` leads to.
HRESULT FindApplicationId(XmlNode node, decltype(&IXMLDOMNode::get_parentNode) step, ApplicationId& id)
{
    while (node)
    {
        Bstr name;
        bool found = false;
        // The path is relative, so each node is asked for an ApplicationId child of its own. The
        // nearest node that has one wins.
        RETURN_IF_FAILED(ReadXPathString(node.get(), L"appId:ApplicationId/@applicationId", name, found));
        if (found)
        {
            id = ApplicationIdFromName(name);
            break;
        }
        // Moving empties node before put() fills it again, while current keeps the old node alive
        // during the call. At the end of the chain node stays null, the loop ends, and id keeps
        // the value that the caller gave it.
        const XmlNode current = std::move(node);
        (current.get()->*step)(node.put());
    }
    return S_OK;
}

} // namespace

STDMETHODIMP CxtFDT_IDtmActiveXControlImpl::Init(BSTR key, BSTR functionCall, IDtm* dtm, VARIANT_BOOL* result)
try
{
    RETURN_HR_IF(E_POINTER, !result);
    *result = VARIANT_FALSE;
    // Once a control has been opened, a further Init is turned away here, before it can replace
    // the key and the DTM.
    RETURN_HR_IF(S_FALSE, !key || !functionCall || !dtm || m_opened);

    // Holds the control until the method returns, even if a call to the DTM drops the last other
    // reference.
    const auto self = m_control.Self();
    // These members must be set before Register, which reads the DTM and the key from them.
    m_dtm = dtm;
    m_functionCall = Bstr(functionCall);
    m_key = Bstr(key);
    RETURN_HR_IF(S_FALSE, FAILED(Register()));

    XmlDocument call;
    if (FAILED(ReadFunctionId(call)))
    {
        // Must come before the resets, because Unregister reaches the registration through m_dtm.
        Unregister();
        m_functionCall.reset();
        m_dtm.reset();
        return S_FALSE;
    }
    if (const HRESULT described = DescribeFunction(call.get()); described != S_OK)
        return described;
    // Needs the application id and the function name that DescribeFunction has just stored.
    ChooseDialogType();

    // An empty key never counts as opened, and Init then ends with S_FALSE.
    m_opened = !m_key.empty();
    RETURN_HR_IF(S_FALSE, !m_opened || FAILED(OpenControl()));
    *result = VARIANT_TRUE;
    return S_OK;
}
CATCH_RETURN()

HRESULT CxtFDT_IDtmActiveXControlImpl::Register()
{
    // The management interface has precedence, and the container interface is used only without
    // it. Unregister must ask in the same order, or it would look for the registration in the
    // wrong place.
    if (const auto management = m_dtm.As<IxtFdtActiveXManagement>())
        return management->RegisterControl(m_key.get(), m_control.Self().get(), ControlIsFunction);
    const auto container = m_dtm.As<IxtFdtActiveXContainer>();
    return container ? container->SetFunctionOpen(m_key.get(), m_control.Self().get()) : E_FAIL;
}

// S_FALSE when the DTM's control management refuses.
HRESULT CxtFDT_IDtmActiveXControlImpl::Unregister()
{
    if (const auto management = m_dtm.As<IxtFdtActiveXManagement>())
        return FAILED(management->UnregisterControl(m_key.get())) ? S_FALSE : S_OK;
    const auto container = m_dtm.As<IxtFdtActiveXContainer>();
    // The same call as in Register, with null in place of the control.
    RETURN_IF_FAILED(container ? container->SetFunctionOpen(m_key.get(), nullptr) : E_FAIL);
    return S_OK;
}

HRESULT CxtFDT_IDtmActiveXControlImpl::ReadFunctionId(XmlDocument& call)
{
    RETURN_IF_FAILED(m_control.XmlHandler().LoadXMLDocument(m_functionCall, call));
    return ReadXPathI4(call.get(), L"FDT/FDTFunctionCall/@func:functionId", m_functionId);
}

// E_FAIL when the DTM's function list does not load, S_FALSE when something in it or in the call cannot be read.
HRESULT CxtFDT_IDtmActiveXControlImpl::DescribeFunction(IXMLDOMNode* call)
{
    Bstr list;
    // The result is not tested here; whether the list loads as XML decides below.
    m_dtm->GetFunctions(Bstr(AnyOperationPhase).get(), list.put());
    XmlDocument functions;
    RETURN_HR_IF(E_FAIL, FAILED(m_control.XmlHandler().LoadXMLDocument(list, functions)));

    RETURN_HR_IF(S_FALSE, FAILED(ReadApplicationId(functions.get())));
    // A function that is not in the list is no error and just leaves the name unset. One that is
    // listed without a name ends in S_FALSE.
    if (const XmlNode function = SelectNode(functions.get(), FormatBSTR(L"//*[@functionId=%d]", m_functionId)))
        RETURN_HR_IF(S_FALSE, FAILED(ReadXPathBSTR(function.get(), L"@fdt:name", m_functionName)));
    return FAILED(ReadOperationPhase(call)) ? S_FALSE : S_OK;
}

HRESULT CxtFDT_IDtmActiveXControlImpl::ReadApplicationId(IXMLDOMNode* functions)
{
    m_applicationId = ApplicationId::None;
    // A standard function is searched downward, from the element through its first children; any
    // other function upward through its parents, so that it can take the id of a group around it.
    // If neither is found, the start node is null and the id stays None.
    if (XmlNode standard = SelectNode(functions, FormatBSTR(L"//StandardFunction[@functionId=%d]", m_functionId)))
        return FindApplicationId(standard, &IXMLDOMNode::get_firstChild, m_applicationId);
    return FindApplicationId(SelectNode(functions, FormatBSTR(L"//Function[@functionId=%d]", m_functionId)),
                             &IXMLDOMNode::get_parentNode, m_applicationId);
}

HRESULT CxtFDT_IDtmActiveXControlImpl::ReadOperationPhase(IXMLDOMNode* call)
{
    Bstr name;
    bool found = false;
    RETURN_IF_FAILED(ReadXPathString(call, L"*/FDTFunctionCall/@ops:operationPhase", name, found));
    // Stands unless the text names a phase that OperationPhaseFromText puts in its place.
    m_operationPhase = OperationPhase::NotSupported;
    OperationPhaseFromText(name, m_operationPhase);
    return S_OK;
}

void CxtFDT_IDtmActiveXControlImpl::ChooseDialogType()
{
    // A function without an application id can still be recognized by its name.
    if (m_applicationId == ApplicationId::None && m_functionName.view() == L"MainOperation")
        m_applicationId = ApplicationId::MainOperation;

    // A break leads on to CheckCyclicUpdate, a return bypasses it. Configuration thus sets the
    // offline type and runs the check, MainOperation sets the same type without it, and an id not
    // named here changes nothing.
    switch (m_applicationId)
    {
    case ApplicationId::MainOperation:
        m_control.SetDialogType(DIALOG_TYPE_OFFLINE);
        return;
    case ApplicationId::Configuration:
    case ApplicationId::OfflineCompare:
    case ApplicationId::OfflineParameterize:
        m_control.SetDialogType(DIALOG_TYPE_OFFLINE);
        break;
    case ApplicationId::Diagnosis:
    case ApplicationId::Observe:
    case ApplicationId::OnlineCompare:
    case ApplicationId::OnlineParameterize:
        m_control.SetDialogType(DIALOG_TYPE_ONLINE);
        break;
    default:
        return;
    }
    m_control.CheckCyclicUpdate();
}

HRESULT CxtFDT_IDtmActiveXControlImpl::OpenControl()
{
    VARIANT_BOOL ok = VARIANT_FALSE;
    RETURN_IF_FAILED(m_control.Init(m_dtm.get(), &ok));
    // Turns a refusal with a success code into a failure, since Init tests this method with
    // FAILED.
    RETURN_HR_IF(E_FAIL, !ok);
    // Without the management interface opening ends here. With it, the result of the lock query
    // becomes the result of opening.
    RETURN_HR_IF(S_OK, !m_dtm.As<IxtFdtActiveXManagement>());
    return m_control.FireDtmEvent(DtmEvent::DataSetLockQuery, Variant());
}

STDMETHODIMP CxtFDT_IDtmActiveXControlImpl::PrepareToRelease(VARIANT_BOOL* result)
try
{
    RETURN_HR_IF(E_POINTER, !result);
    *result = VARIANT_FALSE;
    const auto self = m_control.Self();
    if (!OfferTransfer())
    {
        // After Cancel nothing has been released or unregistered yet, so the control stays in use
        // and is told that the close was refused.
        m_control.OnCloseRefused();
        return S_FALSE;
    }

    VARIANT_BOOL ok = VARIANT_FALSE;
    // If the control refuses, the method ends before Unregister and the registration stays.
    RETURN_HR_IF(S_FALSE, FAILED(m_control.PrepareToRelease(&ok)) || !ok);
    const HRESULT unregistered = Unregister();
    *result = ToVariantBool(unregistered == S_OK);
    return unregistered;
}
CATCH_RETURN()

// After the control wrote to one of data set and device, offers to bring the other up to date. False for Cancel.
bool CxtFDT_IDtmActiveXControlImpl::OfferTransfer()
{
    const bool upload = m_control.m_writtenToDevice;
    // Relies on the order of the DtmState values: any state below CommunicationSet closes without
    // a question. If both flags are set, only the upload is offered, because upload decides both
    // the text and the event.
    if (m_control.GetDtmState() < DtmState::CommunicationSet || !(upload || m_control.m_writtenToDtm))
        return true;

    const LONG answer =
        m_control.ShowUserMessage(upload ? ToolkitMessage::DeviceChanged : ToolkitMessage::DtmChanged,
                                  upload ? ToolkitMessage::UploadParameters : ToolkitMessage::DownloadParameters,
                                  MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2);
    if (answer == IDYES)
        m_control.FireDtmEvent(upload ? DtmEvent::Upload : DtmEvent::Download, Variant(L""));
    // Yes and No both let the close go on, and the outcome of the event has no influence on it.
    return answer != IDCANCEL;
}

HRESULT CxtFDT_IDtmActiveXControlImpl::RequestClose()
{
    const auto container = m_dtm.As<IxtFdtActiveXContainer>();
    RETURN_HR_IF(E_NOINTERFACE, !container);
    VARIANT_BOOL closed = VARIANT_FALSE;
    RETURN_IF_FAILED(container->RequestCloseControl(m_key.get(), &closed));
    return closed ? S_OK : S_FALSE;
}
