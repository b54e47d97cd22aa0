// Addresses, and what the DTM's documents say about the bus.

#include "communication/xtFDT_DPV1ProtocolImpl.h"

#include "interfaces/FdtCategories.h"
#include "parameters/ParameterFlags.h"

namespace
{

constexpr wchar_t DefaultBusConfiguration[] = L"00230000000000000000000000000000000C0000000000000000000000030000020002";

// Accepts the slot under either of two attribute names. "slotNumber" is tried only when "slot"
// cannot be read as a byte, and if both fail, the error of the second is returned.
HRESULT ReadSlotAndIndex(IXMLDOMNode* dpV1Address, BYTE& slot, BYTE& index)
{
    if (FAILED(ReadXPathByte(dpV1Address, L"@slot", slot)))
        RETURN_IF_FAILED(ReadXPathByte(dpV1Address, L"@slotNumber", slot));
    return ReadXPathByte(dpV1Address, L"@index", index);
}

} // namespace

CxtFDT_DPV1ProtocolImpl::CxtFDT_DPV1ProtocolImpl() : CxtFDT_ProfibusBaseProtocolImpl(ProfibusDpV1ProtocolId) {}

// Expects DpV1Address as a direct child of the protocol node. A missing element gives E_FAIL, a
// null node E_INVALIDARG.
HRESULT CxtFDT_DPV1ProtocolImpl::ReadDpV1Address(IXMLDOMNode* protocol, BYTE& slot, BYTE& index)
{
    RETURN_HR_IF(E_INVALIDARG, !protocol);
    const XmlNode address = SelectNode(protocol, L"DpV1Address");
    return address ? ReadSlotAndIndex(address.get(), slot, index) : E_FAIL;
}

// Packs the address into one VT_UI4 with the slot in the high word and the index in the low word:
// slot 2, index 5 becomes 0x00020005. FindDpV1Address takes it apart again, so both must keep the
// same word order. Every failure to read the address is returned as E_FAIL.
HRESULT CxtFDT_DPV1ProtocolImpl::GetParameterAddress(IXMLDOMNode* protocol, Variant& combined) const
{
    RETURN_HR_IF(E_INVALIDARG, !protocol);
    BYTE slot = 0;
    BYTE index = 0;
    RETURN_HR_IF(E_FAIL, FAILED(ReadDpV1Address(protocol, slot, index)));
    combined = Variant(static_cast<ULONG>(MAKELONG(index, slot)));
    return S_OK;
}

HRESULT CxtFDT_DPV1ProtocolImpl::FindDpV1Address(ULONG id, BYTE& slot, BYTE& index) const
{
    RETURN_HR_IF(E_POINTER, !Handler());
    // Uses the packed address held by the parameter's group when there is one, which avoids going
    // through the XML. The VT_UI4 test matters because ulVal is meaningful only for that type;
    // without a packed address the protocol's XML node is read below.
    if (const STransactionGroup* group = FindGroup(id); group && group->combinedAddress.vt == VT_UI4)
    {
        slot = static_cast<BYTE>(HIWORD(group->combinedAddress.ulVal));
        index = static_cast<BYTE>(LOWORD(group->combinedAddress.ulVal));
        return S_OK;
    }
    XmlDocument address;
    XmlNode protocol;
    RETURN_IF_FAILED(SelectProtocolAddress(id, address, protocol));
    return ReadDpV1Address(protocol.get(), slot, index);
}

HRESULT CxtFDT_DPV1ProtocolImpl::GetPduPosition(IXMLDOMNode* protocol, ULONG& bitOffset, ULONG& bitLength) const
{
    RETURN_IF_FAILED(ReadXPathULONG(protocol, L".//PduPosition/@bitOffset", bitOffset));
    return ReadXPathULONG(protocol, L".//PduPosition/@wBitLength", bitLength);
}

// Converts an offset counted from the most significant bit into one counted from the least. Offset
// 3, length 2 lies in the first byte, so the result is 8 - 3 - 2 = 3. A value of whole bytes keeps
// its offset: offset 8, length 16 stays 8.
HRESULT CxtFDT_DPV1ProtocolImpl::ComputeBitPosition(ULONG bitOffset, ULONG bitLength, LONG& position) noexcept
{
    const bool fillsItsBytes = bitLength % CHAR_BIT == 0;
    const ULONG endOfBytes = (BytesForBits(bitLength) + bitOffset / CHAR_BIT) * CHAR_BIT;
    // The subtraction may wrap below zero. Offset 6, length 4 gives 8 - 6 - 4, which the cast to
    // LONG turns into -2; the remainder by 8 is still right (6), so the border check below returns
    // E_FAIL.
    const ULONG bit = fillsItsBytes ? bitOffset : endOfBytes - bitOffset % CHAR_BIT - bitLength;
    position = static_cast<LONG>(bit);
    const ULONG bitInByte = bit % CHAR_BIT;
    return bitInByte != 0 && CHAR_BIT - bitInByte < bitLength ? E_FAIL : S_OK;
}

