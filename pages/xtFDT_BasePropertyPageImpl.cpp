#include "pages/xtFDT_BasePropertyPageImpl.h"

#include "foundation/GuidText.h"
#include "foundation/LocalizedText.h"
#include "platform/Handles.h"

#include <algorithm>

namespace
{

void TranslateToTaskMem(IUnknown* dtm, TextView xpath, LPOLESTR& text)
{
    if (const auto translated = FindLocalizedText(dtm, xpath))
        SetPageInfoText(text, *translated);
}

} // namespace

CxtFDT_BasePropertyPageImpl::CxtFDT_BasePropertyPageImpl(REFCLSID clsid, const PropertyPageResources& resources,
                                                         std::vector<CActXParInfo> parameterMap)
    : CPropertyPage(resources), CxtFDT_BaseActiveXImpl(std::move(parameterMap)), m_clsid(clsid)
{
    CreateGuidString(m_registrationKey);
}

// A site may bind the page before it gives it a window, and may take the window away and give it a new one, which
// then shows what the old one did.
STDMETHODIMP CxtFDT_BasePropertyPageImpl::Activate(HWND parent, const RECT* position, BOOL modal)
try
{
    const bool hadWindow = Handle() != nullptr;
    RETURN_IF_FAILED(CPropertyPage::Activate(parent, position, modal));
    if (const auto dtm = Parameters().Handler(); dtm && !hadWindow)
    {
        VARIANT_BOOL ok = VARIANT_FALSE;
        RETURN_IF_FAILED(Init(dtm.get(), &ok));
        SetModified(RestoreRows());
    }
    return S_OK;
}
CATCH_RETURN()

STDMETHODIMP CxtFDT_BasePropertyPageImpl::GetPageInfo(PROPPAGEINFO* info)
{
    RETURN_IF_FAILED(CPropertyPage::GetPageInfo(info));
    try
    {
        TranslatePageInfo(*info);
    }
    CATCH_IGNORE()
    return S_OK;
}

// The translation file knows a page by the user type name under which its class is registered.
void CxtFDT_BasePropertyPageImpl::TranslatePageInfo(PROPPAGEINFO& info)
{
    const auto translation = QueryDtm<IxtFdtTranslation>();
    TaskMemory<wchar_t> name;
    if (!translation || FAILED(OleRegGetUserType(m_clsid, USERCLASSTYPE_FULL, name.put())) || !name)
        return;
    const std::wstring page = FormatBSTR(L"localization/ActiveXList/ActiveX[@classname=\"%s\"]", name.get()).str();
    TranslateToTaskMem(translation.get(), page + L"/Title", info.pszTitle);
    TranslateToTaskMem(translation.get(), page + L"/HelpFile", info.pszHelpFile);
}

void CxtFDT_BasePropertyPageImpl::SetModified(bool modified)
{
    if (modified == IsModified())
        return;
    CxtFDT_BaseActiveXImpl::SetModified(modified);
    if (const auto site = Site())
        site->OnStatusChange(modified ? PROPPAGESTATUS_DIRTY : PROPPAGESTATUS_CLEAN);
}

STDMETHODIMP CxtFDT_BasePropertyPageImpl::IsPageDirty()
{
    return IsModified() && !HasDialogType(DIALOG_TYPE_WRITE_ON_LEAVE) ? S_OK : S_FALSE;
}

STDMETHODIMP CxtFDT_BasePropertyPageImpl::Apply()
try
{
    const ComPtr<IUnknown> self = Self();
    RETURN_IF_FAILED(FocusFirstInvalidRow());
    RETURN_HR_IF(E_POINTER, !Parameters().HasParameterInfo());
    RETURN_IF_FAILED(WriteChangedRows());

    // Writing to the device pumps messages, so there may be new entries by now. A site keeps a page open only for a
    // failure: S_FALSE is a success, and would let it close the page over an entry that was never written.
    RETURN_IF_FAILED(FocusFirstInvalidRow());
    RETURN_HR_IF(E_FAIL, std::ranges::any_of(Rows(), &Row::NeedsWriting));
    SetModified(false);
    return S_OK;
}
CATCH_RETURN()

STDMETHODIMP CxtFDT_BasePropertyPageImpl::InitPage(BSTR functionCall, IUnknown* dtm, VARIANT_BOOL* result)
try
{
    if (Handle())
        SetWindowLongW(Handle(), GWL_EXSTYLE, WS_EX_CONTROLPARENT);
    RETURN_HR_IF(E_POINTER, !result);
    *result = VARIANT_FALSE;
    RETURN_HR_IF(S_FALSE, !dtm);
    m_dtm = QueryAs<IUnknown>(dtm);

    if (functionCall)
    {
        VARIANT_BOOL ok = VARIANT_FALSE;
        RETURN_HR_IF(S_FALSE, FAILED(RegisterAtDtm(functionCall)) || FAILED(Init(dtm, &ok)) || !ok);
    }
    else
        SetParameters(DtmParameters(dtm)); // enough for a translated title
    *result = VARIANT_TRUE;
    return S_OK;
}
CATCH_RETURN()

// The DTM answers with its state, the user's level, the language and the schema folder.
HRESULT CxtFDT_BasePropertyPageImpl::RegisterAtDtm(TextView functionCall)
{
    if (const auto management = m_dtm.As<IxtFdtActiveXManagement>())
    {
        RETURN_IF_FAILED(management->RegisterControl(m_registrationKey.get(), Self().get(), ControlIsPage));
        XmlDocument document;
        return XmlHandler().LoadXMLDocument(functionCall, document);
    }
    const auto container = m_dtm.As<IxtFdtActiveXContainer>();
    return container ? container->SetFunctionOpen(m_registrationKey.get(), Self().get()) : E_NOINTERFACE;
}

STDMETHODIMP CxtFDT_BasePropertyPageImpl::PrepareToReleasePage(VARIANT_BOOL* result)
try
{
    RETURN_HR_IF(E_POINTER, !result);
    *result = VARIANT_FALSE;
    VARIANT_BOOL ok = VARIANT_FALSE;
    RETURN_HR_IF(S_FALSE, FAILED(PrepareToRelease(&ok)) || !ok);
    if (const auto management = m_dtm.As<IxtFdtActiveXManagement>())
        RETURN_HR_IF(S_FALSE, FAILED(management->UnregisterControl(m_registrationKey.get())));
    *result = VARIANT_TRUE;
    return S_OK;
}
CATCH_RETURN()

// Only the page that shows is refreshed from the device.
HRESULT CxtFDT_BasePropertyPageImpl::OnShowWindow(bool shown)
{
    CxtFDT_BaseActiveXImpl::OnShowWindow(shown);
    m_hidden = !shown;
    if (shown)
    {
        for (Row& row : Rows())
            SetRowState(row, row.state);
    }
    return FireDtmEvent(DtmEvent::RefreshSubscriptions, Variant(m_registrationKey));
}

MessageResult CxtFDT_BasePropertyPageImpl::ProcessWindowMessage(const WindowMessage& message)
{
    if (message.id == WM_SETCURSOR)
        m_lastFocus = GetFocus();
    MessageResult result = message.id == WM_COMMAND ? OnCommand(message) : NotHandled;
    if (!result)
        result = ProcessRowMessage(message);
    return result ? result : CPropertyPage::ProcessWindowMessage(message);
}
