// CxtFDT_BaseDTMImpl: the life cycle on its way up, from a data set to a communication object.

#include "dtm/xtFDT_BaseDTMImpl.h"

#include "communication/xtFDT_ChannelContainerImpl.h"
#include "communication/xtFDT_GenericCommClientImpl.h"
#include "dtm/xtFDT_DtmDiagnosisImpl.h"
#include "foundation/FdtVariant.h"
#include "foundation/Text.h"
#include "parameters/xtFDT_ParameterHandlerImpl.h"
#include "platform/OutsidePtr.h"

namespace
{

constexpr wchar_t WorkingCopyList[] = L"WORKING_COPY";

constexpr std::pair<std::wstring_view, UserLevel> UserLevelNames[] = {
    {L"observer", UserLevel::Observer},
    {L"operator", UserLevel::Operator},
    {L"maintenance", UserLevel::Maintenance},
    {L"planningEngineer", UserLevel::PlanningEngineer},
};

// -1 when it is missing.
LONG ReadVersionNumber(IXMLDOMNode* version, TextView attribute)
{
    LONG number = -1;
    ReadXPathI4(version, attribute, number);
    return number;
}

ULONG WithFlag(ULONG flags, ULONG flag, bool set) noexcept
{
    return set ? flags | flag : flags & ~flag;
}

} // namespace

STDMETHODIMP CxtFDT_BaseDTMImpl::Environment(BSTR systemTag, IFdtContainer* container, VARIANT_BOOL* result)
try
{
    RETURN_HR_IF(E_INVALIDARG, !result);
    *result = VARIANT_FALSE;
    RETURN_HR_IF(E_INVALIDARG, !systemTag || !container);

    const auto self = KeepAlive();
    RETURN_HR_IF(S_FALSE, FAILED(SetEnvironment(systemTag, OutsidePtr<IFdtContainer>(container))) ||
                              FAILED(CompleteEnvironment()));
    return Granted(result);
}
CATCH_RETURN()

STDMETHODIMP CxtFDT_BaseDTMImpl::Environment2(BSTR systemTag, IFdtContainer* container, BSTR frameVersion,
                                              VARIANT_BOOL* result)
try
{
    RETURN_HR_IF(E_INVALIDARG, !result);
    *result = VARIANT_FALSE;
    RETURN_HR_IF(E_INVALIDARG, !systemTag || !container || !frameVersion);

    const auto self = KeepAlive();
    RETURN_HR_IF(S_FALSE,
                 FAILED(SetEnvironment(systemTag, OutsidePtr<IFdtContainer>(container))) || m_systemTag.empty());
    RETURN_HR_IF(S_FALSE, FAILED(ReadFrameVersion(frameVersion)) || FAILED(CompleteEnvironment()));
    return Granted(result);
}
CATCH_RETURN()

HRESULT CxtFDT_BaseDTMImpl::SetEnvironment(TextView systemTag, const OutsidePtr<IFdtContainer>& container)
{
    RETURN_HR_IF(E_FAIL, State() != DtmState::NewDataSet && State() != DtmState::DataSetLoaded);
    m_systemTag = Bstr(systemTag);
    RETURN_HR_IF(E_NOINTERFACE, !container.As<IDtmEvents>());
    m_container = container;
    MarshalOutside(m_containerStub, container); // a failure costs only memory

    // A DTM that was released may be given another data set, and another frame application.
    m_releasing = m_fdt121Frame = false;

    Bstr schemaFolder;
    RETURN_IF_FAILED(container->GetXmlSchemaPath(schemaFolder.put()));
    const HRESULT initialized = m_xml.InitializeSchemaCache(schemaFolder);
    if (FAILED(initialized))
        ReportMessage(
            FormatBSTR(L"InitializeSchemaCache returned 0x%X, maybe there is a problem with MSXML.", initialized));
    return initialized;
}

