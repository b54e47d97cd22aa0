#pragma once

#include "foundation/DtmMixin.h"
#include "platform/ComObject.h"
#include "platform/Dispatch.h"

class CParamCollection;
class CxtFDT_ChannelContainerImpl;
class CxtFDT_ParameterHandlerImpl;

// The data set in the frame application's project, and whether it differs from what is stored there.
//
// Stored are, in the forms of Streams.h: the device type text, the format id, the DataSetVersionId, the parameters, the
// channels, the DataSetState and any extra data. A stream ends in a version stamp; a property bag has the same bytes
// without it. A load that fails changes nothing, and a save that fails leaves the data set modified.
class CxtFDT_PersistXXXImpl : public ToolkitDual<IxtFdtStorageState>,
                              public IPersistStreamInit,
                              public IPersistPropertyBag,
                              public virtual DtmMixin
{
public:
    using Interfaces = InterfaceList<IPersistStreamInit, IPersistPropertyBag, IxtFdtStorageState>;

    // IPersistStreamInit and IPersistPropertyBag. A call in the wrong state answers S_FALSE.
    STDMETHODIMP InitNew() override;
    STDMETHODIMP IsDirty() override;
    STDMETHODIMP GetSizeMax(ULARGE_INTEGER* size) override;
    STDMETHODIMP Load(IStream* stream) override;
    STDMETHODIMP Save(IStream* stream, BOOL clearDirty) override;
    STDMETHODIMP Load(IPropertyBag* bag, IErrorLog* log) override;
    STDMETHODIMP Save(IPropertyBag* bag, BOOL clearDirty, BOOL saveAllProperties) override;

    // IxtFdtStorageState
    STDMETHODIMP SetModified(LONG modified) override;
    STDMETHODIMP IsModified(LONG* modified) override;
    STDMETHODIMP LoadFromStream(IStream* stream) override;
    STDMETHODIMP SaveToStream(IStream* stream) override;
    STDMETHODIMP LoadFromPropertyBag(IPropertyBag* bag, IErrorLog* log) override;
    STDMETHODIMP SaveToPropertyBag(IPropertyBag* bag) override;

    // Batches nest. The frame application is asked to save when the outermost ends.
    HRESULT SetModificationBatch(bool begin);

    bool HasUnsavedChanges() const noexcept { return m_modified; }

    // The XML of the fdt:DtmDeviceType element; null in a new data set.
    const Bstr& GetDeviceType() const noexcept { return m_deviceType; }

protected:
    virtual CxtFDT_ParameterHandlerImpl& Parameters() = 0;
    virtual CxtFDT_ChannelContainerImpl& Channels() = 0;
    virtual HRESULT EnterState(DtmState state) = 0;
    virtual HRESULT ReleaseDataSetLock() = 0;

    // The parameters as a new data set has them.
    virtual void CreateDeviceParameters(CParamCollection& collection) = 0;

    // Also sets m_bsDataSetFormatId to the device type's.
    virtual ULONG GetDeviceTypeIndex(TextView deviceType) = 0;

    // For a device type other than the first, whose parameters the DTM is created with.
    virtual HRESULT BuildParameters(ULONG) { return S_OK; }

    // For a DTM that stores more than parameters and channels.
    virtual HRESULT InitNewExtraData() { return S_OK; }
    virtual HRESULT LoadExtraData(IStream&) { return S_OK; }
    virtual HRESULT SaveExtraData(IStream&) { return S_OK; }
    virtual ULONG GetDataSetVersion() { return 0; }
    virtual HRESULT SetDataSetVersion(ULONG) { return S_OK; }

    HRESULT SelectDeviceType();

    Bstr m_deviceType;
    Bstr m_bsDataSetFormatId;

private:
    enum class Form
    {
        Bare,
        Stamped,
    };

    bool CanReplaceDataSet();
    bool IsConfigured();

    HRESULT ResetDataSet();
    void ResetParameters();
    HRESULT SaveData(IStream* stream, Form form);
    HRESULT LoadData(IStream* stream, Form form);
    HRESULT LoadDataOrNothing(IStream* stream, Form form);
    HRESULT LoadHeader(IStream* stream);
    Bstr GetDataSetVersionId();
    HRESULT CheckDataSetVersionId(const VARIANT& stored);

    void RequestSave();
    Bstr BuildParameterChangedDocument();
    void ClearChangeMarks();

    bool m_requiresSave = false; // what IsDirty tells: a new data set has not been saved yet
    bool m_modified = false;
    ULONG m_openBatches = 0;
};
