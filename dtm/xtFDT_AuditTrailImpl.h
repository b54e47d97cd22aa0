#pragma once

#include "foundation/DtmMixin.h"
#include "platform/ComObject.h"
#include "platform/Dispatch.h"

// Tells the frame application what was done, while it has an audit-trail transaction open. Events take plain texts and
// escape them.
class CxtFDT_AuditTrailImpl : public ToolkitDual<IxtFdtAuditTrail>, public virtual DtmMixin
{
public:
    using Interfaces = InterfaceList<IxtFdtAuditTrail>;

    STDMETHODIMP Transaction(VARIANT_BOOL begin, VARIANT_BOOL* done) override;
    STDMETHODIMP TrailDocument(BSTR document) override;
    STDMETHODIMP StatusEvent(BSTR descriptor, VARIANT status, VARIANT enumeratorIndex, BSTR enumeratorName,
                             BSTR enumeratorDescriptor) override;
    STDMETHODIMP FunctionEvent(BSTR descriptor, BSTR display) override;
    STDMETHODIMP VariableEvent(BSTR descriptor, BSTR name, BSTR changedFrom, BSTR changedTo) override;

    // For DtmEvent::AuditTransaction.
    HRESULT OnAuditTrailTransaction(const VARIANT& begin);

    // A function event whose failure is of no concern to the caller.
    void AuditFunctionEvent(TextView display, TextView descriptor = {});

    // Tells the frame application that an open transaction is over, and forgets it whatever the answer: the next frame
    // application did not open it.
    void EndTransaction();

private:
    bool m_transactionOpen = false;
};
