// CxtFDT_PersistXXXImpl: creating, saving and loading the data set.

#include "dtm/xtFDT_PersistXXXImpl.h"

#include "communication/xtFDT_ChannelContainerImpl.h"
#include "dtm/DataSetVersionId.h"
#include "foundation/Streams.h"

namespace
{

constexpr wchar_t DataSetProperty[] = L"DTM_DATA";
// Closes the stamped form. Loading accepts this stamp or a lower one.
constexpr ULONG VersionStamp = 0x800;

// Runs a step that may also fail by answering FALSE.
template <class Part, class Step>
HRESULT RunStep(Part& part, Step step, auto... arguments)
{
    // Starting from FALSE, a step that succeeds without setting the flag counts as failed.
    VARIANT_BOOL ok = VARIANT_FALSE;
    RETURN_IF_FAILED((part.*step)(arguments..., &ok));
    return ok ? S_OK : E_FAIL;
}

HRESULT ReadDataSetState(StreamReader& reader, DataSetState& state)
{
    const Variant stored = reader.ReadVariantAs(VT_UI4);
    RETURN_IF_FAILED(reader.Result());
    // The range is checked before the cast, so a number above the last state fails the load.
    RETURN_HR_IF(E_FAIL, stored.ulVal > static_cast<ULONG>(DataSetState::AllDataLoaded));
    state = static_cast<DataSetState>(stored.ulVal);
    return S_OK;
}

HRESULT ReadVersionStamp(StreamReader& reader)
{
    // A stamp of 0x7FF or 0x800 passes and 0x801 gives E_FAIL; otherwise the reader's own result
    // decides.
    return reader.ReadULONG() > VersionStamp ? E_FAIL : reader.Result();
}

} // namespace

bool CxtFDT_PersistXXXImpl::CanReplaceDataSet()
{
    // In other states InitNew and the two Load overloads answer S_FALSE, a success code, and leave
    // the data set as it is.
    return Dtm().State() == DtmState::Created || Dtm().State() == DtmState::PreparedToRelease;
}

bool CxtFDT_PersistXXXImpl::IsConfigured()
{
    // Relies on the order of the DtmState enumerators: Configured and whatever ranks above it may
    // be saved.
    return Dtm().State() >= DtmState::Configured;
}

STDMETHODIMP CxtFDT_PersistXXXImpl::InitNew()
try
{
    RETURN_HR_IF(S_FALSE, !CanReplaceDataSet());
    RETURN_IF_FAILED(ResetDataSet());
    // The new data set is not in any storage yet, so IsDirty has to answer S_OK.
    m_requiresSave = true;
    return EnterState(DtmState::NewDataSet);
}
// An exception must not cross a COM boundary, so it leaves as an HRESULT.
CATCH_RETURN()

STDMETHODIMP CxtFDT_PersistXXXImpl::IsDirty()
{
    return m_requiresSave ? S_OK : S_FALSE;
}

STDMETHODIMP CxtFDT_PersistXXXImpl::GetSizeMax(ULARGE_INTEGER* size)
try
{
    RETURN_HR_IF(E_POINTER, !size);
    *size = {};
    // The size is measured by a complete save to memory, in the stamped form because Save to a
    // stream writes that one. The position after the last write is the size.
    const ComPtr<IStream> trial = MakeMemoryStream();
    RETURN_IF_FAILED(SaveData(trial.get(), Form::Stamped));
    return trial->Seek({}, STREAM_SEEK_CUR, size);
}
CATCH_RETURN()

STDMETHODIMP CxtFDT_PersistXXXImpl::Load(IStream* stream)
try
{
    RETURN_HR_IF(S_FALSE, !CanReplaceDataSet());
    RETURN_IF_FAILED(LoadDataOrNothing(stream, Form::Stamped));
    m_requiresSave = false;
    return EnterState(DtmState::DataSetLoaded);
}
CATCH_RETURN()

STDMETHODIMP CxtFDT_PersistXXXImpl::Save(IStream* stream, BOOL clearDirty)
try
{
    RETURN_HR_IF(S_FALSE, !IsConfigured());
    RETURN_IF_FAILED(SaveData(stream, Form::Stamped));
    // Reached only after a successful write. It can clear the flag but not set it, and a caller
    // that saves a mere copy passes FALSE to keep it.
    m_requiresSave = m_requiresSave && !clearDirty;
    return SetModified(FALSE);
}
CATCH_RETURN()

