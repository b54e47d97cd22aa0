#pragma once

#include "platform/ControlHost.h"

namespace workbench
{

// A host for a control of the system, made as the frame application makes one. Its site stands in for the frame's:
// it notes its entries from work's own code that are not marked as outside code, as
// "workbench::ControlSite::GetWindow".
HRESULT CreateFrameControlHost(HWND parent, const RECT& position, IUnknown* control, HWND& host) noexcept;

} // namespace workbench
