#pragma once

#include "parameters/ParameterFlags.h"
#include "platform/Variant.h"

struct IxtFdtParameterHandler4;

using ParameterCallback = HRESULT (*)(IxtFdtParameterHandler4* dtm, ULONG id);

// Everything the DTM knows of one parameter. Copies are deep.
// An attribute write stores a VARIANT of any type, so look at `vt` or convert before reading one.
struct ParInfo
{
    ParameterOrigin origin = ParameterOrigin::Dtm;
    ULONG id = ParameterId::None;
    Bstr stringId{};   // identifies the parameter in documents; never translated
    Variant address{}; // the AddressInformation text of a device parameter
    Bstr name{};
    ULONG nameStringId = 0; // in the module's string table
    Bstr description{};
    VARTYPE varType = VT_EMPTY;
    ParameterValueKind valueKind = ParameterValueKind::Plain;
    Variant minimum{};
    Variant maximum{}; // of a text: its length
    Variant defaultValue{};
    Variant value{};       // in the data set
    Variant deviceValue{}; // last read from or written to the device
    Variant enumeration{};
    LONG persistent = TRUE;
    ULONG flags = ParameterFlags::ReadWrite;
    LONG auxInt1 = 1;
    LONG auxInt2 = 0;
    Bstr auxText{};
    ULONG exposure = 0;
    Variant unit{};       // a text or a number
    Variant directives{}; // such as "relation(7,1006) update(1001)"
    ParameterCallback beforeChange = nullptr;
    ParameterCallback beforeRead = nullptr;
    ParameterCallback beforeWrite = nullptr;
    ParameterCallback afterChange = nullptr;
    ParameterCallback afterRead = nullptr;
    ParameterCallback afterWrite = nullptr;
    LONG auxInt3 = 0;
    Variant typeInformation{};   // XML
    Variant privateProperties{}; // XML

    bool IsDeviceParameter() const noexcept { return origin == ParameterOrigin::Device; }

    // Whether all of these ParameterFlags are set.
    bool HasFlags(ULONG wanted) const noexcept { return (flags & wanted) == wanted; }

    ParameterCallback Callback(TransferHookType type) const noexcept;

    // Takes the members that a mask of ParInfoAttribute bits selects, unconverted.
    void CopyAttributes(ULONG mask, const ParInfo& source);

    // One member in the form that IxtFdtParameterInfo exchanges. E_FAIL unless `attribute` is the bit of a member; the
    // VARTYPE cannot be set. E_INVALIDARG when a text member is given no text, or a number member no integer.
    HRESULT GetAttribute(ULONG attribute, Variant& result) const;
    HRESULT SetAttribute(ULONG attribute, const VARIANT& source);
};

// Completes a definition. The device value starts as the default. Values and limits are converted to `varType`: a value
// that does not convert is emptied, a limit kept. `nameStringId` replaces the name, and the name stands in for a
// missing string id.
ParInfo MakeParInfo(ParInfo definition);
