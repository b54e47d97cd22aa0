/*
 * Records what a DTM tells its container and drives that DTM through its life cycle. Most
 * callbacks become a short text that Hear appends to heard, after which React runs the action that
 * a test stored in on under the same text. Project joins one DTM to one Frame, makes the
 * life-cycle calls through Grants and releases the DTM in its destructor. The builders DeviceType,
 * User and FrameVersion supply the documents for those calls. A new data set needs the order that
 * ConfigureNew keeps: InitNew of the stream interface, environment, device type, user.
 */
#pragma once

// A frame application that a test can make unruly: it refuses, and it calls the DTM from inside any callback.

#include "foundation/Text.h"
#include "interfaces/DtmStates.h"
#include "platform/ComObject.h"
#include "platform/Dispatch.h"
#include "tests/dtm/Documents.h"

#include <algorithm>
#include <map>

namespace scripted
{

class Frame : public FdtDual<IFdtContainer>,
              public FdtDual<IDtmEvents>,
              public FdtDual<IDtmEvents2>,
              public FdtDual<IFdtDialog>
{
public:
    using Interfaces = InterfaceList<IFdtContainer, IDtmEvents, IDtmEvents2, IFdtDialog>;

    // A save is granted whatever agrees says; a frame that disagrees refuses locks and answers
    // dialogs with no.
    STDMETHODIMP SaveRequest(BSTR, VARIANT_BOOL* result) override { return Answer(L"save", true, result); }
    STDMETHODIMP LockDataSet(BSTR, VARIANT_BOOL* result) override { return Answer(L"lock", agrees, result); }
    STDMETHODIMP UnlockDataSet(BSTR, VARIANT_BOOL* result) override { return Answer(L"unlock", agrees, result); }
    STDMETHODIMP GetXmlSchemaPath(BSTR* path) override
    {
        *path = nullptr;
        return S_OK;
    }

    // All ids of one document go into one entry, so a change of 1 and 1066 is heard as "changed 1
    // 1066".
    STDMETHODIMP OnParameterChanged(BSTR, BSTR document) override
    {
        std::wstring entry = L"changed";
        for (const std::wstring& id : Selected(Parsed(document), L"OnParameterChangedDocument/PARAMETERS/*/@id"))
            entry += L' ' + id;
        return Hear(entry);
    }

    // This frame has no schemas, and the DTM says so for each.
    STDMETHODIMP OnErrorMessage(BSTR, BSTR text) override
    {
        // Messages with this prefix skip Hear, so they neither enter heard nor set off a reaction,
        // and a test can compare heard exactly.
        return TextView(text).starts_with(L"::InitializeSchemaCache") ? S_OK : Hear(L"error " + Bstr(text).str());
    }

    STDMETHODIMP OnProgress(BSTR, BSTR title, short percent, VARIANT_BOOL show) override
    {
        // For example "progress Upload 40", with " hidden" at the end when show is FALSE.
        return Hear(FormatBSTR(L"progress %s %d%s", title, percent, show ? L"" : L" hidden").str());
    }

    STDMETHODIMP OnStateChanged(BSTR, BSTR document) override
    {
        // The first two matches form the entry, in the shape "first>second".
        const Texts states = Selected(Parsed(document), L"FDT/DtmStateTransition/*/@fdt:dtmStateMachine");
        return Hear(states.at(0) + L'>' + states.at(1));
    }

    STDMETHODIMP OnOnlineStateChanged(BSTR, VARIANT_BOOL on) override { return Hear(on ? L"online" : L"offline"); }
    STDMETHODIMP OnPreparedToRelease(BSTR) override { return Hear(L"released"); }
    STDMETHODIMP OnPreparedToReleaseCommunication(BSTR) override { return Hear(L"communication released"); }
    STDMETHODIMP OnInvokedFunctionFinished(BSTR id, VARIANT_BOOL) override { return Hear(L"ran " + Bstr(id).str()); }
    STDMETHODIMP OnUploadFinished(BSTR, VARIANT_BOOL ok) override { return Finish(L"uploaded", ok); }
    STDMETHODIMP OnDownloadFinished(BSTR, VARIANT_BOOL ok) override { return Finish(L"downloaded", ok); }
    // Goes to React directly: a test can act on "functions", but heard gets no such entry.
    STDMETHODIMP OnFunctionChanged(BSTR) override { return React(L"functions"); }
    STDMETHODIMP OnApplicationClosed(BSTR) override { return S_OK; }
    STDMETHODIMP OnChannelFunctionChanged(BSTR, BSTR) override { return S_OK; }
    STDMETHODIMP OnPrint(BSTR, BSTR) override { return S_OK; }
    STDMETHODIMP OnNavigation(BSTR) override { return S_OK; }
    STDMETHODIMP OnScanResponse(BSTR, BSTR) override { return S_OK; }

    // The answer is fixed before the reaction runs, so a reaction that changes agrees affects the
    // next question and not this one. The caller owns the detached string.
    STDMETHODIMP UserDialog(BSTR, BSTR question, BSTR* answer) override
    {
        *answer = FormatBSTR(L"<FDT resultMessage='%s'/>", agrees ? L"buttonYes" : L"buttonNo").detach();
        return Hear(L"asked " + Selected(Parsed(question), L"//@title").at(0));
    }

    // An entry that was heard before the call counts too. Empty heard first, as TakeHeard does, to
    // wait for a new one.
    bool Awaits(const std::wstring& entry) const
    {
        return PumpUntil([&] { return std::ranges::count(heard, entry) > 0; });
    }

    // Leaves heard empty, so the next comparison begins with what comes after this call.
    Texts TakeHeard() { return std::exchange(heard, {}); }

    bool agrees = true;
    Texts heard;
    // The entries "uploaded" and "downloaded" are the same for success and failure; the difference
    // is kept here, in the order of arrival.
    std::vector<bool> outcomes; // of the transfers

    // Once each, inside the callback that gives this entry.
    std::map<std::wstring, std::function<void()>> on;

private:
    HRESULT React(const std::wstring& entry)
    {
        // The entry leaves the map before its action runs. The action may therefore store a new
        // one under the same text, or cause the same callback again, without running itself a
        // second time.
        if (const auto reaction = on.extract(entry))
            reaction.mapped()();
        return S_OK;
    }

    HRESULT Hear(const std::wstring& entry)
    {
        // Recorded before the reaction, so callbacks that the reaction causes come after this
        // entry in heard.
        heard.push_back(entry);
        return React(entry);
    }

    HRESULT Finish(const std::wstring& entry, bool succeeded)
    {
        outcomes.push_back(succeeded);
        return Hear(entry);
    }

    HRESULT Answer(const std::wstring& entry, bool answer, VARIANT_BOOL* result)
    {
        *result = ToVariantBool(answer);
        return Hear(entry);
    }
};

class Bag : public IPropertyBag
{
public:
    using Interfaces = InterfaceList<IPropertyBag>;

