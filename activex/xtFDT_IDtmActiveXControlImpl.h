#pragma once

#include "foundation/ApplicationId.h"
#include "foundation/Xml.h"
#include "interfaces/DtmStates.h"
#include "platform/Dispatch.h"

class CxtFDT_BaseActiveXImplEx;

// How the frame application opens a control for one function of the DTM, and closes it. A base of the final class
// beside the control, not above or below it: both have a PrepareToRelease of their own.
class CxtFDT_IDtmActiveXControlImpl : public FdtDual<IDtmActiveXControl>
{
public:
    STDMETHODIMP Init(BSTR key, BSTR functionCall, IDtm* dtm, VARIANT_BOOL* result) override;
    STDMETHODIMP PrepareToRelease(VARIANT_BOOL* result) override;

    // S_OK when the frame application will close the control, S_FALSE when it refuses.
    HRESULT RequestClose();

    const Bstr& FunctionCall() const noexcept { return m_functionCall; }
    ComPtr<IUnknown> DtmIdentity() const noexcept { return m_dtm.As<IUnknown>(); }

protected:
    explicit CxtFDT_IDtmActiveXControlImpl(CxtFDT_BaseActiveXImplEx& control) noexcept : m_control(control) {}

private:
    HRESULT Register();
    HRESULT Unregister();
    HRESULT ReadFunctionId(XmlDocument& call);
    HRESULT DescribeFunction(IXMLDOMNode* call);
    HRESULT ReadApplicationId(IXMLDOMNode* functions);
    HRESULT ReadOperationPhase(IXMLDOMNode* call);
    void ChooseDialogType();
    HRESULT OpenControl();
    bool OfferTransfer();

    CxtFDT_BaseActiveXImplEx& m_control;
    Bstr m_key; // under which the control is registered at the DTM
    bool m_opened = false;
    Bstr m_functionCall;
    ComPtr<IDtm> m_dtm;

    LONG m_functionId = 0;
    Bstr m_functionName;
    ApplicationId m_applicationId = ApplicationId::None;
    OperationPhase m_operationPhase = OperationPhase::NotSupported;
};
