#pragma once

#include "foundation/Hex.h"
#include "foundation/Text.h"
#include "foundation/Xml.h"
#include "interfaces/Toolkit.h"

#include <climits>
#include <deque>
#include <map>

constexpr ULONG BytesForBits(ULONG bits) noexcept
{
    return bits / CHAR_BIT + (bits % CHAR_BIT != 0);
}

// Where the bits of one parameter lie in its bus record.
struct SProtocolParameterEntry
{
    ULONG id = 0;
    ULONG groupNumber = 0;
    ULONG bitOffset = 0;   // what values are read from
    ULONG bitPosition = 0; // what values are written to
    ULONG bitLength = 0;
};

// The parameters that share one bus record.
struct STransactionGroup
{
    ULONG number = 0; // from 1, in the order of creation
    std::vector<ULONG> members;
    Variant combinedAddress;
};

// A request for the frame application's communication object, and the record by which its response is understood.
struct SRequestDocument
{
    Bstr document;
    Variant packed;
};

// Knows how the parameters are addressed on one bus protocol: which record each lives in, and how a value becomes
// bytes of that record and back. This base keeps the registry; the documents are a derived class's.
//
// A `protocol` node is the Protocol element of a parameter's AddressInformation. With `useCurrent`, the other
// parameters of a written record get the data set's values; without it, the device's where they are known.
class CxtFDT_BaseProtocolImpl
{
public:
    CxtFDT_BaseProtocolImpl(const CxtFDT_BaseProtocolImpl&) = delete;
    CxtFDT_BaseProtocolImpl& operator=(const CxtFDT_BaseProtocolImpl&) = delete;
    virtual ~CxtFDT_BaseProtocolImpl() = default;

    const Bstr& ProtocolId() const noexcept { return m_protocolId; }

    // Registers the DTM's parameters, unless that was done since the last Reset. The DTM is not kept alive: the owner
    // of this object is the DTM itself, or holds it.
    bool Init(IUnknown* dtm);
    void Reset() noexcept { m_handler = nullptr; }

    // A text for the DTM's message report.
    template <class... Arguments>
    void Trace(const wchar_t* format, const Arguments&... arguments) const
    {
        TraceText(FormatBSTR(format, arguments...));
    }

    // The registry

    HRESULT RegisterAllParameters();
    HRESULT RegisterParameter(ULONG id, IXMLDOMNode* protocol);
    HRESULT LoadParameterPosition(SProtocolParameterEntry& entry, IXMLDOMNode* protocol) const;
    HRESULT SelectProtocolAddress(ULONG id, XmlDocument& address, XmlNode& protocol) const;
    virtual HRESULT GetParameterAddress(IXMLDOMNode* protocol, Variant& combined) const;
    virtual HRESULT GetPduPosition(IXMLDOMNode* protocol, ULONG& bitOffset, ULONG& bitLength) const;
    HRESULT GetParameterBitWidth(ULONG id, ULONG& bits) const;

    const SProtocolParameterEntry* FindParameterEntry(ULONG id) const;
    const STransactionGroup* FindGroupOfEntry(const SProtocolParameterEntry* entry) const;
    const STransactionGroup* FindGroup(ULONG id) const { return FindGroupOfEntry(FindParameterEntry(id)); }
    ULONG GetGroupBitLength(const STransactionGroup& group) const;

    // Requests

    virtual HRESULT CreateConnectRequestDocument(SRequestDocument& request) const;
    virtual HRESULT CreateDisconnectRequestDocument(TextView reference, Bstr& document) const;
    virtual HRESULT CreatePassThroughRequestDocument(const VARIANT& text, SRequestDocument& request) const;
    virtual HRESULT CreateReadRequestDocument(ULONG id, TextView reference, SRequestDocument& request) const;
    virtual HRESULT CreateWriteRequestDocument(ULONG id, const VARIANT& value, TextView reference, bool useCurrent,
                                               SRequestDocument& request) const;
    virtual HRESULT CreateReadRequest(ULONG id, TextView reference, Variant& packed) const;
    virtual HRESULT CreateWriteRequest(ULONG id, const VARIANT& value, TextView reference, Variant& packed) const;
    virtual HRESULT CreateTransactionRequestDocument(const VARIANT& packed, TextView reference, Bstr& document) const;

    // One request for each record that a parameter list touches. That of a record which cannot be transferred in this
    // direction is empty.
    HRESULT CreateGroupReadRequests(const VARIANT& list, TextView reference,
                                    std::vector<SRequestDocument>& requests) const;
    HRESULT CreateGroupWriteRequests(const VARIANT& list, TextView reference, bool useCurrent,
                                     std::vector<SRequestDocument>& requests) const;

