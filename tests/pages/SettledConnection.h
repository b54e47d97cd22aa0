#pragma once

#include "interfaces/ActiveXMessages.h"
#include "interfaces/DtmEvents.h"
#include "tests/support/ScriptedControl.h"
#include "workbench/Device.h"

#include <algorithm>

// Connects, and waits until the DTM has told its controls so. That news comes from a worker a moment later, and would
// make a page that was opened meanwhile read all its rows again.
inline HRESULT ConnectAndSettle(workbench::Device& device)
{
    const Bstr key(L"listener");
    const auto listener = MakeObject<scripted::Control>(L"");
    const auto controls = device.As<IxtFdtActiveXManagement>();
    RETURN_IF_FAILED(controls->RegisterControl(key.get(), AsUnknown(listener.get()), ControlIsPage));
    RETURN_IF_FAILED(device.Connect());

    const std::wstring news = std::to_wstring(AXMSG_DTM_EVENT) + L' ' + Describe(Variant(DtmEvent::Connected));
    const bool told = PumpUntil([&] { return std::ranges::count(listener->received, news) != 0; });
    RETURN_IF_FAILED(controls->UnregisterControl(key.get()));
    return told ? S_OK : E_FAIL;
}
