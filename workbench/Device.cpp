#include "workbench/Device.h"

#include "foundation/GuidText.h"
#include "foundation/Xml.h"
#include "parameters/DeviceTable.h"
#include "workbench/FrameDocuments.h"

#include <algorithm>
#include <ranges>

namespace workbench
{
namespace
{

constexpr wchar_t DtmProgId[] = L"QMR07_R20A.MyDTM";
constexpr wchar_t WholeDataSet[] = L"FDT";
constexpr DWORD TransferTimeLimit = 120'000;

HRESULT Strictly(HRESULT result) noexcept
{
    return result == S_FALSE ? E_FAIL : result;
}

// Calls a method whose last parameter is a document.
template <class I, class Method, class... Arguments>
HRESULT AskForDocument(XmlDocument& document, const ComPtr<I>& object, Method method, Arguments... arguments)
{
    RETURN_HR_IF(E_NOINTERFACE, !object);
    Bstr text;
    RETURN_IF_FAILED(Strictly((object.get()->*method)(arguments..., text.put())));
    return CreateXMLDocument(text, document);
}

} // namespace

HRESULT RegisterFdtTypeLibrary()
{
    ComPtr<ITypeLib> library;
    RETURN_HR_IF(S_OK, SUCCEEDED(LoadRegTypeLib(LIBID_FdtLib, 1, 0, LOCALE_NEUTRAL, library.put())));
    return LoadTypeLibEx(ModuleFileName().c_str(), REGKIND_REGISTER, library.put());
}

Device::Device(DeviceOptions options)
    : m_options(std::move(options)), m_frame(MakeObject<FrameContainer>(m_options.version)),
      m_relay(m_options.relayApartment ? ComPtr(&m_options.relayApartment->AddRelay(m_channel))
                                       : MakeObject<SimulatedRelay>())
{
    m_frame->schemaFolder = m_options.schemaFolder;
    SetVersion(m_options.version);
}

Device::~Device()
{
    // The hooks may refer to what their owner has destroyed already.
    m_frame->onCall = nullptr;
    m_frame->onQuestion = nullptr;
    m_frame->onOpenControl = nullptr;
    m_frame->onCloseControl = nullptr;
    m_frame->dtms.clear();
    m_relay->onTransaction = nullptr;
    m_relay->onSupportedProtocols = nullptr;
    try
    {
        Close();
    }
    CATCH_IGNORE()
}

HRESULT Device::Open()
{
    RETURN_IF_FAILED(Create());
    RETURN_IF_FAILED(Strictly(As<IPersistStreamInit>()->InitNew()));
    RETURN_IF_FAILED(SetEnvironment());
    RETURN_IF_FAILED(SetDeviceType());
    return Configure();
}

HRESULT Device::Open(IStream* dataSet)
{
    RETURN_IF_FAILED(Create());
    RETURN_IF_FAILED(Strictly(As<IPersistStreamInit>()->Load(dataSet)));
    RETURN_IF_FAILED(SetEnvironment());
    return Configure();
}

HRESULT Device::Open(IPropertyBag* dataSet)
{
    RETURN_IF_FAILED(Create());
    RETURN_IF_FAILED(Strictly(As<IPersistPropertyBag>()->Load(dataSet, nullptr)));
    RETURN_IF_FAILED(SetEnvironment());
    return Configure();
}

HRESULT Device::Create()
{
    RETURN_HR_IF(E_UNEXPECTED, m_dtm);
    RETURN_IF_FAILED(RegisterFdtTypeLibrary());
    CLSID clsid;
    RETURN_IF_FAILED(CLSIDFromProgID(DtmProgId, &clsid));
    return CreateInstance(clsid, m_dtm);
}

HRESULT Device::SetEnvironment()
{
    IFdtContainer* container = m_frame.get();
    if (m_options.version == FdtVersion::Fdt12)
        return Ask(Dtm(), &IDtm::Environment, SystemTag(), container);
    return Ask(As<IDtm2>().get(), &IDtm2::Environment2, SystemTag(), container, FrameVersionDocument(1, 2, 1).get());
}

HRESULT Device::SetDeviceType()
{
    XmlDocument information;
    Bstr deviceType;
    RETURN_IF_FAILED(AskForDocument(information, As<IDtmInformation>(), &IDtmInformation::GetInformation));
    RETURN_IF_FAILED(SelectNodeXML(information.get(), L"FDT/DtmInfo/DtmDeviceTypes/fdt:DtmDeviceType", deviceType));
    return Ask(Dtm(), &IDtm::InitNew, DeviceTypeDocument(deviceType).get());
}

HRESULT Device::Configure(TextView userLevel)
{
    return Ask(Dtm(), &IDtm::Config, UserInformationDocument(userLevel).get());
}

void Device::SetVersion(FdtVersion version) noexcept
{
    m_options.version = m_frame->version = version;
    m_relay->isFdt121Channel = version == FdtVersion::Fdt121;
}

ComPtr<IDtm> Device::Detach() noexcept
{
    m_hasCommunication = false;
    return std::move(m_dtm);
}

HRESULT Device::Close()
{
    RETURN_HR_IF(S_OK, !m_dtm);
    const HRESULT disconnected = Disconnect();
    const HRESULT prepared = AwaitCallback(L"OnPreparedToRelease", &IDtm::PrepareToRelease);
    Detach();
    return FAILED(disconnected) ? disconnected : prepared;
}

HRESULT Device::AwaitCallback(const wchar_t* method, HRESULT (STDMETHODCALLTYPE IDtm::*request)(VARIANT_BOOL*))
{
    const std::size_t before = m_frame->Count(method);
    RETURN_IF_FAILED(Ask(Dtm(), request));
    return m_frame->WaitUntil([&] { return m_frame->Count(method) > before; }) ? S_OK
                                                                               : HRESULT_FROM_WIN32(ERROR_TIMEOUT);
}

HRESULT Device::Link()
{
    IFdtCommunication* const channel = m_channel ? m_channel.get() : m_relay.get();
    RETURN_IF_FAILED(Ask(Dtm(), &IDtm::SetCommunication, channel));
    m_hasCommunication = true;
    return S_OK;
}

HRESULT Device::Connect()
{
    RETURN_IF_FAILED(Link());

    // A 1.2 frame hears of the connection a moment later. A relay apart is not to be looked at meanwhile.
    m_frame->WaitUntil([this] { return IsOnline() || (!m_channel && !m_relay->IsConnected()); });
    return S_OK;
}

HRESULT Device::Disconnect()
{
    RETURN_HR_IF(S_OK, !m_hasCommunication);
    RETURN_IF_FAILED(AwaitCallback(L"OnPreparedToReleaseCommunication", &IDtm::PrepareToReleaseCommunication));
    RETURN_IF_FAILED(Ask(Dtm(), &IDtm::ReleaseCommunication));
    m_hasCommunication = false;
    return S_OK;
}

bool Device::IsOnline() const
{
    for (const FrameCall& call : m_frame->calls | std::views::reverse)
    {
        if (call.method == L"OnOnlineStateChanged")
            return call.arguments.back() == L"TRUE";
        if (XmlDocument state;
            call.method == L"OnStateChanged" && SUCCEEDED(CreateXMLDocument(call.arguments.back(), state)))
            return XPathNodeExists(state.get(), L"//CurrentState[@fdt:dtmStateMachine='online']");
    }
    return false;
}

HRESULT Device::GetFunctions(std::vector<DtmFunction>& functions)
{
    XmlDocument document;
    XmlNodes entries;
    RETURN_IF_FAILED(
        AskForDocument(document, m_dtm, &IDtm::GetFunctions, OperationPhaseDocument(L"notSupported").get()));
    RETURN_IF_FAILED(SelectNodes(document.get(), L"//*[@functionId]", entries));

    functions.clear();
    for (const XmlNode& entry : entries)
    {
        LONG id = 0;
        Bstr name;
        RETURN_IF_FAILED(ReadXPathI4(entry.get(), L"@functionId", id));
        RETURN_IF_FAILED(ReadXPathBSTR(entry.get(), L"@fdt:name", name));
        if (!XPathNodeExists(entry.get(), L"Status[@hidden='1']"))
            functions.push_back({id, name.str(), !XPathNodeExists(entry.get(), L"Status[@enabled='0']")});
    }
    return S_OK;
}

HRESULT Device::Start(Transfer transfer, Bstr& invokeId)
{
    RETURN_IF_FAILED(CreateGuidString(invokeId));
    const auto request =
        transfer == Transfer::Upload ? &IDtmOnlineParameter::UploadRequest : &IDtmOnlineParameter::DownloadRequest;
    return Ask(As<IDtmOnlineParameter>().get(), request, Bstr(invokeId).get(), Bstr(WholeDataSet).get());
}

HRESULT Device::Wait(TextView invokeId)
{
    const auto isFinish = [invokeId](const FrameCall& call) {
        return (call.method == L"OnUploadFinished" || call.method == L"OnDownloadFinished") &&
               call.arguments.front() == invokeId;
    };
    const auto hasFinished = [&] { return std::ranges::any_of(m_frame->calls, isFinish); };
    RETURN_HR_IF(HRESULT_FROM_WIN32(ERROR_TIMEOUT), !m_frame->WaitUntil(hasFinished, TransferTimeLimit));
    return std::ranges::find_if(m_frame->calls, isFinish)->arguments.back() == L"TRUE" ? S_OK : E_FAIL;
}

HRESULT Device::Run(Transfer transfer)
{
    Bstr invokeId;
    RETURN_IF_FAILED(Start(transfer, invokeId));
    return Wait(invokeId);
}

HRESULT Device::Cancel(TextView invokeId)
{
    return Ask(As<IDtmOnlineParameter>().get(), &IDtmOnlineParameter::CancelAction, Bstr(invokeId).get());
}

HRESULT Device::Compare(std::wstring& outcome)
{
    XmlDocument document;
    RETURN_IF_FAILED(AskForDocument(document, As<IDtmOnlineDiagnosis>(), &IDtmOnlineDiagnosis::Compare));
    Bstr flag(L"communicationError");
    if (!XPathNodeExists(document.get(), L"FDT/fdt:CommunicationError"))
        RETURN_IF_FAILED(ReadXPathBSTR(document.get(), L"FDT/CompareResult/@statusFlag", flag));
    outcome = flag;
    return S_OK;
}

HRESULT Device::GetDeviceStatus(std::wstring& status)
{
    XmlDocument document;
    Bstr flag;
    RETURN_IF_FAILED(AskForDocument(document, As<IDtmOnlineDiagnosis>(), &IDtmOnlineDiagnosis::GetDeviceStatus));
    RETURN_IF_FAILED(ReadXPathBSTR(document.get(), L"FDT/DtmDeviceStatus/@fdt:statusFlag", flag));
    status = flag;
    return S_OK;
}

HRESULT Device::GetValues(std::map<ULONG, USHORT>& values)
{
    XmlDocument document;
    XmlNodes variables;
    RETURN_IF_FAILED(
        AskForDocument(document, As<IDtmParameter>(), &IDtmParameter::GetParameters, Bstr(WholeDataSet).get()));
    RETURN_IF_FAILED(SelectNodes(document.get(), L"//fdt:DtmVariable", variables));

    values.clear();
    for (const XmlNode& variable : variables)
    {
        Bstr name;
        Variant value;
        RETURN_IF_FAILED(ReadXPathBSTR(variable.get(), L"@name", name));
        RETURN_IF_FAILED(ReadXPathValue(variable.get(), L"fdt:Value/fdt:Display/@string", value, VT_UI2));
        const auto* parameter = std::ranges::find(DeviceParameterTable, name.view(), &DeviceParameter::name);
        RETURN_HR_IF(E_UNEXPECTED, parameter == std::end(DeviceParameterTable));
        values[parameter->id] = value.uiVal;
    }
    return S_OK;
}

HRESULT Device::SetValue(ULONG parameterId, USHORT value)
{
    XmlDocument answer;
    RETURN_IF_FAILED(AskForDocument(answer, As<IDtmSingleInstanceDataAccess>(), &IDtmSingleInstanceDataAccess::Write,
                                    ItemWriteDocument(parameterId, value).get()));
    return XPathNodeExists(answer.get(), L"//DtmItem/fdt:Variant") &&
                   XPathNodeExists(answer.get(), L"//Quality[@qualityBits='good']")
               ? S_OK
               : E_FAIL;
}

HRESULT Device::Save(ComPtr<IStream>& dataSet)
{
    RETURN_HR_IF(E_UNEXPECTED, !m_dtm);
    dataSet = MakeMemoryStream();
    RETURN_IF_FAILED(Strictly(As<IPersistStreamInit>()->Save(dataSet.get(), TRUE)));
    return dataSet->Seek({}, STREAM_SEEK_SET, nullptr);
}

HRESULT Device::Save(IPropertyBag* dataSet)
{
    RETURN_HR_IF(E_UNEXPECTED, !m_dtm);
    return Strictly(As<IPersistPropertyBag>()->Save(dataSet, TRUE, TRUE));
}

STDMETHODIMP PropertyBag::Read(LPCOLESTR name, VARIANT* value, IErrorLog*)
try
{
    NOTE_STAND_IN_ENTRY();
    RETURN_HR_IF(E_POINTER, !name || !value);
    const auto found = properties.find(name);
    RETURN_HR_IF(E_INVALIDARG, found == properties.end());
    *value = Variant(found->second).detach();
    return S_OK;
}
CATCH_RETURN()

STDMETHODIMP PropertyBag::Write(LPCOLESTR name, VARIANT* value)
try
{
    NOTE_STAND_IN_ENTRY();
    RETURN_HR_IF(E_POINTER, !name || !value);
    properties[name] = *value;
    return S_OK;
}
CATCH_RETURN()

} // namespace workbench
