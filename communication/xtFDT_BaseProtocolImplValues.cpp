// Values into records and back.

#include "communication/xtFDT_BaseProtocolImpl.h"

#include "foundation/DisplayText.h"
#include "foundation/XmlWalk.h"
#include "parameters/ParameterAccess.h"
#include "platform/SafeArray.h"

#include <algorithm>
#include <climits>

namespace
{

// Nothing shorter can be a TypeInformation document.
constexpr std::size_t MinTypeInformationLength = 16;

bool Holds(std::span<const BYTE> record, ULONG bitOffset, ULONG bitLength) noexcept
{
    return bitLength != 0 && ULONGLONG{bitOffset} + bitLength <= ULONGLONG{record.size()} * CHAR_BIT;
}

// The nodes of a TypeInformation document are Simple, Array and Struct elements.

ULONG ReadBitPosition(IXMLDOMNode& type)
{
    ULONG position = 0;
    ReadXPathULONG(&type, L"@bitPosition", position);
    return position;
}

// 0 when it cannot be told.
ULONG GetTypeBitLength(IXMLDOMNode& type)
{
    ULONG bits = 0;
    if (SUCCEEDED(ReadXPathULONG(&type, L"@bitLength", bits)))
        return bits;

    const bool isArray = NodeNameOf(&type) == L"Array";
    const XmlNodes children = ChildElementsOf(&type);
    if (children.empty() || !(isArray || NodeNameOf(&type) == L"Struct"))
        return 0;
    ULONG lastPosition = 0;
    const ULONG lastLength = GetTypeBitLength(*children.back());
    if (lastLength == 0 ||
        (FAILED(ReadXPathULONG(children.back().get(), L"@bitPosition", lastPosition)) && children.size() > 1))
        return 0;
    ULONG count = 1;
    if (isArray && FAILED(ReadXPathULONG(&type, L"@elementCount", count)))
        return 0;
    return (lastPosition + lastLength) * count;
}

HRESULT ProcessType(IXMLDOMNode& type, std::span<BYTE> record, ULONG bitOffset);

HRESULT ProcessSimpleType(IXMLDOMNode& type, std::span<BYTE> record, ULONG bitOffset, bool swapWords)
{
    const ULONG bits = GetTypeBitLength(type);
    RETURN_HR_IF(E_UNEXPECTED, bits == 0);
    RETURN_HR_IF(S_OK, bits % CHAR_BIT != 0 || bits == CHAR_BIT);
    RETURN_HR_IF(E_INVALIDARG, !Holds(record, bitOffset, bits));

    CByteBuffer element(bits / CHAR_BIT);
    RETURN_IF_FAILED(CopyBits(element, 0, bits, record, bitOffset));
    if (swapWords && element.size() % 2 == 0)
    {
        for (std::size_t index = 0; index < element.size(); index += 2)
            std::swap(element[index], element[index + 1]);
    }
    std::ranges::reverse(element);
    return CopyBits(record, bitOffset, bits, element, 0);
}

HRESULT ProcessArrayType(IXMLDOMNode& type, std::span<BYTE> record, ULONG bitOffset)
{
    const XmlNodes children = ChildElementsOf(&type);
    const ULONG elementBits = children.size() == 1 ? GetTypeBitLength(*children.front()) : 0;
    RETURN_HR_IF(E_UNEXPECTED, elementBits == 0);
    ULONG count = 0;
    RETURN_IF_FAILED(ReadXPathULONG(&type, L"@elementCount", count));
    for (ULONG index = 0; index < count; ++index)
    {
        RETURN_HR_IF(E_INVALIDARG, !Holds(record, bitOffset + index * elementBits, elementBits));
        RETURN_IF_FAILED(ProcessType(*children.front(), record, bitOffset + index * elementBits));
    }
    return S_OK;
}

HRESULT ProcessStructType(IXMLDOMNode& type, std::span<BYTE> record, ULONG bitOffset)
{
    const XmlNodes children = ChildElementsOf(&type);
    RETURN_HR_IF(E_POINTER, children.empty());

    // The members' positions count either from the record or from the structure.
    const ULONG base = ReadBitPosition(*children.front()) >= bitOffset ? 0 : bitOffset;
    for (const XmlNode& child : children)
        RETURN_IF_FAILED(ProcessType(*child, record, base + ReadBitPosition(*child)));
    return S_OK;
}

HRESULT ProcessType(IXMLDOMNode& type, std::span<BYTE> record, ULONG bitOffset)
{
    const Bstr name = NodeNameOf(&type);
    if (name == L"Struct")
        return ProcessStructType(type, record, bitOffset);
    if (name == L"Array")
        return ProcessArrayType(type, record, bitOffset);
    return name == L"Simple" ? ProcessSimpleType(type, record, bitOffset, false) : S_OK;
}

} // namespace

LONG CxtFDT_BaseProtocolImpl::LocateValue(ULONG bitOffset, ULONG) const
{
    return static_cast<LONG>(bitOffset);
}

HRESULT CxtFDT_BaseProtocolImpl::ValueToBytes(const VARIANT& value, const SProtocolParameterEntry& entry,
                                              std::span<BYTE> record, ULONG flags) const
{
    const LONG position = LocateValue(entry.bitPosition, entry.bitLength);
    RETURN_HR_IF(E_INVALIDARG, position < 0 || !Holds(record, entry.bitPosition, entry.bitLength));
    Bstr hex;
    RETURN_IF_FAILED(VariantToHexString(value, hex, flags));
    RETURN_HR_IF(S_OK, hex.empty());

    CByteBuffer bytes(BytesForBits(entry.bitLength));
    ULONG size = 0;
    RETURN_IF_FAILED(ParseHexString(hex, bytes, size));
    return CopyBits(record, position, entry.bitLength, std::span(bytes).first(size), 0);
}

