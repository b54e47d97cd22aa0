#pragma once

#include "parameters/ParameterFlags.h"
#include "platform/Dispatch.h"
#include "platform/Variant.h"

// The DTM's parameters as a dialog needs them. It is empty while the dialog is not bound, and every call then fails.
// A call into the DTM can unbind the dialog, so call through a copy.
class DtmParameters
{
public:
    DtmParameters() noexcept = default;
    explicit DtmParameters(IUnknown* dtm) noexcept : m_handler(QueryAs<IxtFdtParameterHandler4>(dtm)) {}

    explicit operator bool() const noexcept { return static_cast<bool>(m_handler); }
    const ComPtr<IxtFdtParameterHandler4>& Handler() const noexcept { return m_handler; }
    bool HasParameterInfo() const noexcept { return static_cast<bool>(m_handler.As<IxtFdtParameterInfo>()); }

    bool Exists(ULONG id) const;
    HRESULT GetAttribute(ULONG id, ULONG attribute, Variant& value) const;
    HRESULT GetOrigin(ULONG id, ParameterOrigin& origin) const;
    HRESULT GetValueKind(ULONG id, ParameterValueKind& kind) const;
    HRESULT GetFlags(ULONG id, ULONG& flags) const;
    HRESULT GetParameterDataType(ULONG id, VARTYPE& type) const;
    HRESULT GetParameterDetails(ULONG id, Variant& minimum, Variant& maximum) const;

    HRESULT GetDataSetValue(ULONG id, Variant& value) const;
    HRESULT SetDataSetValue(ULONG id, const VARIANT& value) const;

    // The value last read from the device; empty when there is none.
    HRESULT GetDeviceValue(ULONG id, Variant& value) const;

    // Reads the parameter from the device and waits for it.
    HRESULT CheckOnlineParameter(ULONG id) const;

    // A value as a text: its label, when the parameter is an enumeration that has one for it.
    HRESULT GetValueText(ULONG id, const VARIANT& value, Bstr& text) const;

    // The access flags that the parameter would have with this value. Invalid when it cannot be checked.
    ULONG Validate(ULONG id, const VARIANT& value) const;

    // Both answer S_FALSE when the value was not taken.
    HRESULT WriteToDataSet(ULONG id, const VARIANT& value) const;
    HRESULT WriteToDevice(ULONG id, const VARIANT& value) const;

private:
    ComPtr<IxtFdtParameterHandler4> m_handler;
};
