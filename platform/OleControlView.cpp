// What a container shows of a control that has no window: an empty box.

#include "platform/OleControl.h"

#include "platform/ControlHost.h"
#include "platform/Handles.h"

STDMETHODIMP COleControl::Draw(DWORD aspect, LONG, void*, DVTARGETDEVICE*, HDC, HDC dc, const RECTL* bounds,
                               const RECTL*, BOOL(STDMETHODCALLTYPE*)(ULONG_PTR), ULONG_PTR)
{
    RETURN_HR_IF(DV_E_DVASPECT, aspect != DVASPECT_CONTENT);
    RETURN_HR_IF(E_INVALIDARG, !bounds);
    const HGDIOBJ previous = SelectObject(dc, GetSysColorBrush(COLOR_BTNFACE));
    Rectangle(dc, bounds->left, bounds->top, bounds->right, bounds->bottom);
    SelectObject(dc, previous);
    return S_OK;
}

STDMETHODIMP COleControl::SetAdvise(DWORD aspects, DWORD flags, IAdviseSink* sink)
{
    m_viewAspects = aspects;
    m_viewFlags = flags;
    m_viewSink = OutsidePtr<IAdviseSink>(sink);
    return S_OK;
}

STDMETHODIMP COleControl::GetAdvise(DWORD* aspects, DWORD* flags, IAdviseSink** sink)
{
    if (aspects)
        *aspects = m_viewAspects;
    if (flags)
        *flags = m_viewFlags;
    if (sink)
        *sink = OutsideReference(m_viewSink);
    return S_OK;
}

STDMETHODIMP COleControl::GetExtent(DWORD aspect, LONG, DVTARGETDEVICE*, SIZEL* size)
{
    return GetExtent(aspect, size);
}

STDMETHODIMP COleControl::GetNaturalExtent(DWORD, LONG, DVTARGETDEVICE*, HDC, DVEXTENTINFO*, SIZEL*)
{
    return E_NOTIMPL;
}

STDMETHODIMP COleControl::GetViewStatus(DWORD* status)
{
    RETURN_HR_IF(E_POINTER, !status);
    *status = VIEWSTATUS_OPAQUE | VIEWSTATUS_SOLIDBKGND;
    return S_OK;
}

STDMETHODIMP COleControl::QueryHitPoint(DWORD aspect, const RECT* bounds, POINT point, LONG closeHint, DWORD* hit)
{
    const RECT pixel = RectAt(point.x, point.y, 1, 1);
    return QueryHitRect(aspect, bounds, &pixel, closeHint, hit);
}

STDMETHODIMP COleControl::QueryHitRect(DWORD aspect, const RECT* bounds, const RECT* rect, LONG, DWORD* hit)
{
    RETURN_HR_IF(E_POINTER, !bounds || !rect || !hit);
    RETURN_HR_IF(E_FAIL, aspect != DVASPECT_CONTENT);
    RECT common;
    *hit = IntersectRect(&common, bounds, rect) ? HITRESULT_HIT : HITRESULT_OUTSIDE;
    return S_OK;
}

STDMETHODIMP COleControl::QueryGetData(FORMATETC* format)
{
    RETURN_HR_IF(E_POINTER, !format);
    return format->cfFormat == CF_METAFILEPICT && (format->tymed & TYMED_MFPICT) ? S_OK : DV_E_FORMATETC;
}

STDMETHODIMP COleControl::GetData(FORMATETC* format, STGMEDIUM* medium)
{
    RETURN_HR_IF(E_POINTER, !medium);
    *medium = {};
    RETURN_IF_FAILED(QueryGetData(format));
    SIZEL extent;
    RETURN_IF_FAILED(GetExtent(DVASPECT_CONTENT, &extent));
    const auto [width, height] = HiMetricToPixels(extent);

    const HDC recorder = CreateMetaFileW(nullptr);
    const RECTL bounds{0, 0, width, height};
    SetWindowExtEx(recorder, width, height, nullptr);
    Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, recorder, &bounds, &bounds, nullptr, 0);
    Unique<HMETAFILE, DeleteMetaFile> metafile(CloseMetaFile(recorder));

    Unique<HGLOBAL, GlobalFree> picture(GlobalAlloc(GMEM_MOVEABLE, sizeof(METAFILEPICT)));
    RETURN_HR_IF(E_OUTOFMEMORY, !metafile || !picture);
    *static_cast<METAFILEPICT*>(GlobalLock(picture.get())) = {MM_ANISOTROPIC, extent.cx, extent.cy, metafile.detach()};
    GlobalUnlock(picture.get());
    medium->tymed = TYMED_MFPICT;
    medium->hMetaFilePict = picture.detach();
    return S_OK;
}