HRESULT CxtFDT_BaseProtocolImpl::BytesToValue(const SProtocolParameterEntry& entry, std::span<const BYTE> record,
                                              Variant& value, ULONG flags) const
{
    const LONG position = LocateValue(entry.bitOffset, entry.bitLength);
    RETURN_HR_IF(E_INVALIDARG, position < 0 || !Holds(record, entry.bitOffset, entry.bitLength));
    CByteBuffer bytes(BytesForBits(entry.bitLength));
    Bstr hex;
    RETURN_IF_FAILED(CopyBits(bytes, 0, entry.bitLength, record, position));
    RETURN_IF_FAILED(BytesToHexString(bytes, hex));

    VARTYPE type = GetParameterVarType(entry.id);
    ReadSimpleType(entry.id, type);
    return HexStringToVariant(hex, type, value, flags);
}

HRESULT CxtFDT_BaseProtocolImpl::SetValueFromBytes(ULONG id, const VARIANT& bytes, Variant& value) const
{
    const STransactionGroup* group = FindGroup(id);
    const std::span<const BYTE> record = ElementsOf<BYTE>(bytes);
    RETURN_HR_IF(E_INVALIDARG, !group || !Holds(record, 0, GetGroupBitLength(*group)));
    return BytesToValue(*FindParameterEntry(id), record, value, MostSignificantFirst);
}

CByteBuffer CxtFDT_BaseProtocolImpl::MakeRecord(const STransactionGroup& group) const
{
    return CByteBuffer(BytesForBits(GetGroupBitLength(group)));
}

HRESULT CxtFDT_BaseProtocolImpl::WriteUnchangedValue(ULONG id, bool useCurrent, std::span<BYTE> record,
                                                     ULONG flags) const
{
    Variant value;
    if (!useCurrent)
        RETURN_IF_FAILED(GetParameterDeviceValue(id, value));
    if (value.vt == VT_EMPTY)
        RETURN_IF_FAILED(GetParameterCurrentValue(id, value));
    return value.vt == VT_EMPTY ? S_OK : ValueToBytes(value, *FindParameterEntry(id), record, flags);
}

HRESULT CxtFDT_BaseProtocolImpl::BuildWriteRecord(ULONG id, const VARIANT& value, bool useCurrent, Bstr& hex,
                                                  ULONG flags) const
{
    const SProtocolParameterEntry* entry = FindParameterEntry(id);
    const STransactionGroup* group = FindGroupOfEntry(entry);
    if (!group)
    {
        SetTransferResult(false, id, value, entry ? L"unknown parameter address!" : L"unknown parameter ID!");
        return E_INVALIDARG;
    }
    CByteBuffer record = MakeRecord(*group);
    for (const ULONG member : group->members)
    {
        RETURN_IF_FAILED(member == id && value.vt != VT_EMPTY ? ValueToBytes(value, *entry, record, flags)
                                                              : WriteUnchangedValue(member, useCurrent, record, flags));
    }
    return BytesToHexString(record, hex);
}

HRESULT CxtFDT_BaseProtocolImpl::GetTypeInformation(ULONG id, Bstr& typeInformation) const
{
    Variant value;
    RETURN_IF_FAILED(ReadParameterAttribute(m_handler, id, ParInfoAttribute::TypeInformation, value));
    RETURN_HR_IF(E_UNEXPECTED, value.vt != VT_BSTR);
    typeInformation = Bstr(TextOf(value));
    return typeInformation.view().size() >= MinTypeInformationLength ? S_OK : S_FALSE;
}

HRESULT CxtFDT_BaseProtocolImpl::GetTypeInformationAttribute(ULONG id, TextView xpath, Bstr& text) const
{
    Bstr typeInformation;
    RETURN_HR_IF(E_FAIL, FAILED(GetTypeInformation(id, typeInformation)));
    XmlDocument document;
    bool found = false;
    if (!typeInformation.empty() && SUCCEEDED(CreateXMLDocument(typeInformation, document)))
        ReadXPathString(document.get(), xpath, text, found);
    return found ? S_OK : S_FALSE;
}

HRESULT CxtFDT_BaseProtocolImpl::ReadSimpleType(ULONG id, VARTYPE& type) const
{
    Bstr name;
    RETURN_HR_IF(E_FAIL, GetTypeInformationAttribute(id, L"TypeInformation/Simple/@type", name) != S_OK);
    type = StringToVarType(name);
    return S_OK;
}

HRESULT CxtFDT_BaseProtocolImpl::ProcessTypeInformation(ULONG id, std::span<BYTE> record) const
{
    Bstr typeInformation;
    RETURN_IF_FAILED(GetTypeInformation(id, typeInformation));
    XmlDocument document;
    RETURN_HR_IF(E_POINTER, FAILED(CreateXMLDocument(typeInformation, document)));
    for (const wchar_t* path : {L"TypeInformation/Struct", L"TypeInformation/Array", L"TypeInformation/Simple"})
    {
        if (const XmlNode type = SelectNode(document.get(), path))
            return ProcessType(*type, record, ReadBitPosition(*type));
    }
    return E_POINTER;
}
