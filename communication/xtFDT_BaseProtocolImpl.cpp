// The registry, and the way to the parameter model.

#include "communication/xtFDT_BaseProtocolImpl.h"

#include "communication/ParameterQueries.h"
#include "foundation/FdtVariant.h"
#include "interfaces/DtmEvents.h"
#include "parameters/ParameterAccess.h"

#include <algorithm>
#include <climits>

namespace
{

constexpr std::size_t MaxTraceLength = 4095;

HRESULT ReadPduPosition(IXMLDOMNode* protocol, ULONG& bitOffset, ULONG& bitLength, bool& lengthFound)
{
    bool offsetFound = false;
    RETURN_IF_FAILED(ReadXPathULONGOptional(protocol, L".//PduPosition/@bitOffset", bitOffset, offsetFound));
    return ReadXPathULONGOptional(protocol, L".//PduPosition/@wBitLength", bitLength, lengthFound);
}

HRESULT ReadLimit(IUnknown* dtm, ULONG id, ULONG attribute, LONG& limit)
{
    Variant value;
    RETURN_IF_FAILED(ReadParameterAttribute(dtm, id, attribute, value));
    RETURN_IF_FAILED(ChangeVariantType(value, value, VT_I4));
    limit = value.lVal;
    return S_OK;
}

} // namespace

bool CxtFDT_BaseProtocolImpl::Init(IUnknown* dtm)
{
    if (m_handler)
        return true;
    m_handler = QueryAs<IxtFdtParameterHandler4>(dtm).get();
    if (!m_handler)
        return false;
    RegisterAllParameters();
    return true;
}

void CxtFDT_BaseProtocolImpl::TraceText(std::wstring_view text) const
{
    if (const auto events = QueryAs<IxtFdtDtmEvents>(m_handler))
        events->OnEvent(Variant(static_cast<LONG>(DtmEvent::Message)), Variant(text.substr(0, MaxTraceLength)));
}

HRESULT CxtFDT_BaseProtocolImpl::RegisterAllParameters()
{
    std::vector<ULONG> ids;
    RETURN_IF_FAILED(ReadParameterIds(m_handler, ids));
    m_entries.clear();
    m_groups.clear();
    XmlDocument address;
    for (const ULONG id : ids)
    {
        bool isDevice = false;
        XmlNode protocol;
        IsDeviceParameter(*m_handler, Variant(id), isDevice);
        if (isDevice && SUCCEEDED(SelectProtocolAddress(id, address, protocol)))
            RETURN_IF_FAILED(RegisterParameter(id, protocol.get()));
    }
    return S_OK;
}

HRESULT CxtFDT_BaseProtocolImpl::SelectProtocolAddress(ULONG id, XmlDocument& address, XmlNode& protocol) const
{
    RETURN_HR_IF(E_NOINTERFACE, !m_handler);
    RETURN_IF_FAILED(LoadAddressInformation(*m_handler, Variant(id), address));
    protocol = SelectNode(address.get(), FormatBSTR(L"AddressInformation/Protocol[@id=\"%s\"]", m_protocolId));
    return protocol ? S_OK : E_POINTER;
}

HRESULT CxtFDT_BaseProtocolImpl::RegisterParameter(ULONG id, IXMLDOMNode* protocol)
{
    // Parameters whose address cannot be read end up in one group without an address, which no request is made for.
    Variant combined;
    GetParameterAddress(protocol, combined);

    SProtocolParameterEntry& entry = m_entries[id];
    if (entry.groupNumber != 0)
        std::erase(m_groups[entry.groupNumber - 1].members, id);
    STransactionGroup& group = GroupAt(combined);
    group.members.push_back(id);
    entry = {.id = id, .groupNumber = group.number};
    return LoadParameterPosition(entry, protocol);
}

STransactionGroup& CxtFDT_BaseProtocolImpl::GroupAt(const Variant& combinedAddress)
{
    const auto found = std::ranges::find_if(m_groups, [&](const STransactionGroup& group) {
        return group.combinedAddress.vt == combinedAddress.vt && VariantEquals(group.combinedAddress, combinedAddress);
    });
    if (found != m_groups.end())
        return *found;
    m_groups.push_back({static_cast<ULONG>(m_groups.size() + 1), {}, combinedAddress});
    return m_groups.back();
}

HRESULT CxtFDT_BaseProtocolImpl::LoadParameterPosition(SProtocolParameterEntry& entry, IXMLDOMNode* protocol) const
{
    RETURN_HR_IF(E_INVALIDARG, !FindGroupOfEntry(&entry));
    Variant typeInformation;
    RETURN_IF_FAILED(ReadParameterAttribute(m_handler, entry.id, ParInfoAttribute::TypeInformation, typeInformation));

    ULONG offset = 0;
    ULONG length = 0;
    bool lengthFound = false;
    RETURN_IF_FAILED(ReadPduPosition(protocol, offset, length, lengthFound));
    if (!lengthFound)
    {
        GetPduPosition(protocol, offset, length);
        if (length == 0)
            GetParameterBitWidth(entry.id, length);
        RETURN_HR_IF(E_FAIL, length == 0);
    }
    entry.bitOffset = entry.bitPosition = offset;
    entry.bitLength = length;
    return S_OK;
}

