/*
 * Builds one COM object that is communication client, parameter handler and parameter list at
 * once, and sets it on a fake core that stands in for the rest of the DTM. The fixture fills the
 * handler with bus settings and device parameters before a test body runs. Tests then call the
 * object, and look at the fake core for the resulting state and messages and at the handler for
 * values. The free functions write the XML that addresses and bus documents consist of.
 */
#pragma once

// The communication client and the DP-V1 protocol object on a real parameter handler, with parameters of every shape.

#include "communication/TransferMode.h"
#include "communication/xtFDT_DPV1ProtocolImpl.h"
#include "communication/xtFDT_GenericCommClientImpl.h"
#include "interfaces/FdtCategories.h"
#include "parameters/xtFDT_ParameterHandlerImpl.h"
#include "parameters/xtFDT_ParameterListImpl.h"
#include "platform/SafeArray.h"
#include "tests/support/FakeDtmCore.h"
#include "tests/support/Testing.h"

namespace client
{

inline constexpr ULONG Word = 1000;     // slot 3, index 117; up to 60000
inline constexpr ULONG Measured = 1001; // slot 0, index 4; read-only
inline constexpr ULONG High = 1002;     // slot 1, index 1: the high half of byte 0
inline constexpr ULONG Low = 1003;      // the low half
inline constexpr ULONG Tail = 1004;     // bytes 1 and 2
inline constexpr ULONG Foreign = 1005;  // of another protocol

// Joins the three implementations with the two interfaces they get no implementation for here. The
// interface list merges the lists of the bases, so a base added here needs its entry there too.
class TestDtm : public CxtFDT_GenericCommClientImpl,
                public CxtFDT_ParameterHandlerImpl,
                public CxtFDT_ParameterListImpl,
                public ToolkitDual<IxtFdtBaseDTM>,
                public ToolkitDual<IxtFdtDtmEvents>
{
public:
    using Interfaces = InterfaceList<CxtFDT_GenericCommClientImpl::Interfaces, CxtFDT_ParameterHandlerImpl::Interfaces,
                                     CxtFDT_ParameterListImpl::Interfaces, IxtFdtBaseDTM, IxtFdtDtmEvents>;

    using CxtFDT_GenericCommClientImpl::CancelTransfer;

    // The members declared below are already constructed when the constructor body runs, so the
    // protocol can be registered here.
    TestDtm() { AddProtocol(protocol); }

    STDMETHODIMP SetState(LONG state) override
    {
        // A state set through the interface ends up where tests read and force it, in core.state.
        core.state = DtmState{state};
        return S_OK;
    }
    STDMETHODIMP GetState(LONG*) override { return E_NOTIMPL; }
    STDMETHODIMP Notify(VARIANT, VARIANT) override { return E_NOTIMPL; }
    STDMETHODIMP GetLanguage(LONG*) override { return E_NOTIMPL; }
    STDMETHODIMP GetSystemTag(BSTR*) override { return E_NOTIMPL; }

    STDMETHODIMP OnEvent(VARIANT event, VARIANT argument) override
    {
        // The event number is taken from ulVal without a look at the variant's type. Other events
        // are accepted and dropped.
        if (DtmEvent{event.ulVal} == DtmEvent::Message)
            core.ReportMessage(TextOf(argument));
        return S_OK;
    }

    FakeDtmCore core;
    CxtFDT_DPV1ProtocolImpl protocol;

protected:
    DtmCore& Dtm() override { return core; }
};

inline std::wstring BusDocument(const std::wstring& body)
{
    // The body needs both namespaces: plain elements fall into the communication schema, while
    // those such as fdt:CommunicationData need the prefix declared.
    return L"<FDT xmlns='x-schema:FDTProfibusDPV1CommunicationSchema.xml' "
           L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>" +
           body + L"</FDT>";
}

inline Variant Address(TextView record, int bitOffset, int bitLength, TextView protocolId = ProfibusDpV1ProtocolId)
{
    // A length of 0 leaves the position element out, so the address names a whole record and the
    // size must come from the parameter's type.
    const Bstr position =
        bitLength ? FormatBSTR(L"<PduPosition bitOffset='%d' wBitLength='%d'/>", bitOffset, bitLength) : Bstr();
    return Variant(FormatBSTR(L"<AddressInformation><Protocol id='%s'><DpV1Address %s>%s</DpV1Address></Protocol>"
                              L"</AddressInformation>",
                              protocolId, record, position));
}

class ClientFixture : public ::testing::Test
{
protected:
    ClientFixture()
    {
        core.object = AsUnknown(dtm.get());
        Add(ParameterId::Api, {}, Variant(BYTE{0}));
        Add(ParameterId::StationAddress, {}, Variant(BYTE{5}));
        Add(ParameterId::BusConfiguration, {}, MakeByteArray({}), 0);
        Add(Word, Address(L"slot='3' index='117'", 0, 16), Variant(USHORT{7}), 60000);
        Add(Measured, Address(L"slotNumber='0' index='4'", 0, 0), Variant(USHORT{0}), 0, ParameterFlags::ReadOnly);
        Add(High, Address(L"slot='1' index='1'", 0, 4), Variant(BYTE{0xA}));
        Add(Low, Address(L"slot='1' index='1'", 4, 4), Variant(BYTE{0xB}));
        // 0x0102 is 258, above the default maximum of 126, hence the explicit 1000. With High and
        // Low before it the record reads AB 01 02.
        Add(Tail, Address(L"slot='1' index='1'", 8, 16), Variant(USHORT{0x0102}), 1000);
        Add(Foreign, Address(L"slot='2' index='2'", 0, 16, L"other"), Variant(USHORT{0}));
    }

    // A parameter with an address is the device's.
    void Add(ULONG id, const Variant& address, const Variant& value, int maximum = 126,
             ULONG flags = ParameterFlags::ReadWrite)
    {
        ParInfo parameter;
        parameter.origin = address.vt == VT_EMPTY ? ParameterOrigin::Dtm : ParameterOrigin::Device;
        parameter.id = id;
        parameter.address = address;
        parameter.name = FormatBSTR(L"P%u", id);
        // The type follows the C++ type of the value, so the literals passed in matter: BYTE{5}
        // and USHORT{5} make different parameters.
        parameter.varType = value.vt;
        parameter.minimum = Variant(0);
        parameter.maximum = Variant(maximum);
        // The device value is not set, so a test can tell by it whether a transfer has delivered
        // anything.
        parameter.defaultValue = parameter.value = value;
        parameter.flags = flags;
        dtm->AddParameter(parameter);
    }

    Variant MakeListOf(std::initializer_list<ULONG> ids)
    {
        // Lists are named "1", "2" and so on, so several can exist in one test.
        const Variant name(std::to_wstring(++m_listCount));
        VARIANT_BOOL done = VARIANT_FALSE;
        dtm->AddListChecked(name, Variant());
        dtm->AddListItems(name, MakeList(std::vector<Variant>(ids.begin(), ids.end())), &done);
        return name;
    }

    // The parameter must exist, as the pointer is used unchecked.
    std::wstring Value(ULONG id) const { return Describe(dtm->FindParameter(id)->value); }
    std::wstring DeviceValue(ULONG id) const { return Describe(dtm->FindParameter(id)->deviceValue); }

    // Must stay above core, which is a reference into this object and is initialised after it.
    ComPtr<TestDtm> dtm = MakeObject<TestDtm>();
    FakeDtmCore& core = dtm->core;

private:
    int m_listCount = 0;
};

} // namespace client
