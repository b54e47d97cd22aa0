/*
 * Tests access to parameters through XML item documents. Read and Write answer at once from the
 * data set. The request calls leave a command in the fake core instead; the test passes its
 * argument to the matching handler, as no thread does so here, and the handler's answer reaches
 * the frame double. Helpers build the requests and flatten the answers into one text line per
 * item, which keeps the expectations short.
 */
#include "foundation/Enumerations.h"
#include "tests/communication/OnlineFixture.h"

namespace
{

using namespace online;

// The frame's side of the asynchronous calls: it keeps the response documents and answers
// E_NOTIMPL to the rest.
class ItemFrame : public FdtDual<IFdtContainer>, public FdtDual<IDtmSingleDeviceDataAccessEvents>
{
public:
    using Interfaces = InterfaceList<IFdtContainer, IDtmSingleDeviceDataAccessEvents>;

    std::map<std::wstring, Bstr> responses; // by callback and invoke id

    STDMETHODIMP SaveRequest(BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
    STDMETHODIMP LockDataSet(BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
    STDMETHODIMP UnlockDataSet(BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
    STDMETHODIMP GetXmlSchemaPath(BSTR*) override { return E_NOTIMPL; }
    STDMETHODIMP OnDeviceItemListChanged(BSTR) override { return E_NOTIMPL; }
    STDMETHODIMP OnItemListResponse(BSTR id, BSTR text) override { return Keep(L"list ", id, text); }
    STDMETHODIMP OnReadResponse(BSTR id, BSTR text) override { return Keep(L"read ", id, text); }
    STDMETHODIMP OnWriteResponse(BSTR id, BSTR text) override { return Keep(L"write ", id, text); }

private:
    HRESULT Keep(std::wstring callback, BSTR id, BSTR text)
    {
        // The key is for example "read 7". A later response with the same key replaces the earlier
        // one, which lets a test handle the same command twice.
        responses[callback + id] = Bstr(text);
        return S_OK;
    }
};

Bstr Request(const std::wstring& items)
{
    // The items are inserted as they are, so markup characters inside an id must arrive here
    // already escaped.
    return Bstr(L"<FDT xmlns='x-schema:DTMItemListSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>" + items +
                L"</FDT>");
}

std::wstring Select(const std::wstring& id)
{
    return L"<DtmItemSelection fdt:id='" + id + L"'/>";
}

std::wstring Item(const std::wstring& id, const std::wstring& number, const std::wstring& type = L"unsigned")
{
    // The number is passed as text so that values no parameter can hold, such as "x", can be sent
    // too. The time stamp decodes to <then", which shows whether it survives being read and
    // written again.
    return L"<DtmItem fdt:id='" + id + L"'><TimeStamp fdt:time='&lt;then&quot;'/><fdt:Variant dataType='" + type +
           L"'><fdt:NumberData number='" + number + L"'/></fdt:Variant></DtmItem>";
}

// For each element of the path, the texts that exist at the value paths below it.
Log Summarize(const Bstr& text, TextView path, std::initializer_list<const wchar_t*> valuePaths)
{
    XmlDocument document;
    XmlNodes nodes;
    EXPECT_OK(CreateXMLDocument(text, document));
    SelectNodes(document.get(), path, nodes);
    Log lines;
    for (const XmlNode& node : nodes)
    {
        // An element always gets its line, even if none of the value paths match. A path without a
        // match adds nothing, not even a gap, so a line may have fewer words than there are paths.
        std::wstring& line = lines.emplace_back();
        for (const wchar_t* valuePath : valuePaths)
            if (Bstr value; SUCCEEDED(ReadXPathBSTR(node.get(), valuePath, value)))
                line += (line.empty() ? L"" : L" ") + value.str();
    }
    return lines;
}

Log Items(const Bstr& text)
{
    // The order of the paths gives lines such as "1000 good 5" for a value and "1000 bad noLock"
    // for an error.
    return Summarize(
        text, L"FDT/DtmItemList/DtmItem",
        {L"@fdt:id", L"Quality/@qualityBits", L".//@number", L".//@itemErrorDescription", L".//@communicationError"});
}

class DataAccess : public OnlineFixture
{
protected:
    // The frame exists already, since members are initialised before the constructor body.
    DataAccess() { core.container = OutsidePtr<IFdtContainer>(frame.get()); }

    // Selects the data access part of the object, so that access.Read is the one that takes a
    // request document.
    CxtFDT_DataAccessImpl& access = *dtm;
    ComPtr<ItemFrame> frame = MakeObject<ItemFrame>();
    Bstr id{L"7"};
    Bstr answer;
};

TEST_F(DataAccess, ReadAnswersFromTheDataSet)
{
    // The device holds 99, yet the answer is 5: this read does not ask the device.
    dtm->device[Setting] = 99;
    // An invalid parameter still gives its value, with bad quality; a disabled one gives an error
    // in place of the value.
    dtm->SetParameterFlags(Measured, ParameterFlags::ReadOnly | ParameterFlags::Invalid);
    dtm->SetParameterFlags(Second, ParameterFlags::ReadWrite | ParameterFlags::Disabled);
    // Six selections, five answers: the one without an id is skipped. The last id decodes to "/><x
    // and must be escaped again in the answer, or the answer would not load as XML.
    const Bstr request = Request(Select(L"1000") + Select(L"1001") + Select(L"1002") + Select(L"77") +
                                 L"<DtmItemSelection/>" + Select(L"&quot;/&gt;&lt;x"));
    EXPECT_OK(access.Read(request.get(), answer.put()));
    EXPECT_EQ((Log{L"1000 good 5", L"1001 bad 5", L"1002 good invalidValue", L"77 good invalidValue",
                   L"\"/><x good invalidValue"}),
              Items(answer));
}

TEST_F(DataAccess, WriteChangesOnlyValidValuesOfWritableParameters)
{
    // The parameter 1002 takes at most 100, so 101 is refused. 65578 is 65536 + 42: cut to 16 bits
    // it would pass as 42, so the range must be checked before the conversion. Eight items yield
    // six answers.
    const Bstr request = Request(Item(L"1000", L"42") + Item(L"1001", L"42") + Item(L"1002", L"101") +
                                 Item(L"1002", L"65578") + Item(L"1002", L"x") + Item(L"1002", L"1", L"unknown") +
                                 Item(L"77", L"1") + L"<DtmItem fdt:id='1002'/>");
    EXPECT_OK(access.Write(request.get(), answer.put()));
    EXPECT_EQ((Log{L"1000 good 42", L"1001 good invalidValue", L"1002 good invalidValue", L"1002 good invalidValue",
                   L"77 bad invalidValue", L"1002 bad invalidValue"}),
              Items(answer));
    EXPECT_EQ(L"VT_UI2 42", Describe(dtm->FindParameter(Setting)->value));
    EXPECT_EQ(L"VT_UI2 5", Describe(dtm->FindParameter(Measured)->value));
    EXPECT_EQ(L"VT_UI2 5", Describe(dtm->FindParameter(Second)->value));

    // Without the lock the call itself still succeeds; the failure is reported at the item, and
    // the value stays 42.
    core.grantsLock = false;
    EXPECT_OK(access.Write(Request(Item(L"1000", L"1")).get(), answer.put()));
    EXPECT_EQ(Log{L"1000 bad noLock"}, Items(answer));
    EXPECT_EQ(Log{L"<then\""}, Summarize(answer, L"//TimeStamp", {L"@fdt:time"}));
    EXPECT_EQ(L"VT_UI2 42", Describe(dtm->FindParameter(Setting)->value));

    EXPECT_RESULT(S_FALSE, access.Write(Bstr(L"<FDT").get(), answer.put()));
    // After a granted, a refused and an unreadable request no lock may be left over.
    EXPECT_EQ(0, core.locks);
}

TEST_F(DataAccess, DeviceRequestsGoThroughTheThreadToTheDevice)
{
    // The device holds no entry for 1002, so that a transfer of it can fail.
    dtm->device = {{Setting, 1}, {Measured, 2}};
    ASSERT_OK(access.WriteRequest(
        id.get(),
        Request(Item(L"1000", L"42") + Item(L"1000", L"101") + Item(L"1001", L"3") + Item(L"1002", L"3")).get()));
    ASSERT_OK(access.ReadRequest(id.get(), Request(Select(L"1001") + Select(L"1002")).get()));
    // The commands lie in the order of the requests: the write first, then the read. Nothing
    // reaches the device until the handlers run.
    EXPECT_OK(access.HandleWriteRequest(core.commands.at(0).argument));
    EXPECT_OK(access.HandleReadRequest(core.commands.at(1).argument));

    // 101 is out of range, 1001 is read-only, and 1002 is valid but unknown to the device. The
    // failures do not keep the first item from being written.
    EXPECT_EQ((Log{L"1000 good 42", L"1000 bad invalidValue", L"1001 bad invalidValue", L"1002 bad invalidValue"}),
              Items(frame->responses[L"write 7"]));
    EXPECT_EQ((Log{L"1001 good 2", L"1002 good invalidValue"}), Items(frame->responses[L"read 7"]));
    EXPECT_EQ((std::map<ULONG, USHORT>{{Setting, 42}, {Measured, 2}}), dtm->device);
    // Writing to the device leaves the data set as it was: the device now has 42, the data set
    // still 5.
    EXPECT_EQ(L"VT_UI2 5", Describe(dtm->FindParameter(Setting)->value));

    // The connection is checked when the command is handled, not just when it is requested: the
    // same command now gives noConnection for its items.
    core.state = DtmState::CommunicationSet;
    EXPECT_OK(access.HandleReadRequest(core.commands.at(1).argument));
    EXPECT_EQ((Log{L"1001 bad noConnection", L"1002 bad noConnection"}), Items(frame->responses[L"read 7"]));
    EXPECT_RESULT(S_FALSE, access.HandleReadRequest(Variant(L"not packed")));
}

TEST_F(DataAccess, CallsDependOnUserAndState)
{
    const struct
    {
        // The columns list, instance and device are the results expected from GetItemList, from
        // the calls on the data set, and from those on the device. While going offline the list is
        // still given, but values are not.
        UserLevel user;
        DtmState state;
        HRESULT list, instance, device;
    } cases[] = {
        {UserLevel::Observer, DtmState::Online, S_FALSE, S_FALSE, S_FALSE},
        {UserLevel::Operator, DtmState::Initialized, S_FALSE, S_FALSE, S_FALSE},
        {UserLevel::Operator, DtmState::Configured, S_OK, S_OK, S_FALSE},
        {UserLevel::Operator, DtmState::CommunicationSet, S_OK, S_OK, S_OK},
        {UserLevel::Operator, DtmState::GoingOffline, S_OK, S_FALSE, S_FALSE},
    };
    // A request without items is enough, as the result codes alone are compared.
    const Bstr request = Request(L"");
    for (const auto& row : cases)
    {
        SCOPED_TRACE(static_cast<int>(row.state));
        core.userLevel = row.user;
        core.state = row.state;
        VARIANT_BOOL accepted = VARIANT_FALSE;
        EXPECT_RESULT(row.list, access.GetItemList(answer.put()));
        EXPECT_RESULT(row.instance, access.Read(request.get(), answer.put()));
        EXPECT_RESULT(row.instance, access.Write(request.get(), answer.put()));
        EXPECT_RESULT(row.instance, access.ItemListRequest(id.get()));
        EXPECT_RESULT(row.device, access.ReadRequest(id.get(), request.get()));
        EXPECT_RESULT(row.device, access.WriteRequest(id.get(), request.get()));
        EXPECT_RESULT(row.device, access.CancelRequest(id.get(), &accepted));
    }
}

TEST_F(DataAccess, ItemListsDescribeTheExposedParameters)
{
    const auto add = [&](ULONG number, ULONG flags, ULONG exposure, Variant unit, LONG kinds = 0) {
        ParInfo parameter = Number(number, flags);
        parameter.exposure = exposure;
        parameter.unit = unit;
        parameter.auxInt3 = kinds;
        dtm->AddParameter(parameter);
    };
    // The value of parameter 10 picks one of these texts. Parameter 12 has the number 10 as its
    // unit and so gets "m<A", while 13 refers to 11, no enumeration, and its line shows the number
    // 11.
    const wchar_t* const units[] = {L"4;A", L"5;m<A"};
    ParInfo unitList = Number(10, ParameterFlags::ReadWrite);
    unitList.valueKind = ParameterValueKind::Enumeration;
    unitList.enumeration = MakeBSTRArray(units);
    unitList.exposure = 0x1000;
    dtm->AddParameter(unitList);
    // Two bits in the last argument give two item kinds, alarm and tune. Bit 26 alone, and no bit
    // at all, both come out as others.
    add(11, ParameterFlags::ReadWrite, 0x2000, Variant(L"°C"), 1 | 1 << 25);
    add(12, ParameterFlags::ReadOnly, 0x2000, Variant(10U), 1 << 26);
    add(13, 0, 0x2000, Variant(11U));
    // Exposed to both lists, but disabled, so it appears in neither.
    add(14, ParameterFlags::Disabled, 0x3000, Variant());

    const auto infos = [](const Bstr& text) {
        return Summarize(text, L"FDT/DtmItemInfoList/DtmItemInfo",
                         {L"@fdt:id", L"@fdt:name", L"@fdt:readAccess", L"@fdt:writeAccess", L".//@index", L".//@name",
                          L".//@fdt:idref", L".//UpperRangeDescription//@number"});
    };
    EXPECT_OK(access.GetItemList(answer.put()));
    EXPECT_EQ((Log{L"11 A & B 1 0 °C 100", L"12 A & B 1 m<A 100", L"13 A & B 0 11 100"}), infos(answer));
    EXPECT_EQ((Log{L"alarm", L"tune", L"others", L"others"}), Summarize(answer, L"//ItemKind", {L"@itemKind"}));

    // This list takes the parameters with 0x1000 in their exposure, the synchronous one above
    // those with 0x2000.
    EXPECT_OK(access.HandleItemListRequest(id.get()));
    EXPECT_EQ(Log{L"10 A & B 1"}, infos(frame->responses[L"list 7"]));
}

} // namespace
