/*
 * Tests the protocol object by direct calls, with no bus behind it. Init sorts the device
 * parameters into groups, one for each slot and index, and the later calls work on those groups:
 * they build a write record from all members, reduce a list to one request per record, and take a
 * parameter's bits out of a response. Requests are kept in packed form and handed back together
 * with the response, which is then checked against them. Results show up in the handler's device
 * values and the fake core's messages.
 */
#include "tests/communication/ClientFixture.h"

namespace
{

using namespace client;

class DpV1Protocol : public ClientFixture
{
protected:
    // The base constructor has added the parameters by now, which Init needs in order to register
    // them.
    DpV1Protocol() { protocol.Init(core.object); }

    // Gives the record as hex digits, or "failed" for whatever error. The flag useCurrent decides
    // where the bits of the other parameters in the record come from.
    std::wstring Record(ULONG id, const Variant& value, bool useCurrent)
    {
        Bstr hex;
        return SUCCEEDED(protocol.BuildWriteRecord(id, value, useCurrent, hex, 0)) ? hex.str() : L"failed";
    }

    CxtFDT_DPV1ProtocolImpl& protocol = dtm->protocol;
};

std::wstring ReadResponse(TextView attributes, TextView bytes)
{
    return BusDocument(
        FormatBSTR(L"<ReadResponse %s><fdt:CommunicationData byteArray='%s'/></ReadResponse>", attributes, bytes)
            .str());
}

TEST_F(DpV1Protocol, RegistersTheDeviceParametersOfItsProtocolByRecord)
{
    // Slot and index are packed into one number as slot * 65536 + index: 3 * 65536 + 117 = 196725.
    // Measured is addressed with slotNumber instead of slot, and is understood as well.
    EXPECT_EQ(protocol.FindGroup(Word)->combinedAddress.ulVal, 3u * 65536 + 117);
    EXPECT_EQ(protocol.FindGroup(Measured)->combinedAddress.ulVal, 4u);
    // Its address gives no length, so the 16 bits come from the type of the value.
    EXPECT_EQ(protocol.FindParameterEntry(Measured)->bitLength, 16u);
    // High, Low and Tail share slot 1, index 1, so any of them leads to the same group.
    EXPECT_EQ(protocol.FindGroup(Low)->members, (std::vector{High, Low, Tail}));
    EXPECT_FALSE(protocol.FindParameterEntry(Foreign));
    EXPECT_FALSE(protocol.FindParameterEntry(ParameterId::Api));

    protocol.Reset();
    Add(2000, Address(L"slot='9' index='9'", 0, 0), Variant(L"text"), 9);
    // Has to be set before Init, which works out the length: a WSTRING with a maximum of 9 takes 9
    // * 16 = 144 bits.
    dtm->SetAttribute(2000, ParInfoAttribute::TypeInformation,
                      Variant(L"<TypeInformation><Simple iecType='WSTRING'/></TypeInformation>"));
    EXPECT_FALSE(protocol.Init(nullptr));
    ASSERT_TRUE(protocol.Init(core.object));
    ASSERT_TRUE(protocol.FindParameterEntry(2000));
    EXPECT_EQ(protocol.FindParameterEntry(2000)->bitLength, 144u);
    // Still three members, not six: after the reset the second registration starts from nothing.
    EXPECT_EQ(protocol.FindGroup(Low)->members.size(), 3u);
}

TEST_F(DpV1Protocol, BitOffsetsCountFromTheMostSignificantBit)
{
    // Offset, length, position and result. The address counts bits from the top of the byte, the
    // position from the bottom: offset 0 with 4 bits is the upper half and gives 4. Offset 9 with
    // 1 bit is bit 6 of byte 1, so 8 + 6 = 14. 12 bits are not whole bytes, and 4 bits from offset
    // 6 would cross into the next byte; both fail.
    const std::tuple<ULONG, ULONG, LONG, HRESULT> cases[] = {
        {0, 16, 0, S_OK}, {8, 8, 8, S_OK},    {0, 4, 4, S_OK},    {4, 4, 0, S_OK},
        {9, 1, 14, S_OK}, {0, 12, 4, E_FAIL}, {6, 4, -2, E_FAIL},
    };
    for (const auto& [offset, length, expected, result] : cases)
    {
        LONG position = 0;
        EXPECT_RESULT(result, protocol.ComputeBitPosition(offset, length, position));
        // Compared for the failing rows too, so the position is set even when the call fails.
        EXPECT_EQ(position, expected) << offset << ' ' << length;
    }

    BYTE record[2] = {};
    // Uses offset 6 and length 4 of the last row, whose position is -2; writing there must be
    // refused before any byte is touched.
    const SProtocolParameterEntry beforeTheRecord{High, 1, 6, 6, 4};
    EXPECT_RESULT(E_INVALIDARG, protocol.ValueToBytes(Variant(BYTE{15}), beforeTheRecord, record, 0));
}

TEST_F(DpV1Protocol, AWrittenRecordKeepsItsOtherParameters)
{
    // Gives High a device value, 0xC, that differs from its current value, 0xA, so the record
    // shows which was used.
    dtm->StoreDeviceValue(High, Variant(BYTE{0xC}));
    // The high byte comes first.
    EXPECT_EQ(Record(Word, Variant(USHORT{0x00FF}), false), L"00FF");
    // With useCurrent the first digit is High's current value A. Without it, it is the device
    // value C, while Tail, which has no device value yet, falls back to its current 0102.
    EXPECT_EQ(Record(Low, Variant(BYTE{1}), true), L"A10102");
    EXPECT_EQ(Record(Low, Variant(BYTE{1}), false), L"C10102");
    EXPECT_EQ(Record(Word, Variant(70000u), false), L"failed");
    EXPECT_EQ(Record(Foreign, Variant(USHORT{1}), false), L"failed");
    EXPECT_EQ(core.messages, Texts{L"Error on parameter ( 1005 ): Unknown parameter address! WriteRequest"});

    // A confirmed write updates the device value of the parameter written, and not of the others
    // in its record, though they were sent along: High keeps 0xC, which is 12, and Tail stays
    // empty.
    EXPECT_OK(protocol.HandleWriteResult(Low, Variant(BYTE{1})));
    EXPECT_EQ(DeviceValue(Low), L"VT_UI1 1");
    EXPECT_EQ(DeviceValue(High), L"VT_UI1 12");
    EXPECT_EQ(DeviceValue(Tail), Describe(Variant()));
}

TEST_F(DpV1Protocol, AListGivesOneRequestForEachRecord)
{
    // Low and High lie in the same record, so the first of them in the list stands for both.
    // Foreign and Api belong to no group and are left out, which makes three requests from six
    // ids.
    const Variant list = MakeListOf({Low, Measured, Foreign, High, ParameterId::Api, Word});
    std::vector<ULONG> ids;
    ASSERT_OK(protocol.ExpandToTransactionGroups(list, ids));
    EXPECT_EQ(ids, (std::vector{Low, Measured, Word}));

    std::vector<SRequestDocument> requests;
    ASSERT_OK(protocol.CreateGroupWriteRequests(list, L"R", true, requests));
    ASSERT_EQ(requests.size(), 3u);
    // The record is complete although Tail is not in the list; a partial one would overwrite its
    // bytes.
    EXPECT_TRUE(requests[0].document.view().find(L"byteArray=\"AB0102\"") != std::wstring::npos);
    // Measured is read-only: its request keeps its place in the result but has no document.
    EXPECT_TRUE(requests[1].document.empty());

    Bstr document;
    ASSERT_OK(protocol.CreateGroupReadRequests(list, L"R", requests));
    // The reference is put in when the document is made, so a request packed with R can go out
    // with R2.
    ASSERT_OK(protocol.CreateTransactionRequestDocument(requests[2].packed, L"R2", document));
    EXPECT_TRUE(
        document.view().ends_with(L"<ReadRequest slot=\"3\" index=\"117\" communicationReference=\"R2\" />\n</FDT>"));
}

TEST_F(DpV1Protocol, OnlyTheResponseToARequestGivesItsParameterAValue)
{
    const wchar_t* matching = L"communicationReference='R' slot='3' index='117' errorCode='0'";
    const std::wstring where = L", ReadRequest Parameter:  Slot=3, Index=117, BitOffset=0";
    // Response, result and messages. An odd number of hex digits is an error, whereas one byte
    // instead of two is reported but still returns S_OK. Error codes are shown with eight digits,
    // so 80B000 becomes 0080B000. A response with another reference fails without a message.
    const std::tuple<std::wstring, HRESULT, Texts> cases[] = {
        {ReadResponse(matching, L"123"),
         E_INVALIDARG,
         {L"Error on parameter ( 1000 ): Error distributing result! ReadRequest"}},
        {ReadResponse(matching, L"12"),
         S_OK,
         {L"Error on parameter ( 1000 ): Larger transaction result expected! ReadRequest"}},
        {ReadResponse(L"communicationReference='R' slot='3' index='117' errorCode='80B000'", L"1234"),
         E_FAIL,
         {L"ErrorCode 0080B000 received! Invalid index" + where}},
        {ReadResponse(L"communicationReference='R' slot='3' index='118' errorCode='0'", L"1234"),
         E_FAIL,
         {L"Response for another record (Slot=3, Index=118)" + where}},
        {ReadResponse(L"communicationReference='S' slot='3' index='117' errorCode='0'", L"1234"), E_FAIL, {}},
        {BusDocument(L"<WriteResponse " + std::wstring(matching) + L"/>"),
         E_FAIL,
         {L"Error on parameter ( 1000 ): Unknown response type!" + where}},
        {BusDocument(L"<fdt:CommunicationError communicationError='busy' tag='t'/>"), E_FAIL, {L"busy" + where}},
    };
    Variant packed;
    Variant bytes;
    // One packed request serves all rows and the good response after them, so a failed response
    // must not use it up.
    ASSERT_OK(protocol.CreateReadRequest(Word, L"R", packed));
    for (const auto& [response, result, messages] : cases)
    {
        SCOPED_TRACE(response);
        EXPECT_RESULT(result, protocol.HandleTransactionResponse(packed, response, L"R", true, bytes));
        // Empties the messages while comparing them, so the next row sees its own alone.
        EXPECT_EQ(std::exchange(core.messages, {}), messages);
        EXPECT_EQ(DeviceValue(Word), Describe(Variant()));
    }
    EXPECT_OK(protocol.HandleTransactionResponse(packed, ReadResponse(matching, L"1234"), L"R", true, bytes));
    // 0x1234 is 4660.
    EXPECT_EQ(DeviceValue(Word), L"VT_UI2 4660");

    Variant value;
    // The first byte is C5 and Low is its lower half, hence 5. Lower-case hex digits are accepted.
    ASSERT_OK(protocol.GetResponseData(ReadResponse(matching, L"c50009"), bytes));
    EXPECT_OK(protocol.SetValueFromBytes(Low, bytes, value));
    EXPECT_EQ(Describe(value), L"VT_UI1 5");
    // The record has three bytes, so two are refused, even though Low lies in the first.
    EXPECT_RESULT(E_INVALIDARG, protocol.SetValueFromBytes(Low, MakeByteArray(std::vector<BYTE>{1, 2}), value));
}

TEST_F(DpV1Protocol, ConnectAndDisconnectResponsesSayWhyTheyFailed)
{
    // Whether it is a connect, the response, the expected success and the message. An error code
    // of 0 counts as success however many zeros it has. A descriptor is preferred to the plain
    // error name, so "Later" is shown and not "busy".
    const std::tuple<bool, const wchar_t*, bool, const wchar_t*> cases[] = {
        {true, L"<ConnectResponse api='0' busAddress='5' errorCode='0000' communicationReference='R'/>", true, L""},
        {true, L"<ConnectResponse api='0' busAddress='5' errorCode='0' communicationReference='R'/>", true, L""},
        {true, L"<ConnectResponse errorCode='0080B000'/>", false,
         L"ErrorCode 0080B000 received! Invalid index (ConnectRequest)"},
        {true, L"<ConnectResponse errorCode='oops'/>", false, L"Error retrieving xml parameter \"errorCode\""},
        {true, L"<ConnectResponse errorCode='00' communicationReference='R'/>", false, L"XML Error!"},
        {true, L"<fdt:CommunicationError communicationError='busy' tag='t' descriptor='Later'/>", false,
         L"Error: Later"},
        {true, L"<broken>", false, L"Error loading ConnectResponse Xml Document"},
        {false, L"<DisconnectResponse api='0' busAddress='5' errorCode='00' communicationReference='R'/>", true, L""},
        {false, L"<DisconnectResponse api='0' busAddress='5' errorCode='00' communicationReference='S'/>", false,
         L"Error: communicationreference does not match"},
        {false, L"<fdt:CommunicationError communicationError='busy' tag='t'/>", false, L"Error: busy"},
    };
    for (const auto& [isConnect, body, expected, text] : cases)
    {
        SCOPED_TRACE(std::wstring(body));
        Bstr reference(L"R");
        Bstr message;
        // Starts as the opposite of what is expected, so the test fails if the call does not set
        // it.
        bool ok = !expected;
        if (isConnect)
            protocol.HandleConnectResponse(BusDocument(body), reference, ok, message);
        else
            protocol.HandleDisconnectResponse(BusDocument(body), reference, ok, message);
        EXPECT_EQ(ok, expected);
        EXPECT_EQ(message, text);
        // A failed connect clears the reference. A disconnect leaves it alone, even on failure.
        EXPECT_EQ(reference.empty(), isConnect && !ok);
    }
}

TEST_F(DpV1Protocol, TypeInformationReversesEachSimpleElementInsideTheRecord)
{
    // Positions are in bits. The first row reverses the 4 bytes from byte 1 on, so 2 3 4 5 becomes
    // 5 4 3 2. In the array of structs an element takes 8 + 16 = 24 bits, so the second begins at
    // byte 3 and 5 6 is swapped there. In the last row 24 + 32 = 56 bits exceed the 48 of the
    // record, which must then stay unchanged.
    const std::tuple<const wchar_t*, HRESULT, CByteBuffer> cases[] = {
        {L"<Simple bitLength='32' bitPosition='8'/>", S_OK, {1, 5, 4, 3, 2, 6}},
        {L"<Struct><Simple bitLength='8' bitPosition='0'/>"
         L"<Array elementCount='2' bitPosition='16'><Simple bitLength='16'/></Array></Struct>",
         S_OK,
         {1, 2, 4, 3, 6, 5}},
        {L"<Array elementCount='2'><Struct><Simple bitLength='8' bitPosition='0'/>"
         L"<Simple bitLength='16' bitPosition='8'/></Struct></Array>",
         S_OK,
         {1, 3, 2, 4, 6, 5}},
        {L"<Simple bitLength='32' bitPosition='24'/>", E_INVALIDARG, {1, 2, 3, 4, 5, 6}},
    };
    for (const auto& [type, result, expected] : cases)
    {
        // Processed in place, so each row needs a fresh record.
        CByteBuffer record{1, 2, 3, 4, 5, 6};
        dtm->SetAttribute(Word, ParInfoAttribute::TypeInformation,
                          Variant(FormatBSTR(L"<TypeInformation>%s</TypeInformation>", type)));
        EXPECT_RESULT(result, protocol.ProcessTypeInformation(Word, record));
        EXPECT_EQ(record, expected) << std::wstring(type);
    }
}

TEST_F(DpV1Protocol, BusInformationIsWrittenAsTheFrameVersionWantsItAndReadBack)
{
    const std::wstring bus = L"<MasterSlaveBus fdt:readAccess=\"1\" fdt:writeAccess=\"1\" busAddress=";
    Bstr xml;
    VARIANT_BOOL done = VARIANT_FALSE;
    ASSERT_OK(dtm->GetBusInformation(xml.put(), &done));
    EXPECT_TRUE(xml.view().starts_with(L"<BusInformation>" + bus + L"\"5\" busMasterConfigurationPart=\"00230000"));
    // Semantic information exists for the newer frame version alone; before core.fdt121 is set the
    // call answers S_FALSE.
    EXPECT_RESULT(S_FALSE, dtm->GetSemanticInformation(Variant(Word), xml.put()));

    XmlDocument device;
    // The mixed case of 0a0B comes back as 0A0B below, since the part is written in upper-case
    // digits.
    ASSERT_OK(CreateXMLDocument(L"<FDT><DtmDevice><BusInformation><MasterSlaveBus busAddress='17' "
                                L"busMasterConfigurationPart='0a0B'/></BusInformation></DtmDevice></FDT>",
                                device));
    ASSERT_OK(dtm->SetBusInformation(device.get(), &done));
    core.fdt121 = true;
    ASSERT_OK(dtm->GetBusInformation(xml.put(), &done));
    // The newer version adds the bus category to the element; the rest keeps its form.
    EXPECT_EQ(xml, L"<BusInformation fdt:busCategory=\"036D1499-387B-11D4-86E1-00E0987270B9\">" + bus +
                       L"\"17\" busMasterConfigurationPart=\"0A0B\" /></BusInformation>");

    ASSERT_OK(dtm->GetSemanticInformation(Variant(Word), xml.put()));
    EXPECT_EQ(xml, L"<fdt:SemanticInformation applicationDomain=\"FDT_PROFIBUS_DPV1\" "
                   L"semanticId=\"API0.SLOT3.INDEX117\" /> \n");
    // A parameter of another protocol is no error here: the call succeeds with an empty text.
    ASSERT_OK(dtm->GetSemanticInformation(Variant(Foreign), xml.put()));
    EXPECT_EQ(xml, L"");

    // Without the write flag the station address cannot be set, so the whole call is denied and
    // done is false.
    dtm->SetParameterFlags(ParameterId::StationAddress, 0);
    EXPECT_RESULT(E_ACCESSDENIED, dtm->SetBusInformation(device.get(), &done));
    EXPECT_FALSE(done);
}

} // namespace
