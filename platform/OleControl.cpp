// Embedding and activation.

#include "platform/OleControl.h"

#include "platform/ControlHost.h"
#include "platform/Dispatch.h"
#include "platform/Variant.h"

#include <algorithm>

COleControl::COleControl(REFCLSID clsid, REFGUID library, UINT dialogId) noexcept
    : m_clsid(clsid), m_library(library), m_dialogId(dialogId)
{
}

STDMETHODIMP COleControl::SetClientSite(IOleClientSite* site)
{
    m_clientSite = OutsidePtr<IOleClientSite>(site);
    return S_OK;
}

STDMETHODIMP COleControl::GetClientSite(IOleClientSite** site)
{
    RETURN_HR_IF(E_POINTER, !site);
    *site = OutsideReference(m_clientSite);
    return S_OK;
}

STDMETHODIMP COleControl::QuickActivate(QACONTAINER* container, QACONTROL* control)
{
    RETURN_HR_IF(E_POINTER, !container || !control);
    RETURN_HR_IF(E_INVALIDARG, control->cbSize < offsetof(QACONTROL, dwPointerActivationPolicy));
    SetClientSite(container->pClientSite);
    SetAdvise(DVASPECT_CONTENT, 0, container->pAdviseSink);
    GetMiscStatus(DVASPECT_CONTENT, &control->dwMiscStatus);
    control->dwEventCookie = control->dwPropNotifyCookie = 0;
    return GetViewStatus(&control->dwViewStatus);
}

STDMETHODIMP COleControl::Close(DWORD)
{
    const ComPtr<IUnknown> self = WindowOwner();
    InPlaceDeactivate();
    if (const auto holder = m_adviseHolder)
        holder->SendOnClose();
    m_viewSink.reset();
    return S_OK;
}

STDMETHODIMP COleControl::DoVerb(LONG verb, MSG*, IOleClientSite*, LONG, HWND, const RECT*)
try
{
    switch (verb)
    {
    case OLEIVERB_INPLACEACTIVATE:
        return InPlaceActivate();
    case OLEIVERB_PRIMARY:
    case OLEIVERB_SHOW:
    case OLEIVERB_UIACTIVATE:
        return UIActivate();
    case OLEIVERB_HIDE:
        UIDeactivate();
        ShowWindow(Handle(), SW_HIDE);
        return S_OK;
    case OLEIVERB_DISCARDUNDOSTATE:
        return S_OK;
    }
    RETURN_HR_IF(E_NOTIMPL, verb < 0);
    RETURN_IF_FAILED(UIActivate());
    return OLEOBJ_S_INVALIDVERB;
}
CATCH_RETURN()

COleControl::WindowContext COleControl::ContextOf(const OutsidePtr<IOleInPlaceSite>& site)
{
    WindowContext context;
    OLEINPLACEFRAMEINFO info{};
    info.cb = sizeof info;
    site->GetWindowContext(context.frame.put(), context.document.put(), &context.position, &context.clip, &info);
    return context;
}

HRESULT COleControl::InPlaceActivate()
{
    if (Handle())
    {
        ShowWindow(Handle(), SW_SHOWNA);
        return S_OK;
    }

    const auto clientSite = m_clientSite;
    const auto site = clientSite.As<IOleInPlaceSite>();
    RETURN_HR_IF(E_UNEXPECTED, !site);
    RETURN_HR_IF(E_FAIL, site->CanInPlaceActivate() != S_OK);
    HWND parent = nullptr;
    RETURN_IF_FAILED(site->GetWindow(&parent));
    RETURN_IF_FAILED(site->OnInPlaceActivate());
    m_inPlaceSite = site;

    const WindowContext context = ContextOf(site);
    if (const HRESULT result = CreateControlWindow(parent, context.position); FAILED(result))
    {
        InPlaceDeactivate();
        return result;
    }
    SetObjectRects(&context.position, &context.clip);
    clientSite->ShowObject();
    return S_OK;
}

