#include "platform/ControlHost.h"

#include "platform/Answer.h"
#include "platform/ComObject.h"
#include "platform/Variant.h"

namespace
{

constexpr wchar_t HostClassName[] = L"xtControlHost";
constexpr int HiMetricPerInch = 2540;

// Answered with the control's IUnknown, without a reference. Registered, because any window may be asked.
UINT GetControlMessage() noexcept
{
    static const UINT message = RegisterWindowMessageW(L"xtControlHost.GetControl");
    return message;
}

SIZE ScreenResolution() noexcept
{
    const HDC screen = GetDC(nullptr);
    const SIZE dotsPerInch{GetDeviceCaps(screen, LOGPIXELSX), GetDeviceCaps(screen, LOGPIXELSY)};
    ReleaseDC(nullptr, screen);
    return dotsPerInch;
}

// All that a control sees of its container. The host window holds one reference until it is destroyed. Each COM method
// tells the host's SiteEntryNote first, if it was given one.
class CControlSite : public CWindow,
                     public IOleClientSite,
                     public IOleInPlaceSite,
                     public IOleInPlaceFrame,
                     public IDispatch
{
public:
    using Interfaces = InterfaceList<IOleClientSite, IOleInPlaceSite, Via<IOleWindow, IOleInPlaceSite>,
                                     IOleInPlaceFrame, IOleInPlaceUIWindow, IDispatch>;

    static LRESULT CALLBACK HostProc(HWND window, UINT id, WPARAM wParam, LPARAM lParam) noexcept;

    // For ComObject.
    void OnUnknownEntry(const char* method) const noexcept { NoteEntry(method); }

    // IOleClientSite
    STDMETHODIMP SaveObject() override { return Noted(__func__, E_NOTIMPL); }
    STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker** moniker) override
    {
        return Noted(__func__, NoObject(moniker, E_NOTIMPL));
    }
    STDMETHODIMP GetContainer(IOleContainer** container) override
    {
        return Noted(__func__, NoObject(container, E_NOINTERFACE));
    }
    STDMETHODIMP ShowObject() override { return Noted(__func__, S_OK); }
    STDMETHODIMP OnShowWindow(BOOL) override { return Noted(__func__, S_OK); }
    STDMETHODIMP RequestNewObjectLayout() override { return Noted(__func__, E_NOTIMPL); }

    // IOleInPlaceSite
    STDMETHODIMP GetWindow(HWND* window) override;
    STDMETHODIMP ContextSensitiveHelp(BOOL) override { return Noted(__func__, E_NOTIMPL); }
    STDMETHODIMP CanInPlaceActivate() override { return Noted(__func__, S_OK); }
    STDMETHODIMP OnInPlaceActivate() override { return Noted(__func__, S_OK); }
    STDMETHODIMP OnUIActivate() override { return Noted(__func__, S_OK); }
    STDMETHODIMP GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document, RECT* position, RECT* clip,
                                  OLEINPLACEFRAMEINFO* info) override;
    STDMETHODIMP Scroll(SIZE) override { return Noted(__func__, E_NOTIMPL); }
    STDMETHODIMP OnUIDeactivate(BOOL) override { return Noted(__func__, S_OK); }
    STDMETHODIMP OnInPlaceDeactivate() override { return Noted(__func__, S_OK); }
    STDMETHODIMP DiscardUndoState() override { return Noted(__func__, E_NOTIMPL); }
    STDMETHODIMP DeactivateAndUndo() override { return Noted(__func__, E_NOTIMPL); }
    STDMETHODIMP OnPosRectChange(const RECT*) override;

    // IOleInPlaceFrame: one without menus and tools
    STDMETHODIMP GetBorder(RECT*) override { return Noted(__func__, INPLACE_E_NOTOOLSPACE); }
    STDMETHODIMP RequestBorderSpace(LPCBORDERWIDTHS) override { return Noted(__func__, INPLACE_E_NOTOOLSPACE); }
    STDMETHODIMP SetBorderSpace(LPCBORDERWIDTHS) override { return Noted(__func__, S_OK); }
    STDMETHODIMP SetActiveObject(IOleInPlaceActiveObject*, LPCOLESTR) override { return Noted(__func__, S_OK); }
    STDMETHODIMP InsertMenus(HMENU, OLEMENUGROUPWIDTHS*) override { return Noted(__func__, E_NOTIMPL); }
    STDMETHODIMP SetMenu(HMENU, HOLEMENU, HWND) override { return Noted(__func__, S_OK); }
    STDMETHODIMP RemoveMenus(HMENU) override { return Noted(__func__, E_NOTIMPL); }
    STDMETHODIMP SetStatusText(LPCOLESTR) override { return Noted(__func__, S_OK); }
    STDMETHODIMP EnableModeless(BOOL) override { return Noted(__func__, S_OK); }
    STDMETHODIMP TranslateAccelerator(MSG*, WORD) override { return Noted(__func__, S_FALSE); }

    // IDispatch: the ambient properties
    STDMETHODIMP GetTypeInfoCount(UINT*) override { return Noted(__func__, E_NOTIMPL); }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** info) override
    {
        return Noted(__func__, NoObject(info, E_NOTIMPL));
    }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return Noted(__func__, E_NOTIMPL); }
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* result, EXCEPINFO*, UINT*) override;

