#pragma once

#include "workbench/Device.h"

namespace workbench
{

// The control of one of the DTM's functions, hosted as a frame application does it. It must not outlive its device.
class FunctionControl
{
public:
    explicit FunctionControl(Device& device) noexcept : m_device(device) {}
    FunctionControl(const FunctionControl&) = delete;
    FunctionControl& operator=(const FunctionControl&) = delete;

    // Closes the control whether or not it agrees.
    ~FunctionControl();

    HRESULT Open(LONG functionId, HWND parent, const RECT& position);

    // The control may ask the user first. When it refuses, the answer is E_FAIL and it stays open.
    HRESULT Close();

    // Null, or empty, while no control is open.
    HWND Host() const noexcept { return m_host; }
    ComPtr<IUnknown> Control() const noexcept { return m_control; }
    TextView InvokeId() const noexcept { return m_invokeId; }

    // The control's own window, inside the host.
    HWND Window() const noexcept { return GetWindow(m_host, GW_CHILD); }

private:
    HRESULT CreateControl(const Bstr& functionCall);
    void Discard() noexcept;

    Device& m_device;
    ComPtr<IDtmActiveXControl> m_control;
    HWND m_host = nullptr;
    Bstr m_invokeId;
};

} // namespace workbench
