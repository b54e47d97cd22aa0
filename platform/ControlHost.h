#pragma once

// Hosting of windowed ActiveX controls. A host is a child window that the control fills; destroying the window closes
// and releases the control. In a dialog template its text names the control by class id or ProgID, and it stays empty
// when that cannot be created:
//
//     CONTROL "{7D9184E9-46A7-4548-BDE9-DF07DB972638}", IDC_HEADER, "xtControlHost", WS_TABSTOP, 7, 7, 60, 25

#include "platform/Window.h"

// Offers the MSG in lParam to a window before the dialog manager sees it. The answer is 1 when the window took it.
inline constexpr UINT WM_FORWARDMSG = 0x037F;

// CDialog does this itself; only other ways of creating a dialog need to.
void RegisterControlHostClass() noexcept;

// Told of each entry of the control into its site, by the method's name: QueryInterface, AddRef and Release too.
using SiteEntryNote = void (*)(const char* method) noexcept;

// A host for a control that the caller has created and not yet initialised. The control is active on return. A
// container that stands in for another's, such as a frame application's, has its site tell `noteEntry` of each entry.
HRESULT CreateControlHost(HWND parent, const RECT& position, IUnknown* control, HWND& host,
                          SiteEntryNote noteEntry = nullptr) noexcept;

// Null when the window is no host, or an empty one.
ComPtr<IUnknown> HostedControl(HWND host) noexcept;

// Sends WM_FORWARDMSG. A host passes it on to its control's IOleInPlaceActiveObject::TranslateAccelerator.
bool ForwardMessage(HWND window, MSG& message) noexcept;

// OLE measures controls in hundredths of a millimetre.
SIZEL PixelsToHiMetric(SIZE pixels) noexcept;
SIZE HiMetricToPixels(SIZEL hiMetric) noexcept;