private:
    MessageResult ProcessWindowMessage(const WindowMessage& message) override;
    IUnknown* WindowOwner() noexcept override { return AsUnknown(this); }

    void NoteEntry(const char* method) const noexcept
    {
        if (m_noteEntry)
            m_noteEntry(method);
    }
    HRESULT Noted(const char* method, HRESULT result) const noexcept
    {
        NoteEntry(method);
        return result;
    }

    LRESULT OnCreate(const CREATESTRUCTW& creation);
    HRESULT Embed(ComPtr<IOleObject> control);
    HRESULT RunVerb(LONG verb);
    HRESULT FitControl();
    void CloseControl();
    RECT Area() const noexcept;

    ComPtr<IUnknown> m_windowReference;
    ComPtr<IOleObject> m_control;
    SiteEntryNote m_noteEntry = nullptr;
};

// The creation data of a host that gets its control from the caller.
struct Embedding
{
    IUnknown* control;
    SiteEntryNote noteEntry;
    HRESULT result;
};

LRESULT CALLBACK CControlSite::HostProc(HWND window, UINT id, WPARAM wParam, LPARAM lParam) noexcept
try
{
    if (id == WM_NCCREATE)
    {
        const auto site = MakeObject<CControlSite>();
        site->m_windowReference = AsUnknown(site.get());
        site->Attach(window);
    }
    const MessageResult result = Dispatch(window, {id, wParam, lParam});
    return result ? *result : DefWindowProcW(window, id, wParam, lParam);
}
catch (...)
{
    return FALSE;
}

MessageResult CControlSite::ProcessWindowMessage(const WindowMessage& message)
{
    switch (message.id)
    {
    case WM_CREATE:
        return OnCreate(message.Data<CREATESTRUCTW>());
    case WM_SIZE:
        FitControl();
        return 0;
    case WM_SETFOCUS:
        RunVerb(OLEIVERB_UIACTIVATE);
        return 0;
    case WM_FORWARDMSG: {
        const auto active = m_control.As<IOleInPlaceActiveObject>();
        return active && active->TranslateAccelerator(&message.Data<MSG>()) == S_OK;
    }
    case WM_DESTROY:
        CloseControl();
        return 0;
    case WM_NCDESTROY:
        m_windowReference.reset();
        return NotHandled;
    }
    if (message.id == GetControlMessage())
        return reinterpret_cast<LRESULT>(static_cast<IUnknown*>(m_control.get()));
    return NotHandled;
}

LRESULT CControlSite::OnCreate(const CREATESTRUCTW& creation)
{
    // The dialog manager walks through a host to the tab stops of its control.
    AddExtendedStyle(Handle(), WS_EX_CONTROLPARENT);
    ModifyStyle(Handle(), 0, WS_CLIPCHILDREN);

    const std::wstring name = WindowText(Handle());
    if (name.empty() && creation.lpCreateParams)
    {
        auto& embedding = *static_cast<Embedding*>(creation.lpCreateParams);
        m_noteEntry = embedding.noteEntry;
        embedding.result = Embed(QueryAs<IOleObject>(embedding.control));
        return 0;
    }

    SetWindowTextW(Handle(), L"");
    CLSID clsid;
    ComPtr<IOleObject> control;
    if (FAILED(CLSIDFromString(name.c_str(), &clsid)) || FAILED(CreateInstance(clsid, control)) ||
        FAILED(Embed(control)))
        CloseControl();
    return 0;
}

