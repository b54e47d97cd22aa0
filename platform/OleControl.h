#pragma once

// A windowed OLE control whose window is a dialog. It has no properties, so it persists nothing.
//
//     class CExample : public ToolkitDual<IExample>, public COleControl
//     {
//     public:
//         using Interfaces = InterfaceList<IExample, Via<IDispatch, IExample>, COleControl::Interfaces>;
//         CExample() : COleControl(CLSID_Example, LIBID_Example, IDD_EXAMPLE) {}
//
//     private:
//         MessageResult ProcessWindowMessage(const WindowMessage& message) override; // ends in the base's
//     };

#include "platform/Answer.h"
#include "platform/ComObject.h"
#include "platform/Dialog.h"
#include "platform/OutsidePtr.h"

#include <vector>

class COleControl : public CDialog,
                    public IOleObject,
                    public IOleInPlaceObjectWindowless,
                    public IOleInPlaceActiveObject,
                    public IOleControl,
                    public IQuickActivate,
                    public IViewObjectEx,
                    public IDataObject,
                    public IPersistStreamInit,
                    public IPersistStorage,
                    public ISpecifyPropertyPages,
                    public IProvideClassInfo2
{
public:
    using Interfaces =
        InterfaceList<IOleObject, IViewObjectEx, IViewObject2, IViewObject, IOleInPlaceObjectWindowless,
                      IOleInPlaceObject, Via<IOleWindow, IOleInPlaceObject>, IOleInPlaceActiveObject, IOleControl,
                      IPersistStreamInit, Via<IPersist, IPersistStreamInit>, ISpecifyPropertyPages, IQuickActivate,
                      IPersistStorage, IDataObject, IProvideClassInfo, IProvideClassInfo2>;

    // A derived class that has its own ends it with this one.
    void FinalRelease() { Destroy(); }

    // IOleObject
    STDMETHODIMP SetClientSite(IOleClientSite* site) override;
    STDMETHODIMP GetClientSite(IOleClientSite** site) override;
    STDMETHODIMP SetHostNames(LPCOLESTR, LPCOLESTR) override { return S_OK; }
    STDMETHODIMP Close(DWORD saveOption) override;
    STDMETHODIMP SetMoniker(DWORD, IMoniker*) override { return E_NOTIMPL; }
    STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker** moniker) override { return NoObject(moniker, E_NOTIMPL); }
    STDMETHODIMP InitFromData(IDataObject*, BOOL, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP GetClipboardData(DWORD, IDataObject** data) override { return NoObject(data, E_NOTIMPL); }
    STDMETHODIMP DoVerb(LONG verb, MSG*, IOleClientSite*, LONG, HWND, const RECT*) override;
    STDMETHODIMP EnumVerbs(IEnumOLEVERB** verbs) override { return NoObject(verbs, OLEOBJ_E_NOVERBS); }
    STDMETHODIMP Update() override { return S_OK; }
    STDMETHODIMP IsUpToDate() override { return S_OK; }
    STDMETHODIMP GetUserClassID(CLSID* clsid) override { return GetClassID(clsid); }
    STDMETHODIMP GetUserType(DWORD form, LPOLESTR* name) override;
    STDMETHODIMP SetExtent(DWORD aspect, SIZEL* size) override;
    STDMETHODIMP GetExtent(DWORD aspect, SIZEL* size) override;
    STDMETHODIMP Advise(IAdviseSink* sink, DWORD* cookie) override;
    STDMETHODIMP Unadvise(DWORD cookie) override;
    STDMETHODIMP EnumAdvise(IEnumSTATDATA** connections) override;
    STDMETHODIMP GetMiscStatus(DWORD aspect, DWORD* status) override;
    STDMETHODIMP SetColorScheme(LOGPALETTE*) override { return E_NOTIMPL; }

    // IOleInPlaceObjectWindowless
    STDMETHODIMP GetWindow(HWND* window) override;
    STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP InPlaceDeactivate() override;
    STDMETHODIMP UIDeactivate() override;
    STDMETHODIMP SetObjectRects(const RECT* position, const RECT* clip) override;
    STDMETHODIMP ReactivateAndUndo() override { return INPLACE_E_NOTUNDOABLE; }
    STDMETHODIMP OnWindowMessage(UINT, WPARAM, LPARAM, LRESULT*) override { return S_FALSE; }
    STDMETHODIMP GetDropTarget(IDropTarget** target) override { return NoObject(target, E_NOTIMPL); }

    // IOleInPlaceActiveObject
    STDMETHODIMP TranslateAccelerator(MSG* message) override;
    STDMETHODIMP OnFrameWindowActivate(BOOL) override { return S_OK; }
    STDMETHODIMP OnDocWindowActivate(BOOL activate) override { return activate ? S_OK : UIDeactivate(); }
    STDMETHODIMP ResizeBorder(const RECT*, IOleInPlaceUIWindow*, BOOL) override { return S_OK; }
    STDMETHODIMP EnableModeless(BOOL) override { return S_OK; }

    // IOleControl
    STDMETHODIMP GetControlInfo(CONTROLINFO*) override { return E_NOTIMPL; }
    STDMETHODIMP OnMnemonic(MSG*) override { return E_NOTIMPL; }
    STDMETHODIMP OnAmbientPropertyChange(DISPID) override { return S_OK; }
    STDMETHODIMP FreezeEvents(BOOL) override { return S_OK; }

    // IQuickActivate
    STDMETHODIMP QuickActivate(QACONTAINER* container, QACONTROL* control) override;
    STDMETHODIMP SetContentExtent(SIZEL* size) override { return SetExtent(DVASPECT_CONTENT, size); }
    STDMETHODIMP GetContentExtent(SIZEL* size) override { return GetExtent(DVASPECT_CONTENT, size); }

    // IViewObjectEx
    STDMETHODIMP Draw(DWORD aspect, LONG, void*, DVTARGETDEVICE*, HDC, HDC dc, const RECTL* bounds, const RECTL*,
                      BOOL(STDMETHODCALLTYPE*)(ULONG_PTR), ULONG_PTR) override;
    STDMETHODIMP GetColorSet(DWORD, LONG, void*, DVTARGETDEVICE*, HDC, LOGPALETTE**) override { return E_NOTIMPL; }
    STDMETHODIMP Freeze(DWORD, LONG, void*, DWORD*) override { return E_NOTIMPL; }
    STDMETHODIMP Unfreeze(DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP SetAdvise(DWORD aspects, DWORD flags, IAdviseSink* sink) override;
    STDMETHODIMP GetAdvise(DWORD* aspects, DWORD* flags, IAdviseSink** sink) override;
    STDMETHODIMP GetExtent(DWORD aspect, LONG, DVTARGETDEVICE*, SIZEL* size) override;
    STDMETHODIMP GetRect(DWORD, RECTL*) override { return E_NOTIMPL; }
    STDMETHODIMP GetViewStatus(DWORD* status) override;
    STDMETHODIMP QueryHitPoint(DWORD aspect, const RECT* bounds, POINT point, LONG, DWORD* hit) override;
    STDMETHODIMP QueryHitRect(DWORD aspect, const RECT* bounds, const RECT* rect, LONG, DWORD* hit) override;
    STDMETHODIMP GetNaturalExtent(DWORD, LONG, DVTARGETDEVICE*, HDC, DVEXTENTINFO*, SIZEL*) override;

    // IDataObject: what Draw shows, as a metafile picture
    STDMETHODIMP GetData(FORMATETC* format, STGMEDIUM* medium) override;
    STDMETHODIMP GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    STDMETHODIMP QueryGetData(FORMATETC* format) override;
    STDMETHODIMP GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
    STDMETHODIMP SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP EnumFormatEtc(DWORD, IEnumFORMATETC** formats) override { return NoObject(formats, E_NOTIMPL); }
    STDMETHODIMP DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return OLE_E_ADVISENOTSUPPORTED; }
    STDMETHODIMP DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    STDMETHODIMP EnumDAdvise(IEnumSTATDATA** list) override { return NoObject(list, OLE_E_ADVISENOTSUPPORTED); }

    // IPersistStreamInit and IPersistStorage
    STDMETHODIMP GetClassID(CLSID* clsid) override;
    STDMETHODIMP IsDirty() override { return S_FALSE; }
    STDMETHODIMP InitNew() override { return S_OK; }
    STDMETHODIMP Load(IStream*) override { return S_OK; }
    STDMETHODIMP Save(IStream*, BOOL) override { return S_OK; }
    STDMETHODIMP GetSizeMax(ULARGE_INTEGER* size) override;
    STDMETHODIMP InitNew(IStorage*) override { return S_OK; }
    STDMETHODIMP Load(IStorage*) override { return S_OK; }
    STDMETHODIMP Save(IStorage*, BOOL) override { return S_OK; }
    STDMETHODIMP SaveCompleted(IStorage*) override { return S_OK; }
    STDMETHODIMP HandsOffStorage() override { return S_OK; }

    // ISpecifyPropertyPages
    STDMETHODIMP GetPages(CAUUID* pages) override;

    // IProvideClassInfo2
    STDMETHODIMP GetClassInfo(ITypeInfo** info) override;
    STDMETHODIMP GetGUID(DWORD kind, GUID* guid) override;

protected:
    COleControl(REFCLSID clsid, REFGUID library, UINT dialogId) noexcept;

    // Where the window is, or before there is one, where the container would put it. No parent without a container
    // that has a window.
    struct Placement
    {
        HWND parent = nullptr;
        RECT position{};
    };

    // Creates the window on in-place activation.
    virtual HRESULT CreateControlWindow(HWND parent, const RECT& position);
    virtual std::vector<CLSID> PropertyPages() const { return {}; }
    virtual void OnMouseActivate();

    MessageResult ProcessWindowMessage(const WindowMessage& message) override;
    IUnknown* WindowOwner() noexcept override { return static_cast<IOleObject*>(this); }
    Placement WindowPlacement() const;

private:
    // Where the container wants an active control.
    struct WindowContext
    {
        OutsidePtr<IOleInPlaceFrame> frame;
        OutsidePtr<IOleInPlaceUIWindow> document;
        RECT position{};
        RECT clip{};
    };

    static WindowContext ContextOf(const OutsidePtr<IOleInPlaceSite>& site);
    static void AnnounceActiveObject(const OutsidePtr<IOleInPlaceSite>& site, IOleInPlaceActiveObject* object);
    HRESULT InPlaceActivate();
    HRESULT UIActivate();
    bool IsInDesignMode() const;

    CLSID m_clsid;
    GUID m_library;
    UINT m_dialogId;
    std::optional<SIZEL> m_extent;
    OutsidePtr<IOleClientSite> m_clientSite;
    OutsidePtr<IOleInPlaceSite> m_inPlaceSite; // while in-place active
    bool m_uiActive = false;
    OutsidePtr<IOleAdviseHolder> m_adviseHolder; // OLE's, but every call and its last release reach the sinks
    OutsidePtr<IAdviseSink> m_viewSink;
    DWORD m_viewAspects = 0;
    DWORD m_viewFlags = 0;
};