COleControl::Placement COleControl::WindowPlacement() const
{
    if (Handle())
        return {GetParent(Handle()), WindowPosition(Handle())};
    Placement placement;
    const auto site = m_clientSite.As<IOleInPlaceSite>();
    if (site && SUCCEEDED(site->GetWindow(&placement.parent)))
        placement.position = ContextOf(site).position;
    return placement;
}

HRESULT COleControl::CreateControlWindow(HWND parent, const RECT& position)
{
    RETURN_IF_FAILED(Create(parent, m_dialogId));
    AddExtendedStyle(Handle(), WS_EX_CONTROLPARENT);
    PlaceWindow(Handle(), position);
    ShowWindow(Handle(), SW_SHOWNOACTIVATE);
    return S_OK;
}

HRESULT COleControl::UIActivate()
{
    RETURN_IF_FAILED(InPlaceActivate());
    if (const auto site = m_inPlaceSite; site && !std::exchange(m_uiActive, true))
    {
        site->OnUIActivate();
        AnnounceActiveObject(site, this);
    }
    if (!IsSelfOrChild(Handle(), GetFocus()))
        SetFocus(Handle());
    return S_OK;
}

void COleControl::AnnounceActiveObject(const OutsidePtr<IOleInPlaceSite>& site, IOleInPlaceActiveObject* object)
{
    const auto announce = [object](const auto& window) {
        if (!window)
            return;
        window->SetActiveObject(object, nullptr);
        if (object)
            window->SetBorderSpace(nullptr);
    };
    const WindowContext context = ContextOf(site);
    announce(context.frame);
    announce(context.document);
}

STDMETHODIMP COleControl::UIDeactivate()
{
    if (const auto site = m_inPlaceSite; std::exchange(m_uiActive, false) && site)
    {
        AnnounceActiveObject(site, nullptr);
        site->OnUIDeactivate(FALSE);
    }
    return S_OK;
}

STDMETHODIMP COleControl::InPlaceDeactivate()
{
    const ComPtr<IUnknown> self = WindowOwner();
    UIDeactivate();
    const auto site = std::exchange(m_inPlaceSite, nullptr);
    Destroy();
    if (site)
        site->OnInPlaceDeactivate();
    return S_OK;
}

STDMETHODIMP COleControl::GetWindow(HWND* window)
{
    RETURN_HR_IF(E_POINTER, !window);
    *window = Handle();
    return *window ? S_OK : E_FAIL;
}

STDMETHODIMP COleControl::SetObjectRects(const RECT* position, const RECT* clip)
{
    RETURN_HR_IF(E_POINTER, !position || !clip);
    RETURN_HR_IF(S_OK, !Handle());
    RECT visible;
    const bool clipped = IntersectRect(&visible, position, clip) && !EqualRect(&visible, position);
    OffsetRect(&visible, -position->left, -position->top);
    SetWindowRgn(Handle(), clipped ? CreateRectRgnIndirect(&visible) : nullptr, TRUE); // which owns the region
    PlaceWindow(Handle(), *position);
    return S_OK;
}

STDMETHODIMP COleControl::TranslateAccelerator(MSG* message)
{
    RETURN_HR_IF(E_POINTER, !message);
    const ComPtr<IUnknown> self = WindowOwner();
    return IsSelfOrChild(Handle(), GetFocus()) && TranslateDialogMessage(Handle(), *message) ? S_OK : S_FALSE;
}

MessageResult COleControl::ProcessWindowMessage(const WindowMessage& message)
{
    if (message.id == WM_INITDIALOG)
        return FALSE; // the focus stays where it is
    if (message.id == WM_MOUSEACTIVATE)
        OnMouseActivate();
    return NotHandled;
}

// A control that only displays has no use for the keyboard.
void COleControl::OnMouseActivate()
{
    if (!IsInDesignMode() && (WindowStyle(GetNextDlgTabItem(Handle(), nullptr, FALSE)) & WS_TABSTOP))
        UIActivate();
}