HRESULT CControlSite::Embed(ComPtr<IOleObject> control)
{
    RETURN_HR_IF(E_NOINTERFACE, !control);
    m_control = control;

    DWORD status = 0;
    control->GetMiscStatus(DVASPECT_CONTENT, &status);
    const bool siteFirst = status & OLEMISC_SETCLIENTSITEFIRST;
    if (siteFirst)
        RETURN_IF_FAILED(control->SetClientSite(this));
    if (const auto persistence = control.As<IPersistStreamInit>())
        RETURN_IF_FAILED(persistence->InitNew());
    if (!siteFirst)
        RETURN_IF_FAILED(control->SetClientSite(this));

    FitControl();
    return RunVerb(OLEIVERB_INPLACEACTIVATE);
}

HRESULT CControlSite::RunVerb(LONG verb)
{
    const auto control = m_control;
    const RECT area = Area();
    return control ? control->DoVerb(verb, nullptr, this, 0, Handle(), &area) : S_FALSE;
}

HRESULT CControlSite::FitControl()
{
    const auto control = m_control;
    RETURN_HR_IF(S_FALSE, !control);
    const RECT area = Area();
    SIZEL extent = PixelsToHiMetric(SizeOf(area));
    control->SetExtent(DVASPECT_CONTENT, &extent);
    const auto inPlace = control.As<IOleInPlaceObject>();
    return inPlace ? inPlace->SetObjectRects(&area, &area) : S_FALSE;
}

void CControlSite::CloseControl()
{
    if (const auto control = std::exchange(m_control, nullptr))
    {
        control->Close(OLECLOSE_NOSAVE);
        control->SetClientSite(nullptr);
    }
}

RECT CControlSite::Area() const noexcept
{
    const auto [width, height] = ClientSize(Handle());
    return RectAt(0, 0, width, height);
}

STDMETHODIMP CControlSite::GetWindow(HWND* window)
{
    NoteEntry(__func__);
    RETURN_HR_IF(E_POINTER, !window);
    *window = Handle();
    return *window ? S_OK : E_FAIL;
}

STDMETHODIMP CControlSite::GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document, RECT* position,
                                            RECT* clip, OLEINPLACEFRAMEINFO* info)
{
    NoteEntry(__func__);
    RETURN_HR_IF(E_POINTER, !frame || !document || !position || !clip || !info);
    *frame = ComPtr<IOleInPlaceFrame>(this).detach();
    *document = nullptr;
    *position = *clip = Area();
    *info = {info->cb, FALSE, GetAncestor(Handle(), GA_ROOT), nullptr, 0};
    return S_OK;
}

STDMETHODIMP CControlSite::OnPosRectChange(const RECT*)
{
    NoteEntry(__func__);
    return FitControl();
}

STDMETHODIMP CControlSite::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS*, VARIANT* result, EXCEPINFO*, UINT*)
{
    NoteEntry(__func__);
    RETURN_HR_IF(DISP_E_MEMBERNOTFOUND, id != DISPID_AMBIENT_USERMODE);
    RETURN_HR_IF(E_POINTER, !result);
    *result = Variant(true).detach();
    return S_OK;
}

} // namespace

void RegisterControlHostClass() noexcept
{
    static const WindowClass hostClass(HostClassName, CControlSite::HostProc);
}

HRESULT CreateControlHost(HWND parent, const RECT& position, IUnknown* control, HWND& host,
                          SiteEntryNote noteEntry) noexcept
{
    RegisterControlHostClass();
    Embedding embedding{control, noteEntry, E_FAIL};
    host = CreateWindowOfClass(HostClassName, parent, {.position = position}, &embedding);
    if (host && FAILED(embedding.result))
        DestroyWindow(std::exchange(host, nullptr));
    return embedding.result;
}

ComPtr<IUnknown> HostedControl(HWND host) noexcept
{
    return host ? reinterpret_cast<IUnknown*>(SendMessageW(host, GetControlMessage(), 0, 0)) : nullptr;
}

bool ForwardMessage(HWND window, MSG& message) noexcept
{
    return window && SendMessageW(window, WM_FORWARDMSG, 0, reinterpret_cast<LPARAM>(&message)) == 1;
}

SIZEL PixelsToHiMetric(SIZE pixels) noexcept
{
    const SIZE dots = ScreenResolution();
    return {MulDiv(pixels.cx, HiMetricPerInch, dots.cx), MulDiv(pixels.cy, HiMetricPerInch, dots.cy)};
}

SIZE HiMetricToPixels(SIZEL hiMetric) noexcept
{
    const SIZE dots = ScreenResolution();
    return {MulDiv(hiMetric.cx, dots.cx, HiMetricPerInch), MulDiv(hiMetric.cy, dots.cy, HiMetricPerInch)};
}
