/*
 * Drives a DTM through its life in a simulated frame and turns the frame's calls into short words
 * that tests compare. Each call arrives in Hear, which updates the stall clock, translates the
 * call with EntryFor, stores the result and then runs a reaction that the test left for it.
 * Opening follows a fixed order of steps, and the destructor undoes whatever state a test ended
 * in.
 */
#include "tests/support/Project.h"

namespace
{

// In milliseconds, as GetTickCount64 counts.
constexpr ULONGLONG StallTime = 9000;

// Empty for a call that the tests do not follow in this way.
std::wstring EntryFor(const workbench::FrameCall& call)
{
    static const std::map<std::wstring, std::wstring> words{
        {L"SaveRequest", L"save"},
        {L"LockDataSet", L"lock"},
        {L"UnlockDataSet", L"unlock"},
        {L"OnUploadFinished", L"uploaded"},
        {L"OnDownloadFinished", L"downloaded"},
        {L"OnFunctionChanged", L"functions"},
        {L"OnPreparedToRelease", L"released"},
        {L"OnPreparedToReleaseCommunication", L"communication released"},
    };
    const auto& [method, arguments] = call;
    // Needs at least one argument, even for methods whose arguments are not used.
    const std::wstring& last = arguments.back();
    if (words.contains(method))
        return words.at(method);
    if (method == L"OnOnlineStateChanged")
        return last == L"TRUE" ? L"online" : L"offline";
    if (method == L"OnInvokedFunctionFinished")
        return L"ran " + arguments.front();
    // Gives "progress", the second and third arguments, and " hidden" unless the last one is TRUE.
    if (method == L"OnProgress")
        return L"progress " + arguments[1] + L' ' + arguments[2] + (last == L"TRUE" ? L"" : L" hidden");
    // The first title in the dialog's document; at() throws if there is none.
    if (method == L"UserDialog")
        return L"asked " + Selected(Parsed(last), L"//@title").at(0);

    // Without a schema folder the DTM complains of each schema.
    if (method == L"OnErrorMessage" && !last.starts_with(L"::InitializeSchemaCache"))
        return L"error " + last;
    if (method == L"OnStateChanged")
    {
        // The two states in document order, joined as "before>after".
        const Texts states = Selected(Parsed(last), L"FDT/DtmStateTransition/*/@fdt:dtmStateMachine");
        return states.at(0) + L'>' + states.at(1);
    }
    if (method != L"OnParameterChanged")
        return {};
    // Changes of parameters 3 and 7 in one document give "changed 3 7".
    std::wstring entry = L"changed";
    for (const std::wstring& id : Selected(Parsed(last), L"OnParameterChangedDocument/PARAMETERS/*/@id"))
        entry += L' ' + id;
    return entry;
}

} // namespace

Bstr DeviceType(TextView name)
{
    return workbench::DeviceTypeDocument(
        FormatBSTR(L"<fdt:DtmDeviceType nodeId='ID_0'><fdt:VersionInformation name=\"%s\"/></fdt:DtmDeviceType>",
                   EscapeXMLAttribute(name)));
}

// The other constructor hooks up the frame first, so calls made during Create are heard. As it has
// then completed, the destructor runs even if Create throws.
Project::Project() : Project(nullptr)
{
    ThrowIfFailed(Create());
}

Project::Project(ComPtr<IDtm> dtm) : Device({.version = FdtVersion::Fdt12})
{
    Attach(std::move(dtm));
    Frame().onCall = [this](const workbench::FrameCall& call) { Hear(call); };
    Frame().onQuestion = [this](const workbench::UserQuestion&) { return userAnswer; };
}

Project::~Project()
{
    // Reactions, refusals and scripted faults of the test must not interfere with the calls below.
    on.clear();
    userAnswer = L"buttonYes";
    Frame().grantsLock = Frame().grantsUnlock = true;
    Relay().onTransaction = nullptr;
    if (!Dtm())
        return;
    // The connection goes first, then the state falls back to Configured, and just then is the DTM
    // asked to prepare for its release.
    Disconnect();
    if (State() >= DtmState::Initialized)
        SetState(DtmState::Configured);
    workbench::Ask(Detach().get(), &IDtm::PrepareToRelease);
}

HRESULT Project::OpenNew(FdtVersion version, TextView userLevel)
{
    SetVersion(version);
    // S_FALSE counts as a failure here too, which RETURN_IF_FAILED would let pass.
    RETURN_HR_IF(E_FAIL, As<IPersistStreamInit>()->InitNew() != S_OK);
    RETURN_IF_FAILED(SetEnvironment());
    RETURN_IF_FAILED(SetDeviceType());
    return Configure(userLevel);
}

HRESULT Project::OpenSaved(std::span<const BYTE> dataSet, TextView userLevel)
{
    RETURN_HR_IF(E_FAIL, Load(dataSet) != S_OK);
    RETURN_IF_FAILED(SetEnvironment());
    return Configure(userLevel);
}

HRESULT Project::Load(std::span<const BYTE> dataSet)
{
    return As<IPersistStreamInit>()->Load(MakeMemoryStream(dataSet).get());
}

Bytes Project::Saved()
{
    ComPtr<IStream> stream;
    EXPECT_OK(Save(stream));
    return ContentOf(stream.get());
}

std::map<ULONG, USHORT> Project::DataSet()
{
    std::map<ULONG, USHORT> values;
    EXPECT_OK(GetValues(values));
    return values;
}

// Yields the state numbered 0 if the call leaves its output untouched.
DtmState Project::State() const
{
    LONG state = 0;
    As<IxtFdtBaseDTM>()->GetState(&state);
    return static_cast<DtmState>(state);
}

void Project::SetState(DtmState state)
{
    As<IxtFdtBaseDTM>()->SetState(static_cast<LONG>(state));
}

HRESULT Project::Edit(ULONG parameterId, const Variant& value)
{
    return As<IxtFdtParameterHandler4>()->ChangeParameterValue(Variant(parameterId), value);
}

std::wstring Project::Value(ULONG parameterId) const
{
    Variant value;
    EXPECT_OK(As<IxtFdtParameterHandler4>()->GetParameterValue(Variant(parameterId), value.put()));
    return Describe(value);
}

// An entry already in heard satisfies this at once. Call TakeHeard first to wait for a new one.
bool Project::Awaits(const std::wstring& entry) const
{
    return PumpUntil([&] { return TimesHeard(entry) > 0; });
}

// Also counts the silence still going on, not just gaps that a later call has ended.
bool Project::HasStalled() const
{
    return m_stalled || GetTickCount64() - m_lastCall >= StallTime;
}

void Project::Hear(const workbench::FrameCall& call)
{
    // Must precede the new time stamp: after a gap of 9500 ms the stall would otherwise be
    // forgotten with this call.
    m_stalled = HasStalled();
    m_lastCall = GetTickCount64();

    const std::wstring entry = EntryFor(call);
    if (entry == L"uploaded" || entry == L"downloaded")
        outcomes.push_back(call.arguments.back() == L"TRUE");
    if (!entry.empty() && entry != L"functions")
        heard.push_back(entry);
    // Taken out of the map before it runs, so a reaction can register another for the same entry.
    // It comes last and therefore finds the entry and outcome already stored.
    if (const auto reaction = on.extract(entry))
        reaction.mapped()();
}
