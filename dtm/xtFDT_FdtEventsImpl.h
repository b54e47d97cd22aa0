#pragma once

#include "dtm/DataSetLock.h"
#include "platform/ComObject.h"
#include "platform/Dispatch.h"

// What the frame application tells the DTM about other users of the same data set.
class CxtFDT_FdtEventsImpl : public FdtDual<IFdtEvents>, public virtual DtmMixin
{
public:
    using Interfaces = InterfaceList<IFdtEvents>;

    STDMETHODIMP OnChildParameterChanged(BSTR systemTag) override;
    STDMETHODIMP OnParameterChanged(BSTR systemTag, BSTR document) override;
    STDMETHODIMP OnLockDataSet(BSTR systemTag, BSTR userName) override;
    STDMETHODIMP OnUnlockDataSet(BSTR systemTag, BSTR userName, VARIANT_BOOL* result) override;

protected:
    virtual DataSetLock& Lock() = 0;
    virtual bool OpenFunctionsWantLock() = 0;
    virtual HRESULT TakeOverChanges(TextView parameterChangedDocument) = 0;

    // Tells the open controls.
    HRESULT AllowEditing(bool allow);

private:
    static HRESULT OnChildEvent() noexcept { return S_FALSE; }
    HRESULT OnDataSetLocked();
    HRESULT OnDataSetUnlocked();
};