// Fails for anything but FDT 1.2.0 and 1.2.1.
HRESULT CxtFDT_BaseDTMImpl::ReadFrameVersion(TextView text)
{
    XmlDocument document;
    RETURN_HR_IF(E_INVALIDARG, text.empty());
    RETURN_IF_FAILED(m_xml.LoadXMLDocument(text, document));
    const XmlNode version = SelectNode(document.get(), L"FDT/FrameVersion/fdtvers:FDTVersion");
    const LONG major = ReadVersionNumber(version.get(), L"@major");
    const LONG minor = ReadVersionNumber(version.get(), L"@minor");
    const LONG release = ReadVersionNumber(version.get(), L"@release");
    RETURN_HR_IF(E_FAIL, major != 1 || minor != 2 || (release != 0 && release != 1));

    m_fdt121Frame = release == 1;
    if (m_fdt121Frame)
        Channels().BroadcastToChannels(Variant(LONG{AXMSG_FRAME_FDT121}), Variant(1));
    return S_OK;
}

HRESULT CxtFDT_BaseDTMImpl::CompleteEnvironment()
{
    const bool loaded = State() == DtmState::DataSetLoaded;
    if (const HRESULT result = loaded ? InitializeByDeviceType() : S_OK; FAILED(result))
        return AbandonEnvironment(L"Could not initialize according to device type: 0x%08X!", result);

    m_thread.StartThread(GetUnknown());
    m_thread.SetContainer(m_container);
    EnterState(loaded ? DtmState::Initialized : DtmState::EnvironmentSet);
    return S_OK;
}

HRESULT CxtFDT_BaseDTMImpl::AbandonEnvironment(const wchar_t* format, HRESULT failure)
{
    ReportMessage(FormatBSTR(format, failure));
    ReleaseOutside(m_containerStub);
    m_container.reset();
    return failure;
}

STDMETHODIMP CxtFDT_BaseDTMImpl::InitNew(BSTR deviceType, VARIANT_BOOL* result)
try
{
    RETURN_HR_IF(E_POINTER, !result);
    *result = VARIANT_FALSE;
    RETURN_HR_IF(S_FALSE, !deviceType || State() != DtmState::EnvironmentSet);

    const auto self = KeepAlive();
    XmlDocument document;
    RETURN_HR_IF(S_FALSE, FAILED(m_xml.LoadXMLDocument(deviceType, document)));
    const XmlNode element = SelectNode(document.get(), L"FDT/fdt:DtmDeviceType");
    RETURN_HR_IF(S_FALSE, !element || FAILED(GetNodeXML(element.get(), m_deviceType)));
    RETURN_HR_IF(S_FALSE, !IsDeviceTypeSupported(element.get()));
    if (FAILED(InitializeByDeviceType()))
    {
        m_deviceType.reset();
        return S_FALSE;
    }
    EnterState(DtmState::Initialized);
    return Granted(result);
}
CATCH_RETURN()

bool CxtFDT_BaseDTMImpl::IsDeviceTypeSupported(IXMLDOMNode* deviceType)
{
    constexpr wchar_t namePath[] = L"fdt:VersionInformation/@name";
    const auto information = Query<IDtmInformation>();
    Bstr name;
    Bstr text;
    XmlDocument document;
    return information && SUCCEEDED(ReadXPathBSTR(deviceType, namePath, name)) &&
           information->GetInformation(text.put()) == S_OK && SUCCEEDED(m_xml.LoadXMLDocument(text, document)) &&
           FindNodeByValue(document.get(), L"//fdt:DtmDeviceType", namePath, name);
}

HRESULT CxtFDT_BaseDTMImpl::InitializeByDeviceType()
{
    RETURN_HR_IF(E_UNEXPECTED, m_deviceType.empty());

    // A loaded data set has its parameters already.
    if (State() != DtmState::DataSetLoaded)
        RETURN_IF_FAILED(SelectDeviceType());
    RETURN_IF_FAILED(CreateWorkingCopies());
    if (const HRESULT result = InitializeChannels(); FAILED(result))
        return AbandonEnvironment(L"Could not initialize the channels: 0x%08X!", result);

    RETURN_IF_FAILED(OnDeviceTypeInitialized());
    RETURN_IF_FAILED(CommClient().RegisterProtocolParameters());
    return State() >= DtmState::Configured ? MarkModified() : S_OK;
}

