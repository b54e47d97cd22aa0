#pragma once

#include "foundation/Streams.h"
#include "workbench/FrameContainer.h"
#include "workbench/RelayApartment.h"
#include "workbench/SimulatedRelay.h"

#include <memory>

namespace workbench
{

// Registers the FDT type library from this program's resources, unless the machine has one. Calls between apartments
// need it, and on a plant's PC the real frame application has installed it.
HRESULT RegisterFdtTypeLibrary();

struct DeviceOptions
{
    FdtVersion version = FdtVersion::Fdt121;
    std::wstring userLevel = L"planningEngineer";
    std::wstring systemTag = L"Motor1";
    std::wstring schemaFolder{};
    std::shared_ptr<RelayApartment> relayApartment{}; // for a relay apart, as behind a gateway
};

enum class Transfer
{
    Upload,
    Download,
};

// An entry of the DTM's function list.
struct DtmFunction
{
    LONG id = 0;
    std::wstring name;
    bool enabled = false;
};

// One device of a frame application's project: the registered DTM, known only through the FDT interfaces, with its
// container and its relay. An answer of FALSE or S_FALSE from the DTM is E_FAIL here.
//
//     Device device;
//     device.Open();
//     device.Connect();
//     device.Run(Transfer::Upload);
class Device
{
public:
    explicit Device(DeviceOptions options = {});
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;
    ~Device();

    FrameContainer& Frame() const noexcept { return *m_frame; }
    SimulatedRelay& Relay() const noexcept { return *m_relay; }

    BSTR SystemTag() const noexcept { return m_systemTag.get(); }

    // Null before Create and after Close.
    IDtm* Dtm() const noexcept { return m_dtm.get(); }
    template <class I>
    ComPtr<I> As() const noexcept
    {
        return m_dtm.As<I>();
    }

    // From nothing to configured, with a new or a stored data set.
    HRESULT Open();
    HRESULT Open(IStream* dataSet);
    HRESULT Open(IPropertyBag* dataSet);

    // The steps of Open. A data set is created or loaded between the first two; only a new one needs a device type.
    HRESULT Create();
    HRESULT SetEnvironment();
    HRESULT SetDeviceType();
    HRESULT Configure() { return Configure(m_options.userLevel); }
    HRESULT Configure(TextView userLevel);

    // Before SetEnvironment. The relay's channel is of the same version.
    void SetVersion(FdtVersion version) noexcept;

    // Attach takes the place of Create. Detach lets go of the DTM without telling it.
    void Attach(ComPtr<IDtm> dtm) noexcept { m_dtm = std::move(dtm); }
    ComPtr<IDtm> Detach() noexcept;

    // Disconnects, prepares the DTM for its release and releases it, whether or not it agreed.
    HRESULT Close();

    // Link hands over the relay and returns; Connect waits a while for the DTM to go online too. Both succeed even
    // when the relay does not answer: see IsOnline.
    HRESULT Link();
    HRESULT Connect();
    HRESULT Disconnect();
    bool HasCommunication() const noexcept { return m_hasCommunication; }

    // As the DTM last told the frame.
    bool IsOnline() const;

    // Those that are not hidden, in the DTM's order.
    HRESULT GetFunctions(std::vector<DtmFunction>& functions);

    // Start returns once the DTM has taken the request; Wait and Run answer as its finished callback did.
    HRESULT Start(Transfer transfer, Bstr& invokeId);
    HRESULT Wait(TextView invokeId);
    HRESULT Run(Transfer transfer);
    HRESULT Cancel(TextView invokeId);

    // "equal", "notEqual" or "communicationError"; and "ok" or "error".
    HRESULT Compare(std::wstring& outcome);
    HRESULT GetDeviceStatus(std::wstring& status);

    // The data set's values of the device parameters, by parameter id, as GetParameters shows them.
    HRESULT GetValues(std::map<ULONG, USHORT>& values);
    HRESULT SetValue(ULONG parameterId, USHORT value);

    // The stream is at its start afterwards.
    HRESULT Save(ComPtr<IStream>& dataSet);
    HRESULT Save(IPropertyBag* dataSet);

private:
    HRESULT AwaitCallback(const wchar_t* method, HRESULT (STDMETHODCALLTYPE IDtm::*request)(VARIANT_BOOL*));

    DeviceOptions m_options;
    Bstr m_systemTag{m_options.systemTag};
    ComPtr<FrameContainer> m_frame;
    ComPtr<IFdtCommunication> m_channel; // the relay's proxy, when it is apart
    ComPtr<SimulatedRelay> m_relay;
    ComPtr<IDtm> m_dtm;
    bool m_hasCommunication = false;
};

// A property bag in memory.
class PropertyBag : public IPropertyBag, public StandIn<PropertyBag>
{
public:
    using Interfaces = InterfaceList<IPropertyBag>;

    std::map<std::wstring, Variant> properties;

    STDMETHODIMP Read(LPCOLESTR name, VARIANT* value, IErrorLog*) override;
    STDMETHODIMP Write(LPCOLESTR name, VARIANT* value) override;
};

// Calls a method whose last parameter is FDT's boolean result. S_OK only when it answered S_OK and TRUE.
template <class I, class Method, class... Arguments>
HRESULT Ask(I* object, Method method, Arguments... arguments)
{
    RETURN_HR_IF(E_NOINTERFACE, !object);
    VARIANT_BOOL agreed = VARIANT_FALSE;
    const HRESULT result = (object->*method)(arguments..., &agreed);
    RETURN_IF_FAILED(result);
    return result == S_OK && agreed ? S_OK : E_FAIL;
}

} // namespace workbench
