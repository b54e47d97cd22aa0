#pragma once

#include "foundation/DtmMixin.h"
#include "platform/ComObject.h"
#include "platform/Dispatch.h"

class CxtFDT_ParameterHandlerImpl;

// Single items, named by parameter id: those of the data set at once, those of the device through the DTM thread.
class CxtFDT_DataAccessImpl : public FdtDual<IDtmSingleInstanceDataAccess>,
                              public FdtDual<IDtmSingleDeviceDataAccess>,
                              public ToolkitDual<IxtSdaHandler>,
                              public virtual DtmMixin
{
public:
    // IDtmSingleDeviceDataAccess is implemented, but this DTM does not offer it.
    using Interfaces = InterfaceList<IDtmSingleInstanceDataAccess, IxtSdaHandler>;

    // IDtmSingleInstanceDataAccess
    STDMETHODIMP GetItemList(BSTR* result) override;
    STDMETHODIMP Read(BSTR itemSelectionList, BSTR* result) override;
    STDMETHODIMP Write(BSTR itemList, BSTR* result) override;

    // IDtmSingleDeviceDataAccess
    STDMETHODIMP CancelRequest(BSTR invokeId, VARIANT_BOOL* result) override;
    STDMETHODIMP ItemListRequest(BSTR invokeId) override;
    STDMETHODIMP ReadRequest(BSTR invokeId, BSTR itemSelectionList) override;
    STDMETHODIMP WriteRequest(BSTR invokeId, BSTR itemList) override;

    // IxtSdaHandler
    STDMETHODIMP HandleItemListRequest(BSTR invokeId) override;
    STDMETHODIMP HandleReadRequest(VARIANT request) override;
    STDMETHODIMP HandleWriteRequest(VARIANT request) override;
    STDMETHODIMP HandleCancelRequest(BSTR invokeId) override;

protected:
    virtual CxtFDT_ParameterHandlerImpl& Parameters() = 0;
};