    STDMETHODIMP Read(LPCOLESTR name, VARIANT* value, IErrorLog*) override
    {
        // The check comes first because operator[] would add an empty value for an unknown name.
        // VariantCopy gives the caller a copy of its own.
        return values.contains(name) ? VariantCopy(value, &values[name]) : E_INVALIDARG;
    }
    STDMETHODIMP Write(LPCOLESTR name, VARIANT* value) override
    {
        // Refuses before the assignment, so a full bag keeps the value it had under this name.
        RETURN_HR_IF(STG_E_MEDIUMFULL, full);
        values[name] = *value;
        return S_OK;
    }

    std::map<std::wstring, Variant> values;
    bool full = false;
};

inline Bstr DeviceType(TextView name = L"QMR07")
{
    return FormatBSTR(
        L"<FDT xmlns='x-schema:DTMInitSchema.xml' xmlns:fdt='x-schema:FDTDataTypesSchema.xml'>"
        L"<fdt:DtmDeviceType nodeId='ID_0'><fdt:VersionInformation name=\"%s\"/></fdt:DtmDeviceType></FDT>",
        EscapeXMLAttribute(name));
}

inline Bstr User(TextView level = L"planningEngineer")
{
    return FormatBSTR(L"<FDT xmlns='x-schema:FDTUserInformationSchema.xml'><FDTUserInformation userLevel='%s'/></FDT>",
                      level);
}

// The text is a whole list of attributes and goes in unescaped, so it must already be well-formed
// XML.
inline Bstr FrameVersion(TextView attributes = L"major='1' minor='2' release='1'")
{
    return FormatBSTR(
        L"<FDT xmlns='x-schema:DTMEnvironmentSchema.xml' xmlns:fdtvers='x-schema:DTMInformationSchema.xml'>"
        L"<FrameVersion><fdtvers:FDTVersion %s/></FrameVersion></FDT>",
        attributes);
}

// Whether a life-cycle call answers S_OK and TRUE. Any other success must be S_FALSE and FALSE.
template <class Interface, class... Parameters>
bool Grants(const ComPtr<Interface>& object, HRESULT (STDMETHODCALLTYPE Interface::*method)(Parameters...),
            auto... arguments)
{
    // 1 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0). A method that leaves the result
    // unwritten is thus expected to give S_OK, yet still counts as not granted.
    VARIANT_BOOL granted = 1;
    const HRESULT result = (object.get()->*method)(arguments..., &granted);
    EXPECT_RESULT(granted ? S_OK : S_FALSE, result);
    return granted == VARIANT_TRUE;
}

// A DTM in its frame. Whatever a test does with it, it must be possible to release it afterwards.
struct Project
{
    explicit Project(ComPtr<IDtm> object) : dtm(std::move(object)) {}