// The dialogs work on copies of the parameter lists.
HRESULT CxtFDT_BaseDTMImpl::CreateWorkingCopies()
{
    const auto lists = Query<IxtFDTParamList>();
    RETURN_HR_IF(S_OK, !lists);
    const Variant workingCopy(WorkingCopyList);
    VARIANT_BOOL done = VARIANT_FALSE;
    lists->RemoveList(workingCopy, &done);

    Variant names;
    RETURN_IF_FAILED(lists->GetChildLists(Variant(), names.put(), &done));
    RETURN_HR_IF(S_OK, ElementsOf<VARIANT>(names).empty());
    RETURN_IF_FAILED(lists->AddList(workingCopy, Variant(), Variant(), Variant(), &done));
    for (const VARIANT& element : ElementsOf<VARIANT>(names))
    {
        Bstr name;
        RETURN_IF_FAILED(VariantToBSTR(element, name));
        Diagnosis().CopyParameterList(name, WorkingCopyList, name.str() + L"_DIALOG_COPY");
    }
    return S_OK;
}

HRESULT CxtFDT_BaseDTMImpl::InitializeChannels()
{
    VARIANT_BOOL done = VARIANT_FALSE;
    RETURN_IF_FAILED(Channels().InitChannels(&done));
    return done ? S_OK : E_UNEXPECTED;
}

STDMETHODIMP CxtFDT_BaseDTMImpl::Config(BSTR userInformation, VARIANT_BOOL* result)
try
{
    RETURN_HR_IF(E_INVALIDARG, !result);
    *result = VARIANT_FALSE;
    RETURN_HR_IF(S_FALSE, !userInformation || State() != DtmState::Initialized);

    const auto self = KeepAlive();
    XmlDocument document;
    RETURN_HR_IF(S_FALSE, FAILED(m_xml.LoadXMLDocument(userInformation, document)));
    m_userInformation = Bstr(userInformation);
    Bstr level;
    RETURN_HR_IF(S_FALSE, FAILED(ReadXPathBSTR(document.get(), L"*/FDTUserInformation/@userLevel", level)));
    RETURN_HR_IF(S_FALSE, FAILED(ParseUserLevel(level)));

    EnterState(DtmState::Configured);
    {
        const ModificationBatch batch(*this);
        Parameters().ReapplyAllRelations();
    }
    RETURN_IF_FAILED(ValidateAllParameters());
    return Granted(result);
}
CATCH_RETURN()

HRESULT CxtFDT_BaseDTMImpl::ParseUserLevel(TextView text)
{
    for (const auto& [name, level] : UserLevelNames)
        if (text == name)
            m_userLevel = level;

    // The flag is saved with the data set, so it must be given back as well as taken: the last user may have been an
    // observer. A parameter that every level may edit is left alone; if it is read-only, that is the device's doing.
    for (const ParInfo& parameter : Parameters().Collection())
    {
        const auto minimumLevel = static_cast<UserLevel>(parameter.auxInt1);
        if (minimumLevel <= UserLevel::Observer)
            continue;
        const ULONG flags = WithFlag(parameter.flags, ParameterFlags::Writable, m_userLevel >= minimumLevel);
        RETURN_IF_FAILED(Parameters().SetAttributes(parameter.id, ParInfoAttribute::Flags, {.flags = flags}));
    }
    Notify(Variant(LONG{AXMSG_USER_LEVEL}), Variant(m_userLevel));
    return S_OK;
}

HRESULT CxtFDT_BaseDTMImpl::ValidateAllParameters()
{
    for (const ULONG id : Parameters().Collection().Ids())
    {
        ParInfo stored;
        ULONG verdict = 0;
        RETURN_IF_FAILED(Parameters().GetAttributes(id, ParInfoAttribute::Value | ParInfoAttribute::Flags, stored));
        RETURN_IF_FAILED(Parameters().Validate(id, stored.value, verdict));
        const ULONG flags = WithFlag(stored.flags, ParameterFlags::Invalid, verdict & ParameterFlags::Invalid);
        if (flags != stored.flags)
            Parameters().SetParameterFlags(id, flags);
    }
    return S_OK;
}

STDMETHODIMP CxtFDT_BaseDTMImpl::SetCommunication(IFdtCommunication* communication, VARIANT_BOOL* result)
try
{
    RETURN_HR_IF(E_INVALIDARG, !result);
    *result = VARIANT_FALSE;
    RETURN_HR_IF(S_FALSE, !communication || State() != DtmState::Configured);

    const auto self = KeepAlive();
    RETURN_HR_IF(S_FALSE, FAILED(CommClient().SetCommunication(communication)));
    EnterState(DtmState::CommunicationSet);

    // Not connecting is no failure: the next online operation tries again.
    ConnectAndWait();
    return Granted(result);
}
CATCH_RETURN()
