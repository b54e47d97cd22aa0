#pragma once

#include "foundation/DtmMixin.h"
#include "foundation/StatusFlag.h"
#include "platform/ComObject.h"
#include "platform/Dispatch.h"

class CxtFDT_ParameterHandlerImpl;

// Compares the data set with the device, and tells whether the device answers. Neither changes the data set.
class CxtFDT_OnlineDiagnosisImpl : public FdtDual<IDtmOnlineDiagnosis>, public virtual DtmMixin
{
public:
    using Interfaces = InterfaceList<IDtmOnlineDiagnosis>;

    STDMETHODIMP Compare(BSTR* result) override;
    STDMETHODIMP GetDeviceStatus(BSTR* result) override;

protected:
    virtual CxtFDT_ParameterHandlerImpl& Parameters() = 0;

    // Ok when every device parameter can be read, else Error.
    virtual HRESULT GetDeviceStatus(StatusFlag& status);

    // Both stop at the first difference. `errorText` receives a CommunicationError element when a read fails.
    virtual HRESULT CompareAllOnline(Bstr& errorText, bool& equal);

    // A parameter list and the lists below it. The caller starts with `equal` true.
    virtual HRESULT CompareListOnline(const VARIANT& list, Bstr& errorText, bool& equal);
};