// Drops the result code on purpose of the signature: the position is set even when
// ComputeBitPosition returns E_FAIL. DecodeValue calls ComputeBitPosition itself for the border
// check.
LONG CxtFDT_DPV1ProtocolImpl::LocateValue(ULONG bitOffset, ULONG bitLength) const
{
    LONG position = 0;
    ComputeBitPosition(bitOffset, bitLength, position);
    return position;
}

// Converts nothing: a current value of any type but VT_UI1 gives E_FAIL, and the output is then
// left as it was.
HRESULT CxtFDT_DPV1ProtocolImpl::GetByteParameter(ULONG id, BYTE& value) const
{
    RETURN_HR_IF(E_POINTER, !Handler());
    Variant current;
    RETURN_IF_FAILED(GetParameterCurrentValue(id, current));
    RETURN_HR_IF(E_FAIL, current.vt != VT_UI1);
    value = current.bVal;
    return S_OK;
}

HRESULT CxtFDT_DPV1ProtocolImpl::GetSemanticInformation(IXMLDOMNode* addressInformation, ULONG, Bstr& fragment) const
{
    RETURN_HR_IF(E_INVALIDARG, !addressInformation);
    const XmlNode address = SelectNode(
        addressInformation, FormatBSTR(L"AddressInformation/Protocol[@id=\"%s\"]/DpV1Address", ProtocolId()));
    // A parameter without a DP-V1 address is no error. S_FALSE tells the caller that no fragment
    // was written.
    RETURN_HR_IF(S_FALSE, !address);

    BYTE api = 0;
    BYTE slot = 0;
    BYTE index = 0;
    RETURN_IF_FAILED(GetByteParameter(ParameterId::Api, api));
    RETURN_IF_FAILED(ReadSlotAndIndex(address.get(), slot, index));
    fragment = FormatBSTR(L"<fdt:SemanticInformation applicationDomain=\"FDT_PROFIBUS_DPV1\" "
                          L"semanticId=\"API%d.SLOT%d.INDEX%d\" /> \n",
                          api, slot, index);
    return S_OK;
}

HRESULT CxtFDT_DPV1ProtocolImpl::GetBusInformationFragment(Bstr& fragment) const
{
    BYTE busAddress = 0;
    Variant configuration;
    Bstr hex;
    RETURN_IF_FAILED(GetByteParameter(ParameterId::StationAddress, busAddress));
    RETURN_IF_FAILED(GetParameterCurrentValue(ParameterId::BusConfiguration, configuration));
    ByteArrayToHexString(configuration, hex, true);
    // The default configuration stands in when the conversion yields no text, so the attribute is
    // not left empty.
    fragment = FormatBSTR(L"<MasterSlaveBus fdt:readAccess=\"1\" fdt:writeAccess=\"1\" busAddress=\"%u\" "
                          L"busMasterConfigurationPart=\"%s\" />",
                          busAddress, hex.empty() ? DefaultBusConfiguration : hex.c_str());
    return S_OK;
}

// Takes the station address and the bus configuration from the document into the parameter model.
// Both values must be present and readable, or the call fails before either parameter is changed.
HRESULT CxtFDT_DPV1ProtocolImpl::SetBusInformation(IUnknown* document)
{
    RETURN_HR_IF(E_POINTER, !Handler());
    RETURN_HR_IF(E_INVALIDARG, !document);
    const auto device = QueryAs<IXMLDOMDocument2>(document);
    RETURN_HR_IF(E_NOINTERFACE, !device);
    const std::wstring bus = L"FDT/DtmDevice/BusInformation/MasterSlaveBus/";

    BYTE busAddress = 0;
    ULONG flags = 0;
    RETURN_IF_FAILED(ReadXPathByte(device.get(), bus + L"@busAddress", busAddress));
    RETURN_IF_FAILED(GetParameterFlags(ParameterId::StationAddress, flags));
    // The flags of the station address decide for the whole document: if it is not writable, the
    // configuration is not taken over either.
    RETURN_HR_IF(E_ACCESSDENIED, !(flags & ParameterFlags::Writable));

    Bstr hex;
    Variant configuration;
    RETURN_IF_FAILED(ReadXPathBSTR(device.get(), bus + L"@busMasterConfigurationPart", hex));
    RETURN_IF_FAILED(HexStringToByteArray(hex, configuration, true));

    // Only now, so that a bad document changes nothing.
    RETURN_IF_FAILED(Handler()->ChangeParameterValue(Variant(ParameterId::StationAddress), Variant(busAddress)));
    RETURN_IF_FAILED(Handler()->ChangeParameterValue(Variant(ParameterId::BusConfiguration), configuration));
    return S_OK;
}