STDMETHODIMP CxtFDT_PersistXXXImpl::Load(IPropertyBag* bag, IErrorLog* log)
try
{
    RETURN_HR_IF(S_FALSE, !CanReplaceDataSet());
    RETURN_IF_FAILED(LoadFromPropertyBag(bag, log));
    m_requiresSave = false;
    return EnterState(DtmState::DataSetLoaded);
}
CATCH_RETURN()

STDMETHODIMP CxtFDT_PersistXXXImpl::Save(IPropertyBag* bag, BOOL clearDirty, BOOL)
try
{
    RETURN_HR_IF(S_FALSE, !IsConfigured());
    RETURN_IF_FAILED(SaveToPropertyBag(bag));
    m_requiresSave = m_requiresSave && !clearDirty;
    return S_OK;
}
CATCH_RETURN()

STDMETHODIMP CxtFDT_PersistXXXImpl::LoadFromStream(IStream* stream)
try
{
    // The bare form has no stamp at its end. This entry point neither checks nor changes the DTM's
    // state.
    return LoadDataOrNothing(stream, Form::Bare);
}
CATCH_RETURN()

STDMETHODIMP CxtFDT_PersistXXXImpl::SaveToStream(IStream* stream)
try
{
    RETURN_IF_FAILED(SaveData(stream, Form::Bare));
    return SetModified(FALSE);
}
CATCH_RETURN()

STDMETHODIMP CxtFDT_PersistXXXImpl::LoadFromPropertyBag(IPropertyBag* bag, IErrorLog* log)
try
{
    RETURN_HR_IF(E_INVALIDARG, !bag);
    Variant bytes;
    RETURN_IF_FAILED(bag->Read(DataSetProperty, bytes.put(), log));
    ComPtr<IStream> stream;
    RETURN_IF_FAILED(SafeArrayToStream(bytes, stream));
    // The property holds the same bytes that SaveToStream writes, so it has to be read in the bare
    // form too.
    return LoadDataOrNothing(stream.get(), Form::Bare);
}
CATCH_RETURN()

STDMETHODIMP CxtFDT_PersistXXXImpl::SaveToPropertyBag(IPropertyBag* bag)
try
{
    RETURN_HR_IF(E_INVALIDARG, !bag);
    const ComPtr<IStream> stream = MakeMemoryStream();
    RETURN_IF_FAILED(SaveData(stream.get(), Form::Bare));
    Variant bytes;
    RETURN_IF_FAILED(StreamToSafeArray(stream.get(), bytes));
    RETURN_IF_FAILED(bag->Write(DataSetProperty, &bytes));
    return SetModified(FALSE);
}
CATCH_RETURN()

HRESULT CxtFDT_PersistXXXImpl::ResetDataSet()
{
    m_deviceType.reset();
    // Only a DTM that is being used again carries values of an earlier data set.
    if (Dtm().State() == DtmState::PreparedToRelease)
    {
        ResetParameters();
        RETURN_IF_FAILED(SetModified(FALSE));
    }
    RETURN_IF_FAILED(RunStep(Parameters(), &IxtFdtParameterHandler4::IsAvailable));
    RETURN_IF_FAILED(RunStep(Channels(), &IxtFdtChannelContainer4::InitNewChannels));
    return InitNewExtraData();
}

// Takes back what the last data set has left in them. Their names and lists stay in the current language.
void CxtFDT_PersistXXXImpl::ResetParameters()
{
    using namespace ParInfoAttribute;
    CParamCollection initial;
    // A fresh set from the device's own definition supplies the initial values, and the mask below
    // limits what is copied from it.
    CreateDeviceParameters(initial);
    for (const ParInfo& parameter : initial)
        Parameters().SetAttributes(parameter.id, Value | DeviceValue | Flags | PrivateProperties, parameter);
    Parameters().SetDataCounter(DataSetState::Default);
}

HRESULT CxtFDT_PersistXXXImpl::SelectDeviceType()
{
    // Index 0 keeps the parameters that are already built. The call may also set the expected
    // format id, so it is needed even when nothing is rebuilt.
    const ULONG index = GetDeviceTypeIndex(m_deviceType);
    return index == 0 ? S_OK : BuildParameters(index);
}

