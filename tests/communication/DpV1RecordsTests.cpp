/*
 * Checks how DPV1 request and response records move between XML documents, packed variants and
 * their own fields, and how hexadecimal error codes become text. The request tests go in a circle:
 * a record is filled from XML or by hand, packed, unpacked into a fresh record, written as a
 * document and compared, so a value lost on the way shows as a difference. One document is
 * compared as exact text; the others are parsed and read back, which leaves their layout free.
 */
#include "communication/DpV1Errors.h"
#include "communication/DpV1Records.h"
#include "tests/support/Testing.h"

namespace
{

// Throws on a failure, since googletest's ASSERT macros cannot be used in a function that returns
// a value.
XmlDocument Parse(TextView text)
{
    XmlDocument document;
    ThrowIfFailed(CreateXMLDocument(text, document));
    return document;
}

// Puts the body under a root that declares the default namespace and both prefixes, without which
// a body using fdt: or fdtparam: would not parse. The body is inserted as it is, so special
// characters in it must already be escaped.
XmlDocument ParseBody(const std::wstring& body)
{
    return Parse(L"<FDT xmlns='x-schema:FDTProfibusDPV1CommunicationSchema.xml' "
                 L"xmlns:fdt='x-schema:FDTDataTypesSchema.xml' xmlns:fdtparam='x-schema:DTMParameterSchema.xml'>" +
                 body + L"</FDT>");
}

template <class Record>
Record ThroughVariant(Record& record)
{
    // Both records start with their defaults, so what the variant does not carry is missing from
    // the copy. A failure here is not fatal: the copy is still returned, and the caller's
    // comparisons then report what was lost.
    Variant packed;
    Record copy;
    EXPECT_TRUE(record.Pack(packed) && copy.Unpack(packed));
    return copy;
}

TEST(DpV1Errors, OnlyZerosAreNoError)
{
    // A null text stands for no error. Valid hexadecimal input is shown in capitals and padded to
    // eight digits, so 80B000 becomes 0080B000. Text that is no 32-bit hexadecimal number is
    // quoted unchanged: 0x0 is not taken for zero, and 100000000 has one digit too many.
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"", nullptr},
        {L"00000000", nullptr},
        {L"80B000", L"ErrorCode 0080B000 received! Invalid index"},
        {L"0000a000", L"ErrorCode 0000A000 received! Read error"},
        {L"A300", L"ErrorCode 0000A300 received! Reserved"},
        {L"BF01", L"ErrorCode 0000BF01 received! User specific"},
        {L"FF00", L"ErrorCode 0000FF00 received! Abort"},
        {L"1234", L"ErrorCode 00001234 received! unknown error code"},
        {L"oops", L"ErrorCode oops received! unknown error code"},
        {L"0x0", L"ErrorCode 0x0 received! unknown error code"},
        {L"100000000", L"ErrorCode 100000000 received! unknown error code"},
    };
    for (const auto& [code, text] : cases)
    {
        const ErrorText error = ParseHexErrorCode(code);
        // EXPECT_STREQ treats a null pointer as equal to another null pointer only, so an empty
        // error text would not pass for no error.
        EXPECT_STREQ(text, error ? error->c_str() : nullptr) << std::wstring(code);
    }
}

TEST(DpV1Records, ConnectRequestSurvivesReadingPackingAndWriting)
{
    const XmlDocument document = ParseBody(
        L"<ConnectRequest api='1' busAddress='5' fdt:systemTag='M&amp;1'>"
        L"<destNetworkAddress><NetworkAddress api='2' scl='3' networkMACAddress='0A0B'/></destNetworkAddress>"
        L"<redundantAddresses><fdtparam:SlaveAddress busAddress='69'/></redundantAddresses></ConnectRequest>");
    DPV1ConnectRequestInfo request;
    // The document is the same in both calls, so the refusal can only come from the 0.
    EXPECT_RESULT(E_INVALIDARG, request.InitFromDocument(L"id", 0, document.get()));
    ASSERT_OK(request.InitFromDocument(L"id", 1, document.get()));

    const DPV1ConnectRequestInfo copy = ThroughVariant(request);
    Bstr written;
    ASSERT_OK(copy.CreateRequestDocument(written));
    // The redundant address is checked on the record because the written document below has no
    // element for it.
    EXPECT_EQ(copy.redundantSlaveAddress, L"69");
    // The comparison includes line breaks and padding. The tag was read as M&1 and has to be
    // escaped again on the way out.
    EXPECT_EQ(written, L"<?xml version=\"1.0\"?>\n<FDT xmlns=\"x-schema:FDTProfibusDPV1CommunicationSchema.xml\"\n"
                       L"     xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\">\n    <ConnectRequest\n"
                       L"        api        =\"1\"\n        busAddress =\"5\"\n        fdt:systemTag =\"M&amp;1\">\n"
                       L"<destNetworkAddress>\n    <NetworkAddress api=\"2\" scl=\"3\" networkMACAddress=\"0A0B\" />\n"
                       L"</destNetworkAddress>\n    </ConnectRequest>\n</FDT>");
}

