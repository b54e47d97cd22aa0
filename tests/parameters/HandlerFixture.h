/*
 * Gives the handler tests one object that is both the handler and everything around it. TestDtm
 * joins the two implementation classes with Surroundings, and core.object points back to it, so
 * whatever the handler sends to controls, audit trail or connection arrives at the same object. A
 * device request runs in a circle within one call: from the handler to Transfer and through
 * SetTransferResult back to the handler. What arrives is noted in log in its order, and
 * HandlerFixture offers short ways to change parameters and to compare them as text.
 */
#pragma once

// The parameter handler with a few parameters, inside a DTM that writes down what it is told.

#include "foundation/Enumerations.h"
#include "parameters/xtFDT_ParameterHandlerImpl.h"
#include "parameters/xtFDT_ParameterListImpl.h"
#include "tests/support/FakeDtmCore.h"
#include "tests/support/Testing.h"

#include <map>

namespace handler_test
{

using Log = std::vector<std::wstring>;

inline constexpr ULONG Tag = ParameterId::Tag;           // text of at most 9 characters
inline constexpr ULONG Label = ParameterId::SystemLabel; // text, not persistent
inline constexpr ULONG Measured = 1000;                  // read-only
inline constexpr ULONG Current = 1001;                   // 10 to 500
inline constexpr ULONG Delay = 1002;                     // 0 to 99
inline constexpr ULONG Mode = 1003;                      // 0, 1 or 4
inline constexpr ULONG Inputs = 1004;                    // the bits 1, 2 and 4
inline constexpr ULONG Unknown = 4711;

// A plain number such as 44 would become VT_I4; the device parameters here are VT_UI2, and several
// tests depend on the exact type.
inline Variant Word(USHORT value)
{
    return Variant(value);
}

inline Variant TextArray(std::initializer_list<const wchar_t*> texts)
{
    // The span only borrows the texts, whose array lives until the call is over.
    return MakeBSTRArray(std::span(texts.begin(), texts.size()));
}

// The DTM's open controls, audit trail, translation and connection. The device answers inside the request.
class Surroundings : public ToolkitDual<IxtFdtActiveXContainer>,
                     public ToolkitDual<IxtFdtAuditTrail>,
                     public ToolkitDual<IxtFdtDtmEvents>,
                     public ToolkitDual<IxtFdtTranslation>,
                     public ToolkitDual<IxtFdtCommunicationClient4>,
                     public ToolkitDual<IxtFdtSyncCommunicationClient>
{
public:
    using Interfaces = InterfaceList<IxtFdtActiveXContainer, IxtFdtAuditTrail, IxtFdtDtmEvents, IxtFdtTranslation,
                                     IxtFdtCommunicationClient4, IxtFdtSyncCommunicationClient>;

    // One line for each call, in the order of arrival, so a test can check the sequence as well as
    // the content.
    Log log;
    std::map<ULONG, USHORT> device; // it refuses the parameters that it does not have
    // Translated texts by their XPath; it is empty unless a test fills it, and then no text is
    // found.
    std::map<std::wstring, std::wstring> translations;

    STDMETHODIMP SendActiveXMessage(VARIANT message, VARIANT data) override
    {
        // A message that is not listed makes at() throw, so a new message can't slip through a
        // test unnoticed.
        static const std::map<ULONG, std::wstring> names{
            {AXMSG_PARAMETER_CHANGED, L"changed"}, {AXMSG_DEVICE_VALUE_CHANGED, L"device"},
            {AXMSG_PARAMETER_STATE, L"state"},     {AXMSG_PARAMETER_INFO_CHANGED, L"info"},
            {AXMSG_DATA_COUNTER, L"counter"},      {AXMSG_RELATION_DONE, L"done"},
            {AXMSG_PARAMETER_NOTIFY, L"notify"}};
        // Data with two elements is taken as id and value and gives a line like "device 1001
        // VT_UI2 250". Anything else is described as a whole.
        const auto pair = ElementsOf<VARIANT>(data);
        return pair.size() == 2 ? Note(names.at(message.ulVal), pair[0], Describe(pair[1]))
                                : Note(names.at(message.ulVal) + L' ' + Describe(data));
    }
    STDMETHODIMP SendMessageToControls(VARIANT id, BSTR text, VARIANT) override
    {
        return Note(L"error", id, TextView(text).c_str());
    }
    STDMETHODIMP VariableEvent(BSTR, BSTR name, BSTR from, BSTR to) override
    {
        // Gives lines of the form "audit name: old -> new".
        return Note(std::wstring(L"audit ") + name + L": " + from + L" -> " + to);
    }
    STDMETHODIMP OnEvent(VARIANT event, VARIANT id) override { return Note(L"event", id, Describe(event)); }
    // The text is detached from its Bstr, so the caller owns it and has to free it. If nothing is
    // found, the text is null and the call still succeeds.
    STDMETHODIMP GetLocalizedText(BSTR xpath, BSTR* text, VARIANT_BOOL* found) override
    {
        *found = ToVariantBool(translations.contains(xpath));
        *text = *found ? Bstr(translations[xpath]).detach() : nullptr;
        return S_OK;
    }
    // Requests and synchronous calls behave alike here; only the word in the log tells which way
    // the handler chose.
    STDMETHODIMP ReadRequest(VARIANT id, VARIANT_BOOL* done) override { return Transfer(L"request read", id, done); }
    STDMETHODIMP Read(VARIANT id, VARIANT_BOOL* done) override { return Transfer(L"read", id, done); }
    STDMETHODIMP WriteRequest(VARIANT id, VARIANT value, VARIANT_BOOL* done) override
    {
        return Transfer(L"request write", id, done, &value);
    }
    STDMETHODIMP Write(VARIANT id, VARIANT value, VARIANT_BOOL* done) override
    {
        return Transfer(L"write", id, done, &value);
    }

    // The interfaces demand these methods too. They answer E_NOTIMPL and leave no trace in the
    // log.
    STDMETHODIMP GetFunctionList(BSTR*) override { return E_NOTIMPL; }
    STDMETHODIMP SetFunctionOpen(BSTR, IUnknown*) override { return E_NOTIMPL; }
    STDMETHODIMP SetControlsState(LONG) override { return E_NOTIMPL; }
    STDMETHODIMP RequestCloseControl(BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
    STDMETHODIMP RequestOpenFunction(LONG, VARIANT_BOOL*) override { return E_NOTIMPL; }
    STDMETHODIMP EnableFunction(LONG, LONG) override { return E_NOTIMPL; }
    STDMETHODIMP ShowUserMessage(BSTR, BSTR, VARIANT, LONG*) override { return E_NOTIMPL; }
    STDMETHODIMP Transaction(VARIANT_BOOL, VARIANT_BOOL*) override { return E_NOTIMPL; }
    STDMETHODIMP TrailDocument(BSTR) override { return E_NOTIMPL; }
    STDMETHODIMP StatusEvent(BSTR, VARIANT, VARIANT, BSTR, BSTR) override { return E_NOTIMPL; }
    STDMETHODIMP FunctionEvent(BSTR, BSTR) override { return E_NOTIMPL; }
    STDMETHODIMP GetLanguageCount(LONG*) override { return E_NOTIMPL; }
    STDMETHODIMP GetLanguageLCID(LONG, ULONG*) override { return E_NOTIMPL; }
    STDMETHODIMP SelectLanguage(ULONG, VARIANT_BOOL*) override { return E_NOTIMPL; }
    STDMETHODIMP LoadTranslationXML(BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
    STDMETHODIMP NodeExists(BSTR, VARIANT_BOOL*) override { return E_NOTIMPL; }
    STDMETHODIMP SetCommunication(IUnknown*) override { return E_NOTIMPL; }
    STDMETHODIMP ReservedMethod10() override { return E_NOTIMPL; }
    STDMETHODIMP ReservedMethod11() override { return E_NOTIMPL; }
    STDMETHODIMP ReservedMethod12() override { return E_NOTIMPL; }

    // Returns S_OK so that the interface methods can end with it directly.
    HRESULT Note(std::wstring entry)
    {
        log.push_back(std::move(entry));
        return S_OK;
    }

private:
    HRESULT Note(const std::wstring& what, const VARIANT& id, const std::wstring& detail = {})
    {
        // The text would look the same for an id of another integer type, so the type is checked
        // here for every noted id.
        EXPECT_EQ(VT_UI4, id.vt);
        // The second blank is added only with a detail, so an error without text reads "error
        // 1002" with nothing after it.
        return Note(what + L' ' + std::to_wstring(id.ulVal) + (detail.empty() ? L"" : L" ") + detail);
    }

    // Like a connection object, it does not pass on what the DTM makes of the result.
    HRESULT Transfer(const wchar_t* what, const VARIANT& id, VARIANT_BOOL* done, const VARIANT* written = nullptr)
    {
        // Noted before the device decides, so a refused request shows in the log too. An empty log
        // therefore means that the handler sent none.
        Note(what, id);
        *done = ToVariantBool(device.contains(id.ulVal));
        // A refusal is not a failure: the call succeeds and done stays false.
        if (!*done)
            return S_OK;
        // The member is read without conversion, so the handler must pass the value as VT_UI2.
        if (written)
            device[id.ulVal] = written->uiVal;
        // The handler is reached through its interface, because this class doesn't derive from it.
        // So Surroundings can answer only as part of an object that offers
        // IxtFdtParameterHandler4. A written value comes back as the result in the same way as a
        // read one.
        QueryAs<IxtFdtParameterHandler4>(AsUnknown(this))
            ->SetTransferResult(VARIANT_TRUE, id, Word(device[id.ulVal]), nullptr);
        return S_OK;
    }
};

// Its interface list joins those of the three bases, so a query on any of them reaches the others.
class TestDtm : public CxtFDT_ParameterHandlerImpl, public CxtFDT_ParameterListImpl, public Surroundings
{
public:
    using Interfaces = InterfaceList<CxtFDT_ParameterHandlerImpl::Interfaces, CxtFDT_ParameterListImpl::Interfaces,
                                     Surroundings::Interfaces>;

    // Has to be set before the handler is used, since this is the object on which it looks for its
    // partners.
    TestDtm() { core.object = AsUnknown(this); }

    FakeDtmCore core;

    // What the relation hooks answer, where that is not to be their default.
    std::optional<bool> allow;
    Variant enumeration;

private:
    DtmCore& Dtm() override { return core; }

    std::optional<bool> OnEnableRelation(const Relation& relation) override
    {
        // Asks whether an answer is set, not what it is: with allow set to false the hook answers
        // false and the default isn't consulted.
        return allow ? allow : CxtFDT_ParameterHandlerImpl::OnEnableRelation(relation);
    }
    std::optional<bool> OnWriteAccessRelation(const Relation& relation) override
    {
        return allow ? allow : CxtFDT_ParameterHandlerImpl::OnWriteAccessRelation(relation);
    }
    HRESULT OnEnumerationRelation(const Relation& relation, Variant& list) override
    {
        // Replaces what the list held, even with an empty VARIANT; in that case the default then
        // fills it.
        list = enumeration;
        return list.vt != VT_EMPTY ? S_OK : CxtFDT_ParameterHandlerImpl::OnEnumerationRelation(relation, list);
    }
};

// The value serves as the default too, so a new parameter starts at its default. All four numbers
// are stored as VT_UI2.
inline ParInfo DeviceParameter(ULONG id, const wchar_t* name, USHORT minimum, USHORT maximum, USHORT value)
{
    return MakeParInfo({.origin = ParameterOrigin::Device,
                        .id = id,
                        .name = Bstr(name),
                        .varType = VT_UI2,
                        .minimum = Word(minimum),
                        .maximum = Word(maximum),
                        .defaultValue = Word(value),
                        .value = Word(value)});
}

inline ComPtr<TestDtm> MakeTestDtm()
{
    ParInfo measured = DeviceParameter(Measured, L"Measured ", 0, 65535, 0);
    // Assigned and not added, so the flags that MakeParInfo chose are dropped and the parameter
    // isn't writable.
    measured.flags = ParameterFlags::ReadOnly;
    // The start value 1 lies outside the bounds 0 and 0; for this parameter the entries below name
    // the valid values.
    ParInfo mode = DeviceParameter(Mode, L"Mode", 0, 0, 1);
    mode.valueKind = ParameterValueKind::Enumeration;
    // An entry is the value, a semicolon and the label. The < in the last label lets a test see
    // whether labels are escaped for XML.
    mode.enumeration = TextArray({L"0;Off", L"1;On", L"4;I < In"});
    ParInfo inputs = DeviceParameter(Inputs, L"Inputs", 0, 0, 0);
    inputs.valueKind = ParameterValueKind::BitEnumeration;
    inputs.enumeration = TextArray({L"1;I1", L"2;I2", L"4;I3"});

    auto dtm = MakeObject<TestDtm>();
    // The parameters are deliberately easy to tell apart by order: Mode and Inputs come before
    // Current and Delay although their ids are higher, and a test relies on that.
    for (const ParInfo& parameter :
         {measured, mode, inputs, DeviceParameter(Current, L"Current", 10, 500, 100),
          DeviceParameter(Delay, L"Delay", 0, 99, 5),
          MakeParInfo(
              {.id = Tag, .name = Bstr(L"Tag"), .varType = VT_BSTR, .maximum = Variant(L"9"), .value = Variant(L"M1")}),
          MakeParInfo({.id = Label, .name = Bstr(L"Label"), .varType = VT_BSTR, .persistent = FALSE})})
        dtm->AddParameter(parameter);
    return dtm;
}

class HandlerFixture : public ::testing::Test
{
protected:
    // A batch that was opened and not closed fails the test. Only the DTM held at the end is
    // checked, so one that a test replaced earlier is not.
    void TearDown() override { EXPECT_EQ(0, dtm->core.openBatches); }

    // The result of the search is used unchecked here and in the next two methods, so the id must
    // exist in the DTM.
    std::wstring ValueOf(ULONG id) const { return Describe(dtm->FindParameter(id)->value); }
    std::wstring DeviceValueOf(ULONG id) const { return Describe(dtm->FindParameter(id)->deviceValue); }
    ULONG FlagsOf(ULONG id) const { return dtm->FindParameter(id)->flags; }
    // Changes the value the way a user's input would reach it, through ChangeParameterValue, while
    // Set below writes a single attribute.
    HRESULT Change(ULONG id, const VARIANT& value) { return dtm->ChangeParameterValue(Variant(id), value); }
    // Empties the log as it returns it, so the next check sees only what came after this one.
    Log TakeLog() { return std::exchange(dtm->log, {}); }

    // The type of the value decides the type of the VARIANT, so pass Word for a VT_UI2. A failed
    // assertion leaves only this method, and the test goes on.
    template <class Value>
    void Set(ULONG id, ULONG attribute, Value value)
    {
        ASSERT_OK(dtm->SetParameterAttribute(Variant(id), Variant(attribute), Variant(value)));
    }

    // Values and flags of all parameters.
    Log DataSet() const
    {
        // One line for each parameter in the order of the collection. Tests take it before and
        // after a call to show that nothing changed; names, limits and device values are not part
        // of it.
        Log lines;
        for (const ParInfo& parameter : dtm->Collection())
            lines.push_back(Describe(parameter.value) + L" flags " + std::to_wstring(parameter.flags));
        return lines;
    }

    // Created with the fixture, which GoogleTest builds anew for each test. A test may put another
    // DTM here, and the helpers then use that one.
    ComPtr<TestDtm> dtm = MakeTestDtm();
    // Receives the answer of the transfer calls and keeps it until the next one, so check it right
    // after the call.
    VARIANT_BOOL done = VARIANT_FALSE;
};

// The flags of a writable device parameter that nothing has happened to.
inline constexpr ULONG Untouched = ParameterFlags::ReadWrite | ParameterFlags::NoDeviceValue;

} // namespace handler_test
