/*
 * Joins the online mixins, the parameter handler, the lists and a fake client in one object, so
 * that a transfer runs from the mixins through the DTM's own interfaces and ends in the fake.
 * Transfers of whole lists arrive in Step, which logs the list's ids and lets onStep choose the
 * result; access to single parameters goes to the device map. The fixture sets the core online and
 * adds four parameters, whose starting value matches the map. Tests then change the map, onStep or
 * the core's state and look at the log and the counters.
 */
#pragma once

// The three online mixins on a real parameter handler and real lists, with a map in place of the communication client.

#include "communication/xtFDT_DataAccessImpl.h"
#include "communication/xtFDT_OnlineDiagnosisImpl.h"
#include "communication/xtFDT_OnlineParameterImpl.h"
#include "parameters/xtFDT_ParameterHandlerImpl.h"
#include "parameters/xtFDT_ParameterListImpl.h"
#include "platform/SafeArray.h"
#include "tests/support/FakeDtmCore.h"
#include "tests/support/Testing.h"

#include <map>

namespace online
{

using Log = std::vector<std::wstring>;

inline constexpr ULONG Setting = 1000;  // 0 to 100
inline constexpr ULONG Measured = 1001; // read-only
inline constexpr ULONG Second = 1002;   // like Setting
inline constexpr ULONG Local = 4;       // not in the device

// DtmMixin is a virtual base, so this class can use Dtm() while TestDtm supplies it. The methods
// that return E_NOTIMPL are not needed by the transfers tested here.
class FakeClient : public ToolkitDual<IxtFdtCommunicationClient4>,
                   public ToolkitDual<IxtFdtSyncCommunicationClient>,
                   public ToolkitDual<IxtFDTCommClientTransferParamList2>,
                   public ToolkitDual<IxtFdtDirectParameterAccess>,
                   public virtual DtmMixin
{
public:
    using Interfaces = InterfaceList<IxtFdtCommunicationClient4, IxtFdtSyncCommunicationClient,
                                     IxtFDTCommClientTransferParamList2, IxtFdtDirectParameterAccess>;

    // The 5 equals the value the fixture gives its parameters, so device and data set agree until
    // a test changes one of them.
    std::map<ULONG, USHORT> device{{Setting, 5}, {Measured, 5}, {Second, 5}}; // a missing id does not answer
    // One line for each list transfer, such as "read T 1000 1001". The group hooks of the transfer
    // tests write here too, which shows their order relative to the transfers.
    Log steps;
    // Runs in the middle of a list transfer, so it can also look at locks and batches while they
    // are held.
    std::function<HRESULT()> onStep = [] { return S_OK; };

    STDMETHODIMP SetCommunication(IUnknown*) override { return E_NOTIMPL; }
    STDMETHODIMP ReadRequest(VARIANT, VARIANT_BOOL*) override { return E_NOTIMPL; }
    STDMETHODIMP WriteRequest(VARIANT, VARIANT, VARIANT_BOOL*) override { return E_NOTIMPL; }
    STDMETHODIMP ReservedMethod10() override { return E_NOTIMPL; }
    STDMETHODIMP ReservedMethod11() override { return E_NOTIMPL; }
    STDMETHODIMP ReservedMethod12() override { return E_NOTIMPL; }
    STDMETHODIMP WriteDirect(VARIANT, VARIANT) override { return E_NOTIMPL; }
    STDMETHODIMP CancelTransfer(BSTR, VARIANT_BOOL*) override { return S_FALSE; }

    STDMETHODIMP ReadDirect(VARIANT id, VARIANT* value) override
    {
        // The check has to come before the index operator, which would add a missing id with the
        // value 0 and so make it answer from then on. The id is read as VT_UI4 without a test of
        // its type.
        RETURN_HR_IF(E_FAIL, !device.contains(id.ulVal));
        *value = Variant(device[id.ulVal]).detach();
        return S_OK;
    }

    // Reports the outcome to the parameter handler even if the device did not answer, with an
    // empty value in that case. The result returned is the handler's; whether the read worked is
    // told by done alone.
    STDMETHODIMP Read(VARIANT id, VARIANT_BOOL* done) override
    {
        Variant value;
        *done = ToVariantBool(SUCCEEDED(ReadDirect(id, value.put())));
        return Dtm().Query<IxtFdtParameterHandler4>()->SetTransferResult(*done, id, value, nullptr);
    }

    // Changes only ids that the device already has, so a write cannot bring back a parameter that
    // a test removed. The refusal shows in done, not in the result. The value has to be a VT_UI2.
    STDMETHODIMP Write(VARIANT id, VARIANT value, VARIANT_BOOL* done) override
    {
        *done = ToVariantBool(device.contains(id.ulVal));
        if (*done)
            device[id.ulVal] = value.uiVal;
        return S_OK;
    }

    STDMETHODIMP TransferParameters(VARIANT list, BSTR name, LONG mode, VARIANT_BOOL* done) override
    {
        // Any mode other than TransferFromDevice is logged as a write.
        return Step(mode == TransferFromDevice ? L"read" : L"write", list, name, done);
    }

    STDMETHODIMP TransferParameterList(VARIANT list, BSTR name, LONG, VARIANT_BOOL* done) override
    {
        // Has a word of its own in the log, so a test can tell which of the two transfer methods
        // was called.
        return Step(L"download", list, name, done);
    }

private:
    HRESULT Step(std::wstring text, const VARIANT& list, TextView name, VARIANT_BOOL* done)
    {
        // The ids are fetched during the call, because the list may be a temporary one that is
        // gone after the transfer.
        Variant items;
        Dtm().Query<IxtFDTParamList>()->GetListItems(list, items.put(), done);
        text += L" " + std::wstring(name);
        for (const VARIANT& id : ElementsOf<VARIANT>(items))
            text += L" " + std::to_wstring(id.ulVal);
        // Logged before onStep runs, so that onStep finds the current transfer counted in steps.
        steps.push_back(text);
        // Replaces what GetListItems left in done. S_FALSE counts as not done, although it is no
        // error code.
        const HRESULT result = onStep();
        *done = ToVariantBool(result == S_OK);
        return result;
    }
};

// The using declarations in the public part open members of the mixins to the tests. Parts that
// ask the core's object for an interface reach the other parts of this same object.
class TestDtm : public CxtFDT_OnlineParameterImpl,
                public CxtFDT_OnlineDiagnosisImpl,
                public CxtFDT_DataAccessImpl,
                public CxtFDT_ParameterHandlerImpl,
                public CxtFDT_ParameterListImpl,
                public FakeClient,
                public ToolkitDual<IxtFdtDtmEvents>
{
public:
    using Interfaces = InterfaceList<CxtFDT_OnlineParameterImpl::Interfaces, CxtFDT_OnlineDiagnosisImpl::Interfaces,
                                     CxtFDT_DataAccessImpl::Interfaces, CxtFDT_ParameterHandlerImpl::Interfaces,
                                     CxtFDT_ParameterListImpl::Interfaces, FakeClient::Interfaces, IxtFdtDtmEvents>;
    using CxtFDT_OnlineDiagnosisImpl::CompareListOnline;
    using CxtFDT_OnlineParameterImpl::m_recordParameters;
    using CxtFDT_OnlineParameterImpl::m_transferGroups;

    FakeDtmCore core;
    // Goes up when an audit transaction event carries a non-zero argument and down when it carries
    // zero; 0 therefore means that each one begun was also ended.
    int openTransactions = 0;

    STDMETHODIMP OnEvent(VARIANT event, VARIANT argument) override
    {
        // Read requests are raised as events, so they are led back into the real mixin here.
        // Events not handled below are accepted and ignored.
        if (DtmEvent{event.ulVal} == DtmEvent::ReadParameter)
            return ReadParameterOnline(argument);
        if (DtmEvent{event.ulVal} == DtmEvent::AuditTransaction)
            openTransactions += argument.iVal ? 1 : -1;
        return S_OK;
    }

protected:
    DtmCore& Dtm() override { return core; }
    CxtFDT_ParameterHandlerImpl& Parameters() override { return *this; }
};

class OnlineFixture : public ::testing::Test
{
protected:
    OnlineFixture()
    {
        // The core must know the object before a transfer starts, since FakeClient finds the
        // parameter handler and the lists through it.
        core.object = AsUnknown(dtm.get());
        core.state = DtmState::Online;
        dtm->AddParameter(Number(Local, ParameterFlags::ReadWrite, ParameterOrigin::Dtm));
        dtm->AddParameter(Number(Setting, ParameterFlags::ReadWrite));
        dtm->AddParameter(Number(Measured, ParameterFlags::ReadOnly));
        dtm->AddParameter(Number(Second, ParameterFlags::ReadWrite));
    }

    static ParInfo Number(ULONG id, ULONG flags, ParameterOrigin origin = ParameterOrigin::Device)
    {
        // The ampersand in the name has to be escaped wherever the name goes into an XML document.
        return MakeParInfo({.origin = origin,
                            .id = id,
                            .name = Bstr(L"A & B"),
                            .varType = VT_UI2,
                            .minimum = Variant(0),
                            .maximum = Variant(100),
                            .defaultValue = Variant(5),
                            .value = Variant(5),
                            .flags = flags});
    }

    // An empty parent puts the list at the top level. A failed ASSERT leaves only this helper; the
    // test itself goes on.
    void AddList(const wchar_t* name, const Variant& parent, std::initializer_list<Variant> ids)
    {
        VARIANT_BOOL done = VARIANT_FALSE;
        ASSERT_OK(dtm->AddListChecked(Variant(name), parent));
        ASSERT_OK(dtm->AddListItems(Variant(name), MakeList(ids), &done));
    }

    // Has to be declared before core, which is bound to a member of this object.
    ComPtr<TestDtm> dtm = MakeObject<TestDtm>();
    FakeDtmCore& core = dtm->core;
};

} // namespace online
