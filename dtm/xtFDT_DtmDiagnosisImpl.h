#pragma once

#include "foundation/DtmMixin.h"
#include "platform/ComObject.h"
#include "platform/Dispatch.h"

class CxtFDT_ParameterHandlerImpl;

// Checks the data set, and compares it with that of another instance.
class CxtFDT_DtmDiagnosisImpl : public FdtDual<IDtmDiagnosis>, public virtual DtmMixin
{
public:
    using Interfaces = InterfaceList<IDtmDiagnosis>;

    STDMETHODIMP Verify(VARIANT_BOOL* result) override;
    STDMETHODIMP InitCompare(BSTR systemTag, VARIANT_BOOL* result) override;
    STDMETHODIMP Compare(VARIANT_BOOL* result) override;
    STDMETHODIMP ReleaseCompare(VARIANT_BOOL* result) override;

    // Copies a parameter list and its children below `parent`, each under its name and "_COPY". Unless the hint
    // contains "_DIALOG_COPY", only base lists and lists that are named after the device type are copied. `parent` must
    // not lie below `source`.
    HRESULT CopyParameterList(TextView source, TextView parent, TextView copyHint);

    // Gives the partner of a compare back to the frame application, whatever the state and its answer.
    void EndCompare();

protected:
    virtual CxtFDT_ParameterHandlerImpl& Parameters() = 0;
    virtual const Bstr& DeviceTypeText() const = 0;

private:
    bool VerifyDataSet();
    HRESULT CompareWith(const OutsidePtr<IxtFdtParameterInfo>& partner, bool& equal);

    Bstr m_partnerTag;
    OutsidePtr<IxtFdtParameterInfo> m_partner; // of another DTM, from InitCompare to ReleaseCompare
    bool m_comparing = false;
};