HRESULT CxtFDT_PersistXXXImpl::SaveData(IStream* stream, Form form)
{
    RETURN_HR_IF(E_POINTER, !stream);
    StreamWriter writer(stream);
    // The order of these writes is the storage format, and LoadHeader and LoadData read in the
    // same order. A change on one side needs the same change on the other.
    writer.WriteString(m_deviceType);
    writer.WriteString(m_bsDataSetFormatId);
    // Has to precede the saving of the parameters, because it also selects the layout in which
    // they are written.
    writer.WriteVariant(Variant(GetDataSetVersionId()));
    RETURN_IF_FAILED(writer.Result());

    RETURN_IF_FAILED(RunStep(Parameters(), &IxtFdtParameterHandler4::SaveToStream, stream));
    RETURN_IF_FAILED(RunStep(Channels(), &IxtFdtChannelContainer4::SaveChannels, stream));

    writer.WriteVariant(Variant(static_cast<ULONG>(Parameters().GetDataCounter())));
    // The writer's errors are checked before another party writes to the same stream.
    RETURN_IF_FAILED(writer.Result());
    RETURN_IF_FAILED(SaveExtraData(*stream));
    if (form == Form::Stamped)
        writer.WriteULONG(VersionStamp);
    return writer.Result();
}

HRESULT CxtFDT_PersistXXXImpl::LoadDataOrNothing(IStream* stream, Form form)
{
    RETURN_HR_IF(E_POINTER, !stream);
    // Copies are taken before the first read. If LoadData fails or throws, they are moved back, so
    // a broken stream does not leave half of its parameters or channels behind.
    ScopeExit undo([this, deviceType = m_deviceType, formatId = m_bsDataSetFormatId,
                    parameters = Parameters().Collection(), channels = Channels().SnapshotChannels()]() mutable {
        m_deviceType = std::move(deviceType);
        m_bsDataSetFormatId = std::move(formatId);
        Parameters().RestoreCollection(std::move(parameters));
        Channels().RestoreChannels(std::move(channels));
    });
    RETURN_IF_FAILED(LoadData(stream, form));
    // From here on the loaded data stay, even if SetModified fails.
    undo.Dismiss();
    return SetModified(FALSE);
}

HRESULT CxtFDT_PersistXXXImpl::LoadData(IStream* stream, Form form)
{
    // The header comes first because it settles the stream layout and the device type, on which
    // reading the parameters depends.
    RETURN_IF_FAILED(LoadHeader(stream));
    RETURN_IF_FAILED(RunStep(Parameters(), &IxtFdtParameterHandler4::LoadFromStream, stream));
    RETURN_IF_FAILED(RunStep(Channels(), &IxtFdtChannelContainer4::LoadChannels, stream));

    // This reader continues where the channels stopped in the stream.
    StreamReader reader(stream);
    DataSetState state{};
    RETURN_IF_FAILED(ReadDataSetState(reader, state));
    RETURN_IF_FAILED(LoadExtraData(*stream));
    if (form == Form::Stamped)
        RETURN_IF_FAILED(ReadVersionStamp(reader));
    // Set last, when the stamp, if there is one, has been accepted.
    Parameters().SetDataCounter(state);
    return S_OK;
}

HRESULT CxtFDT_PersistXXXImpl::LoadHeader(IStream* stream)
{
    StreamReader reader(stream);
    m_deviceType = reader.ReadString();
    const Bstr formatId = reader.ReadString();
    const Variant versionId = reader.ReadVariant();
    RETURN_IF_FAILED(reader.Result());
    RETURN_IF_FAILED(CheckDataSetVersionId(versionId));
    RETURN_IF_FAILED(SelectDeviceType());
    // Compared only now, since SelectDeviceType may have set the id to expect.
    return formatId == m_bsDataSetFormatId ? S_OK : E_FAIL;
}

// Also makes the parameter handler write the layout that the id names, whichever one was loaded.
Bstr CxtFDT_PersistXXXImpl::GetDataSetVersionId()
{
    const DataSetVersionId id{.layout = {.privateProperties = true}, .version = GetDataSetVersion()};
    Parameters().SetStreamLayout(id.layout);
    return FormatDataSetVersionId(id);
}

HRESULT CxtFDT_PersistXXXImpl::CheckDataSetVersionId(const VARIANT& stored)
{
    RETURN_HR_IF(E_FAIL, stored.vt != VT_BSTR);
    const auto id = ParseDataSetVersionId(TextOf(stored));
    RETURN_HR_IF(E_INVALIDARG, !id);
    // Older layouts are read by what their id says, so this must happen before the parameters are
    // loaded.
    Parameters().SetStreamLayout(id->layout);
    return SetDataSetVersion(id->version);
}
