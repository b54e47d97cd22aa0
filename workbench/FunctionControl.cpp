/*
 * Hosts one ActiveX control of a DTM from its creation to its release. Open asks the DTM for the
 * control's class, creates it in a host window and initialises it under a fresh invoke id. Close
 * asks it to go and waits until the frame is told of that id; both end in Discard when the control
 * has to go.
 */
#include "workbench/FunctionControl.h"

#include "foundation/GuidText.h"
#include "platform/Scope.h"
#include "workbench/ControlSite.h"
#include "workbench/FrameDocuments.h"

#include <algorithm>

namespace workbench
{

FunctionControl::~FunctionControl()
{
    // Close may be refused or throw, and an exception that left a destructor would end the
    // program. Discard then runs in either case.
    try
    {
        Close();
    }
    CATCH_IGNORE()
    Discard();
}

HRESULT FunctionControl::Open(LONG functionId, HWND parent, const RECT& position)
{
    // Before the guard, so that a second Open does not discard the open control.
    RETURN_HR_IF(E_UNEXPECTED, m_control);
    ScopeExit discard([this] { Discard(); });
    const Bstr call = FunctionCallDocument(functionId);
    RETURN_IF_FAILED(CreateControl(call));
    RETURN_IF_FAILED(CreateFrameControlHost(parent, position, m_control.get(), m_host));
    RETURN_IF_FAILED(CreateGuidString(m_invokeId));

    // Online, Init reads the device for seconds. Meanwhile the control is half built, and it resizes its host.
    ShowWindow(m_host, SW_HIDE);
    RETURN_IF_FAILED(Ask(m_control.get(), &IDtmActiveXControl::Init, m_invokeId.get(), call.get(), m_device.Dtm()));
    // Init may have resized the host, so it is given its position again.
    PlaceWindowIf(true, m_host, position);
    // Until here, every failed step takes the control and its window down again.
    discard.Dismiss();
    return S_OK;
}

HRESULT FunctionControl::CreateControl(const Bstr& functionCall)
{
    const auto information = m_device.As<IDtmActiveXInformation>();
    RETURN_HR_IF(E_NOINTERFACE, !information);
    Bstr text;
    RETURN_IF_FAILED(information->GetActiveXGuid(functionCall.get(), text.put()));
    RETURN_HR_IF(E_FAIL, text.empty());
    CLSID clsid;
    RETURN_IF_FAILED(StringToGuid(text, clsid));
    return CreateInstance(clsid, m_control);
}

HRESULT FunctionControl::Close()
{
    RETURN_HR_IF(S_OK, !m_control);
    RETURN_IF_FAILED(Ask(m_control.get(), &IDtmActiveXControl::PrepareToRelease));

    FrameContainer& frame = m_device.Frame();
    // Searches the whole log, so a callback that came during PrepareToRelease counts too. After a
    // timeout the control is discarded all the same.
    const bool closed = frame.WaitUntil([&] {
        return std::ranges::any_of(frame.calls, [this](const FrameCall& call) {
            return call.method == L"OnApplicationClosed" && m_invokeId == call.arguments.front();
        });
    });
    Discard();
    return closed ? S_OK : HRESULT_FROM_WIN32(ERROR_TIMEOUT);
}

void FunctionControl::Discard() noexcept
{
    // The member is null before DestroyWindow sends its messages, so a nested call would not
    // destroy the window twice.
    if (m_host)
        DestroyWindow(std::exchange(m_host, nullptr));
    m_control.reset();
    m_invokeId.reset();
}

} // namespace workbench