    // The reactions go first, as they may refer to locals of a test that has ended, and the frame
    // agrees again so that it does not refuse a lock during the release. A DTM at Initialized or
    // above is set back to Configured before PrepareToRelease.
    ~Project()
    {
        VARIANT_BOOL released = VARIANT_FALSE;
        frame->on.clear();
        frame->agrees = true;
        // State goes through dtm, so the null check has to stand before it.
        if (dtm && State() >= DtmState::Initialized)
            SetState(DtmState::Configured);
        if (dtm)
            dtm->PrepareToRelease(&released);
    }

    DtmState State() const
    {
        LONG state = 0;
        dtm.As<IxtFdtBaseDTM>()->GetState(&state);
        return static_cast<DtmState>(state);
    }

    void SetState(DtmState state) { dtm.As<IxtFdtBaseDTM>()->SetState(static_cast<LONG>(state)); }

    HRESULT Raise(auto event, const VARIANT& argument = Variant())
    {
        return dtm.As<IxtFdtDtmEvents>()->OnEvent(Variant(event), argument);
    }

    bool Environment(bool fdt121 = false)
    {
        IFdtContainer* container = frame.get();
        // The newer way passes the frame's version document, 1.2.1 by default, along with the tag
        // and the container.
        return fdt121 ? Grants(dtm.As<IDtm2>(), &IDtm2::Environment2, tag.get(), container, FrameVersion().get())
                      : Grants(dtm, &IDtm::Environment, tag.get(), container);
    }

    bool Config(TextView level = L"planningEngineer") { return Grants(dtm, &IDtm::Config, User(level).get()); }

    // Stops at the first step that is refused; the later ones build on it.
    bool ConfigureNew(bool fdt121 = false, TextView level = L"planningEngineer")
    {
        return dtm.As<IPersistStreamInit>()->InitNew() == S_OK && Environment(fdt121) &&
               Grants(dtm, &IDtm::InitNew, DeviceType().get()) && Config(level);
    }

    HRESULT Edit(ULONG id, const Variant& value)
    {
        return dtm.As<IxtFdtParameterHandler4>()->ChangeParameterValue(Variant(id), value);
    }

    Bstr tag{L"Motor1"};
    ComPtr<Frame> frame = MakeObject<Frame>();
    // Declared after frame, so this reference to the DTM is dropped while the project still holds
    // its frame.
    ComPtr<IDtm> dtm;
};

// Throws if the ProgID is not registered or the object cannot be created, so a caller has no null
// to check for.
inline ComPtr<IDtm> RegisteredDtm()
{
    CLSID clsid{};
    ComPtr<IDtm> dtm;
    ThrowIfFailed(CLSIDFromProgID(L"QMR07_R20A.MyDTM", &clsid));
    ThrowIfFailed(CreateInstance(clsid, dtm));
    return dtm;
}

// S_OK means that a DLL has no live objects or locks left. Objects may end a little later than
// their last call, so this suits PumpUntil.
inline bool BothDllsCanUnload()
{
    return CallEntryPoint(L"QMR07_R20A.dll", "DllCanUnloadNow") == S_OK &&
           CallEntryPoint(L"xtFdtToolkit.dll", "DllCanUnloadNow") == S_OK;
}

// Release returns the count that remains, so the pair reads it without changing it: an object with
// one holder gives 1.
inline ULONG ReferencesTo(IUnknown* object)
{
    object->AddRef();
    return object->Release();
}

} // namespace scripted