HRESULT CxtFDT_BaseProtocolImpl::GetParameterBitWidth(ULONG id, ULONG& bits) const
{
    bits = 0;
    RETURN_HR_IF(E_UNEXPECTED, !m_handler);
    ULONG type = VT_EMPTY;
    RETURN_IF_FAILED(ReadParameterAttribute(m_handler, id, ParInfoAttribute::VarType, type));
    if (type != VT_BSTR && type != VT_BYTES)
        return GetVarTypeBitWidth(static_cast<VARTYPE>(type), bits);

    // The limits of a text and of a byte array are lengths.
    LONG minimum = 0;
    LONG maximum = 0;
    RETURN_IF_FAILED(ReadLimit(m_handler, id, ParInfoAttribute::Minimum, minimum));
    RETURN_IF_FAILED(ReadLimit(m_handler, id, ParInfoAttribute::Maximum, maximum));
    if (type == VT_BYTES)
    {
        RETURN_HR_IF(E_UNEXPECTED, minimum != maximum);
        bits = static_cast<ULONG>(minimum) * CHAR_BIT;
        return S_OK;
    }
    Bstr iecType;
    GetTypeInformationAttribute(id, L"TypeInformation/Simple/@iecType", iecType);
    const ULONG characterBits = iecType == L"WSTRING" ? 2 * CHAR_BIT : CHAR_BIT;
    bits = static_cast<ULONG>(std::llabs(LONGLONG{maximum} - minimum)) * characterBits;
    return S_OK;
}

const SProtocolParameterEntry* CxtFDT_BaseProtocolImpl::FindParameterEntry(ULONG id) const
{
    const auto found = m_entries.find(id);
    return found != m_entries.end() ? &found->second : nullptr;
}

const STransactionGroup* CxtFDT_BaseProtocolImpl::FindGroupOfEntry(const SProtocolParameterEntry* entry) const
{
    const bool known = entry && entry->groupNumber >= 1 && entry->groupNumber <= m_groups.size();
    return known ? &m_groups[entry->groupNumber - 1] : nullptr;
}

ULONG CxtFDT_BaseProtocolImpl::GetGroupBitLength(const STransactionGroup& group) const
{
    ULONG bits = 0;
    for (const ULONG id : group.members)
    {
        if (const SProtocolParameterEntry* entry = FindParameterEntry(id))
            bits = std::max(bits, entry->bitPosition + entry->bitLength);
    }
    return bits;
}

VARTYPE CxtFDT_BaseProtocolImpl::GetParameterVarType(ULONG id) const
{
    ULONG type = VT_EMPTY;
    ReadParameterAttribute(m_handler, id, ParInfoAttribute::VarType, type);
    return static_cast<VARTYPE>(type);
}

HRESULT CxtFDT_BaseProtocolImpl::GetParameterFlags(ULONG id, ULONG& flags) const
{
    return ReadParameterAttribute(m_handler, id, ParInfoAttribute::Flags, flags);
}

HRESULT CxtFDT_BaseProtocolImpl::GetParameterCurrentValue(ULONG id, Variant& value) const
{
    RETURN_HR_IF(E_NOINTERFACE, !m_handler);
    return m_handler->GetParameterValue(Variant(id), value.put());
}

HRESULT CxtFDT_BaseProtocolImpl::GetParameterDeviceValue(ULONG id, Variant& value) const
{
    return ReadParameterAttribute(m_handler, id, ParInfoAttribute::DeviceValue, value);
}

HRESULT CxtFDT_BaseProtocolImpl::GetParameterListItems(const VARIANT& list, Variant& items) const
{
    return ReadListItems(m_handler, list, items);
}

void CxtFDT_BaseProtocolImpl::SetTransferResult(bool success, ULONG id, const VARIANT& value, TextView message) const
{
    if (m_handler)
        m_handler->SetTransferResult(ToVariantBool(success), Variant(id), value, Bstr(message).get());
}

HRESULT CxtFDT_BaseProtocolImpl::GetParameterAddress(IXMLDOMNode* protocol, Variant& combined) const
{
    Bstr xml;
    RETURN_IF_FAILED(GetNodeXML(protocol, xml));
    combined = Variant(std::move(xml));
    return S_OK;
}

HRESULT CxtFDT_BaseProtocolImpl::GetSemanticInformation(IXMLDOMNode* addressInformation, ULONG, Bstr&) const
{
    RETURN_HR_IF(E_UNEXPECTED, m_protocolId.empty());
    return addressInformation ? S_FALSE : E_INVALIDARG;
}
