/*
 * Tests the XML document in which parameters are exported and imported, and the text shown for a
 * value with labels. A dump picks its parameters by persistence and change; an import looks up
 * each element's parameter and takes its value only if type and number fit exactly. The round trip
 * joins both halves by importing one DTM's dump into a second DTM and comparing their data sets.
 */
#include "tests/parameters/HandlerFixture.h"
#include "tests/support/DecimalComma.h"

namespace
{

using namespace handler_test;

class HandlerDocument : public HandlerFixture
{
protected:
    Bstr Dump(DumpSelection selection, TextView progressText = {})
    {
        Bstr document;
        EXPECT_OK(dtm->DumpParameters(progressText, selection, document));
        return document;
    }
};

TEST_F(HandlerDocument, HoldsTheSelectedParametersInAFixedLayout)
{
    // The old text shows that the result is overwritten: with nothing changed yet, the export
    // succeeds and gives null.
    Bstr exported(L"old");
    ASSERT_OK(dtm->ExportParameters(exported.put()));
    EXPECT_EQ(nullptr, exported.get());

    // Label is changed but not persistent, Delay is both, and Mode is persistent but unchanged. So
    // the combined selection holds Delay alone, and the single ones can be told apart.
    Change(Label, Variant(L"x"));
    Change(Delay, Word(6));
    Set(Delay, ParInfoAttribute::Name, L"\"T\" & t");
    EXPECT_EQ(
        L"<PARAMETERS> \r\n<Parameter \r\n\tid    =\"1002\" \r\n\tstr_id=\"Delay\" \r\n"
        L"\tname  =\"&quot;T&quot; &amp; t\" \r\n\ttype  =\"VT_UI2\" \r\n\tvalue =\"6\" \r\n/> \r\n</PARAMETERS> \r\n",
        Dump(DumpSelection::PersistentAndChanged).str());

    const auto holds = [&](DumpSelection selection, const wchar_t* text) {
        return Dump(selection).view().find(text) != std::wstring::npos;
    };
    EXPECT_TRUE(holds(DumpSelection::Changed, L"Label"));
    EXPECT_FALSE(holds(DumpSelection::Changed, L"Mode"));
    EXPECT_TRUE(holds(DumpSelection::Persistent, L"Mode"));
    EXPECT_FALSE(holds(DumpSelection::Persistent, L"Label"));
    // Without a progress text a dump reports no progress.
    EXPECT_TRUE(dtm->core.progress.empty());
}

// The frame application reads the document, and any component of its process may set the C runtime's locale.
TEST_F(HandlerDocument, WritesARealNumberWithAPointWhateverLocaleTheRuntimeIsIn)
{
    dtm->AddParameter({.id = Unknown, .stringId = Bstr(L"Gain"), .varType = VT_R8, .value = Variant(-1.5)});
    const RuntimeDecimalComma locale;
    // Unless the comma is in force, a point in the document would prove nothing.
    ASSERT_TRUE(locale.IsSet());
    const Bstr document = Dump(DumpSelection::All);
    EXPECT_NE(std::wstring::npos, document.view().find(L"\tvalue =\"-1.500000\"")) << document.str();
}

TEST_F(HandlerDocument, AnImportRestoresWhatWasDumped)
{
    const BYTE bytes[] = {0x00, 0xAB};
    // Chosen for what a document may lose: outer blanks, line breaks, quotes, markup and a
    // character beyond ASCII, then signs, a zero byte and the largest VT_UI2.
    const Variant values[] = {Variant(L" <a>\r\n\t\"\u4E2D\" "),
                              Variant(true),
                              Variant(-1.5),
                              Variant(-7),
                              MakeByteArray(bytes),
                              Word(65535)};
    const auto other = MakeTestDtm();
    ULONG id = Unknown;
    for (const Variant& value : values)
    {
        dtm->AddParameter(
            {.id = id, .stringId = Bstr(L"\"" + std::to_wstring(id)), .varType = value.vt, .value = value});
        // The second DTM gets the same ids and types but no values, so equal data sets can come
        // only from the import. The quote in the string id has to survive as well.
        other->AddParameter({.id = id, .stringId = Bstr(L"\"" + std::to_wstring(id)), .varType = value.vt});
        ++id;
    }
    const Log dumped = DataSet();
    const Bstr document = Dump(DumpSelection::All);

    // From here on DataSet, and the check in TearDown, look at the importing DTM.
    dtm = other;
    ASSERT_OK(dtm->ImportParametersWithProgress(document));
    EXPECT_EQ(dumped, DataSet());
    // Progress begins and ends with 0, and there must be steps in between.
    ASSERT_GT(dtm->core.progress.size(), 2u);
    EXPECT_EQ(0, dtm->core.progress.front());
    EXPECT_EQ(0, dtm->core.progress.back());
}

TEST_F(HandlerDocument, AnElementSetsOneParameterToExactlyItsValueOrNothing)
{
    const struct
    {
        // Placed inside one Parameter element; a case may close that element and open a second
        // one.
        std::wstring attributes;
        // A known string id wins over the number, so the third case sets Delay and not 1001; an
        // unknown one is ignored. The type must be given and match. 65580 is 65536 + 44 and would
        // become 44 if cut to 16 bits, so it must be refused, as must a sign, a fraction or an
        // exponent.
        USHORT current;
        USHORT delay;
    } cases[] = {
        {L"id='1001' type='VT_UI2' value='44'", 44, 5},
        {L"id='1001' str_id='Renamed' type='VT_UI2' value=' 44 '", 44, 5},
        {L"id='1001' str_id='Delay' type='VT_UI2' value='44'", 100, 44},
        {L"id='1001' type='VT_UI2' value='1'/><Parameter str_id='Current' type='VT_UI2' value='44'", 44, 5},
        {L"id='1001' type='VT_UI2' value='44'/><Parameter id='1001' type='VT_UI2' value='1'", 44, 5},
        {L"id='1001' type='VT_I4' value='44'", 100, 5},
        {L"id='1001' value='44'", 100, 5},
        {L"id='1001' type='VT_UI2'", 100, 5},
        {L"id='1001' type='VT_UI2' value=''", 100, 5},
        {L"id='1001' type='VT_UI2' value='65580'", 100, 5},
        {L"id='1001' type='VT_UI2' value='-1'", 100, 5},
        {L"id='1001' type='VT_UI2' value='4.4'", 100, 5},
        {L"id='1001' type='VT_UI2' value='4,4'", 100, 5},
        {L"id='1001' type='VT_UI2' value='4e1'", 100, 5},
    };
    for (const auto& test : cases)
    {
        dtm = MakeTestDtm();
        // A refused element doesn't make the import fail, so only the values show what happened.
        EXPECT_OK(dtm->ImportParameters(Bstr(L"<PARAMETERS><Parameter " + test.attributes + L"/></PARAMETERS>").get()));
        EXPECT_EQ(Describe(Word(test.current)), ValueOf(Current)) << test.attributes;
        EXPECT_EQ(Describe(Word(test.delay)), ValueOf(Delay)) << test.attributes;
    }
}

TEST_F(HandlerDocument, ABrokenOrForeignDocumentChangesNothing)
{
    const std::wstring element = L"<Parameter id='1001' type='VT_UI2' value='44'/>";
    const Log before = DataSet();
    EXPECT_RESULT(E_POINTER, dtm->ImportParameters(nullptr));
    EXPECT_RESULT(E_FAIL, dtm->ImportParameters(Bstr(L"<PARAMETERS>" + element).get()));
    // A well-formed document with another root is skipped without an error, unlike the unclosed
    // one above.
    EXPECT_OK(dtm->ImportParameters(Bstr(L"<OTHER>" + element + L"</OTHER>").get()));
    EXPECT_EQ(before, DataSet());
}

TEST_F(HandlerDocument, AValueIsShownByItsLabels)
{
    // Labels come out escaped for XML. A value without a label is shown as its number, and bits
    // are joined, so 5 = 1 + 4 gives I1 and I3. No bits give one blank, and the text of 261
    // characters gives an empty text.
    const std::tuple<ULONG, Variant, std::wstring> cases[] = {
        {Mode, Word(4), L"I &lt; In"}, {Mode, Word(7), L"7"},  {Inputs, Word(5), L"I1 | I3"},
        {Inputs, Word(0), L" "},       {Delay, Word(1), L"1"}, {Tag, Variant(std::wstring(261, L'x')), L""},
    };
    for (const auto& [id, value, expected] : cases)
    {
        Bstr text;
        EXPECT_OK(dtm->GetEnumerationText(id, value, text));
        EXPECT_EQ(expected, text.str());
    }
}

} // namespace