TEST(DpV1Records, AReferenceCannotAlterTheRequest)
{
    // The quotation mark would end the attribute, slot="9" would then count as a second attribute,
    // the bracket and ampersand would break the document, and %s would take an argument if the
    // text were used as a format.
    const wchar_t* hostile = L"R\" slot=\"9\" <&%s";
    DPV1DisconnectRequestInfo disconnect;
    disconnect.busAddress = 5;
    DPV1DisconnectRequestInfo readDisconnect;
    Bstr reference;
    // The parsed document is a temporary that lives until the end of the full expression, so its
    // pointer stays valid for the whole call.
    ASSERT_OK(readDisconnect.ReadRequestDocument(
        L"id", Parse(ThroughVariant(disconnect).WriteDisconnectRequest(hostile)).get(), reference));
    EXPECT_EQ(reference, hostile);
    EXPECT_EQ(readDisconnect.busAddress, 5);

    DPV1TransactRequestInfo write;
    write.communicationReference = Bstr(hostile);
    auto& payload = write.payload.emplace<SxtFDT_DPV1_WriteRequest>();
    payload.slot = 3;
    payload.index = 117;
    payload.byteArray = Bstr(L"00FF");
    Bstr document;
    DPV1TransactRequestInfo readWrite;
    ASSERT_OK(ThroughVariant(write).WriteRequestDocument(document));
    ASSERT_OK(readWrite.ReadRequestDocument(L"id", Parse(document).get(), reference));
    EXPECT_EQ(reference, hostile);
    // The slot is still 3, although the reference contains slot="9".
    EXPECT_TRUE(readWrite.Address() == (SRecordAddress{3, 117}));
    EXPECT_EQ(Describe(readWrite.value), Describe(MakeByteArray(std::vector<BYTE>{0x00, 0xFF})));
}

TEST(DpV1Records, ADamagedPackedRequestDoesNotUnpack)
{
    // The list holds the reference, a number, an empty element, the type and the payload, in that
    // order. Only the type and the payload vary below.
    const auto unpacks = [](int type, const Variant& payload) {
        return DPV1TransactRequestInfo().Unpack(MakeList({Variant(L"R"), Variant(1000u), {}, Variant(type), payload}));
    };
    // Two bytes are a complete payload for type 5, but not for 6 or 7.
    const Variant address = MakeList({Variant(BYTE{3}), Variant(BYTE{117})});
    EXPECT_TRUE(unpacks(5, address));
    EXPECT_FALSE(unpacks(6, address));
    EXPECT_FALSE(unpacks(7, address));
    // The numbers are the same, but as 32-bit integers instead of bytes: the element type counts
    // as well as the value.
    EXPECT_FALSE(unpacks(5, MakeList({Variant(3), Variant(117)})));
}

TEST(DpV1Records, ResponsesAreToldApartAndPacked)
{
    // A null last column means that reading fails and nothing is packed. An error reported by the
    // device, such as B6, or a communication error still reads with S_OK. Index 258 does not fit a
    // byte; cut to eight bits it would pass for index 2, so it has to be an overflow.
    const std::tuple<const wchar_t*, HRESULT, const wchar_t*> cases[] = {
        {L"<ReadResponse communicationReference='R' slot='1' index='2' errorCode='00'>"
         L"<fdt:CommunicationData byteArray='1234'/></ReadResponse>",
         S_OK, L"VT_I4 6, VT_VARIANT | VT_ARRAY [VT_UI1 1, VT_UI1 2, VT_BSTR 00, VT_BSTR 1234]"},
        {L"<WriteResponse communicationReference='R' slot='1' index='2' errorCode='B6'/>", S_OK,
         L"VT_I4 8, VT_VARIANT | VT_ARRAY [VT_UI1 1, VT_UI1 2, VT_BSTR B6]"},
        {L"<fdt:CommunicationError communicationError='busy' tag='t'/>", S_OK,
         L"VT_I4 13, VT_VARIANT | VT_ARRAY [VT_BSTR busy, VT_BSTR t, "},
        {L"<WriteResponse communicationReference='' slot='1' index='2' errorCode='00'/>", E_FAIL, nullptr},
        {L"<WriteResponse communicationReference='R' slot='1' index='2'/>", E_FAIL, nullptr},
        {L"<WriteResponse communicationReference='R' slot='1' index='258' errorCode='00'/>", DISP_E_OVERFLOW, nullptr},
        {L"<ConnectResponse/>", E_INVALIDARG, nullptr},
    };
    for (const auto& [body, result, packedPart] : cases)
    {
        SCOPED_TRACE(std::wstring(body));
        DPV1TransactResponseInfo response;
        EXPECT_RESULT(result, response.ReadResponseDocument(ParseBody(body).get()));
        Variant packed;
        if (!packedPart)
            continue;
        ASSERT_TRUE(ThroughVariant(response).Pack(packed));
        // Looks for a part only, as the packed list holds further elements around the type and the
        // payload.
        EXPECT_TRUE(Describe(packed).find(packedPart) != std::wstring::npos) << Describe(packed);
    }
}

} // namespace