bool COleControl::IsInDesignMode() const
{
    const auto ambient = m_clientSite.As<IDispatch>();
    DISPPARAMS noArguments{};
    Variant userMode;
    return ambient &&
           SUCCEEDED(ambient->Invoke(DISPID_AMBIENT_USERMODE, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET,
                                     &noArguments, userMode.put(), nullptr, nullptr)) &&
           userMode.vt == VT_BOOL && !userMode.boolVal;
}

STDMETHODIMP COleControl::SetExtent(DWORD aspect, SIZEL* size)
{
    RETURN_HR_IF(DV_E_DVASPECT, aspect != DVASPECT_CONTENT);
    RETURN_HR_IF(E_POINTER, !size);
    m_extent = *size;
    return S_OK;
}

STDMETHODIMP COleControl::GetExtent(DWORD aspect, SIZEL* size)
try
{
    RETURN_HR_IF(E_FAIL, aspect != DVASPECT_CONTENT);
    RETURN_HR_IF(E_POINTER, !size);
    *size = m_extent ? *m_extent : PixelsToHiMetric(DialogSize(m_dialogId).value_or(SIZE{}));
    return S_OK;
}
CATCH_RETURN()

STDMETHODIMP COleControl::Advise(IAdviseSink* sink, DWORD* cookie)
{
    if (!m_adviseHolder)
        RETURN_IF_FAILED(CreateOleAdviseHolder(m_adviseHolder.put()));
    return m_adviseHolder->Advise(sink, cookie);
}

STDMETHODIMP COleControl::Unadvise(DWORD cookie)
{
    return m_adviseHolder ? m_adviseHolder->Unadvise(cookie) : OLE_E_NOCONNECTION;
}

STDMETHODIMP COleControl::EnumAdvise(IEnumSTATDATA** connections)
{
    return m_adviseHolder ? m_adviseHolder->EnumAdvise(connections) : NoObject(connections, E_FAIL);
}

STDMETHODIMP COleControl::GetMiscStatus(DWORD aspect, DWORD* status)
{
    RETURN_HR_IF(E_POINTER, !status);
    return OleRegGetMiscStatus(m_clsid, aspect, status);
}

STDMETHODIMP COleControl::GetUserType(DWORD form, LPOLESTR* name)
{
    RETURN_HR_IF(E_POINTER, !name);
    return OleRegGetUserType(m_clsid, form, name);
}

STDMETHODIMP COleControl::GetClassID(CLSID* clsid)
{
    RETURN_HR_IF(E_POINTER, !clsid);
    *clsid = m_clsid;
    return S_OK;
}

STDMETHODIMP COleControl::GetSizeMax(ULARGE_INTEGER* size)
{
    RETURN_HR_IF(E_POINTER, !size);
    size->QuadPart = 0;
    return S_OK;
}

STDMETHODIMP COleControl::GetPages(CAUUID* pages)
try
{
    RETURN_HR_IF(E_POINTER, !pages);
    *pages = {};
    const std::vector<CLSID> classes = PropertyPages();
    RETURN_HR_IF(S_OK, classes.empty());
    pages->pElems = ThrowIfNull(static_cast<GUID*>(CoTaskMemAlloc(classes.size() * sizeof(GUID))));
    pages->cElems = static_cast<ULONG>(classes.size());
    std::ranges::copy(classes, pages->pElems);
    return S_OK;
}
CATCH_RETURN()

STDMETHODIMP COleControl::GetClassInfo(ITypeInfo** info)
{
    return LoadTypeInfo(m_library, m_clsid, info);
}

STDMETHODIMP COleControl::GetGUID(DWORD kind, GUID* guid)
{
    RETURN_HR_IF(E_POINTER, !guid);
    *guid = GUID_NULL;
    return kind == GUIDKIND_DEFAULT_SOURCE_DISP_IID ? E_FAIL : E_INVALIDARG; // there are no events
}