    // The first listed parameter of each record.
    HRESULT ExpandToTransactionGroups(const VARIANT& list, std::vector<ULONG>& ids) const;
    HRESULT GetParameterListItems(const VARIANT& list, Variant& items) const;

    // Responses. A refusal by the device or the bus is S_OK with `ok` false.

    virtual HRESULT HandleConnectResponse(TextView response, Bstr& reference, bool& ok, Bstr& message) const;
    virtual HRESULT HandleDisconnectResponse(TextView response, TextView reference, bool& ok, Bstr& message) const;
    virtual HRESULT GetResponseData(TextView response, Variant& bytes) const;
    virtual HRESULT HandleTransactionResponse(const VARIANT& packed, TextView response, TextView reference,
                                              bool distribute, Variant& bytes) const;
    virtual HRESULT HandleWriteResult(ULONG id, const VARIANT& value) const;

    // Values and records. The flags are ByteOrderFlags.

    HRESULT SetValueFromBytes(ULONG id, const VARIANT& bytes, Variant& value) const;
    HRESULT ValueToBytes(const VARIANT& value, const SProtocolParameterEntry& entry, std::span<BYTE> record,
                         ULONG flags) const;
    HRESULT BytesToValue(const SProtocolParameterEntry& entry, std::span<const BYTE> record, Variant& value,
                         ULONG flags) const;
    virtual HRESULT BuildWriteRecord(ULONG id, const VARIANT& value, bool useCurrent, Bstr& hex, ULONG flags) const;

    // Type information. S_FALSE when the parameter has none, or it lacks the attribute.

    HRESULT GetTypeInformation(ULONG id, Bstr& typeInformation) const;
    HRESULT GetTypeInformationAttribute(ULONG id, TextView xpath, Bstr& text) const;

    // Reverses the bytes of every simple element of the record that the parameter's type information describes.
    HRESULT ProcessTypeInformation(ULONG id, std::span<BYTE> record) const;

    // The parameter model

    VARTYPE GetParameterVarType(ULONG id) const;
    HRESULT GetParameterFlags(ULONG id, ULONG& flags) const;
    HRESULT GetParameterCurrentValue(ULONG id, Variant& value) const;
    HRESULT GetParameterDeviceValue(ULONG id, Variant& value) const;

    // What the communication client asks. S_FALSE is "nothing to give" and "not accepted".

    virtual HRESULT GetBusInformationFragment(Bstr& fragment) const;
    virtual HRESULT SetBusInformation(IUnknown* document);
    virtual HRESULT GetSemanticInformation(IXMLDOMNode* addressInformation, ULONG id, Bstr& fragment) const;
    virtual HRESULT GetInfo(const VARIANT& kind, const VARIANT& value, Variant& result) const;
    virtual HRESULT GetInfoEx(const VARIANT& kind, const VARIANT& value, const VARIANT& options, Variant& result) const;

    // For protocols with channel parameters.
    virtual HRESULT ReservedMethod15() { return E_NOTIMPL; }
    virtual HRESULT ReservedMethod37() { return E_NOTIMPL; }
    virtual HRESULT ReservedMethod38() { return E_NOTIMPL; }

protected:
    explicit CxtFDT_BaseProtocolImpl(TextView protocolId) : m_protocolId(protocolId) {}

    // Null before Init and after Reset.
    IxtFdtParameterHandler4* Handler() const noexcept { return m_handler; }

    // The bit of the record, as CopyBits numbers them, at which a value with this offset starts.
    virtual LONG LocateValue(ULONG bitOffset, ULONG bitLength) const;

    CByteBuffer MakeRecord(const STransactionGroup& group) const;

    // Writes the value that a parameter keeps when another one of its record is written.
    HRESULT WriteUnchangedValue(ULONG id, bool useCurrent, std::span<BYTE> record, ULONG flags) const;

    void SetTransferResult(bool success, ULONG id, const VARIANT& value, TextView message = {}) const;

private:
    void TraceText(std::wstring_view text) const;
    STransactionGroup& GroupAt(const Variant& combinedAddress);
    HRESULT CreateGroupRequests(const VARIANT& list, TextView reference, bool useCurrent, bool read,
                                std::vector<SRequestDocument>& requests) const;
    HRESULT CreateGroupRequest(ULONG id, TextView reference, bool useCurrent, bool read,
                               SRequestDocument& request) const;
    HRESULT ReadSimpleType(ULONG id, VARTYPE& type) const;

    Bstr m_protocolId;
    IxtFdtParameterHandler4* m_handler = nullptr;
    std::deque<STransactionGroup> m_groups;
    std::map<ULONG, SProtocolParameterEntry> m_entries;
};
