#pragma once

#include "dtm/FunctionTable.h"
#include "dtm/OpenControlList.h"
#include "foundation/DtmMixin.h"
#include "platform/ComObject.h"
#include "platform/Dispatch.h"

#include <functional>

class CxtFDT_ParameterHandlerImpl;

// The DTM's functions and its open controls, their printed documentation, and questions for the user.
class CxtFDT_FunctionContainerImpl : public ToolkitDual<IxtFdtActiveXContainer>,
                                     public ToolkitDual<IxtFdtActiveXManagement>,
                                     public FdtDual<IDtmActiveXInformation>,
                                     public FdtDual<IDtmDocumentation>,
                                     public FdtDual<IDtmApplication>,
                                     public virtual DtmMixin
{
public:
    // Without IDtmApplication: a frame application that finds it would use it in place of the controls.
    using Interfaces =
        InterfaceList<IxtFdtActiveXContainer, IxtFdtActiveXManagement, IDtmActiveXInformation, IDtmDocumentation>;

    CxtFDT_FunctionContainerImpl() : CxtFDT_FunctionContainerImpl(GetFunctionTable()) {}
    explicit CxtFDT_FunctionContainerImpl(std::span<const SDtmFunctionEntry> table);

    // IxtFdtActiveXContainer
    STDMETHODIMP GetFunctionList(BSTR* list) override;
    STDMETHODIMP SetFunctionOpen(BSTR key, IUnknown* control) override;
    STDMETHODIMP SetControlsState(LONG state) override;
    STDMETHODIMP SendMessageToControls(VARIANT code, BSTR text, VARIANT argument) override;
    STDMETHODIMP SendActiveXMessage(VARIANT message, VARIANT data) override;
    STDMETHODIMP RequestCloseControl(BSTR key, VARIANT_BOOL* closed) override;
    STDMETHODIMP RequestOpenFunction(LONG functionId, VARIANT_BOOL* opened) override;
    STDMETHODIMP EnableFunction(LONG functionId, LONG enable) override;
    STDMETHODIMP ShowUserMessage(BSTR text, BSTR caption, VARIANT style, LONG* answer) override;

    // IxtFdtActiveXManagement
    STDMETHODIMP RegisterControl(BSTR key, IUnknown* control, LONG flags) override;
    STDMETHODIMP UnregisterControl(BSTR key) override;

    // IDtmActiveXInformation
    STDMETHODIMP GetActiveXGuid(BSTR functionCall, BSTR* guid) override;
    STDMETHODIMP GetActiveXProgId(BSTR functionCall, BSTR* progId) override;

    // IDtmDocumentation
    STDMETHODIMP GetDocumentation(BSTR functionCall, BSTR* documentation) override;

    // IDtmApplication
    STDMETHODIMP StartApplication(BSTR invokeId, BSTR functionCall, BSTR windowTitle, VARIANT_BOOL* result) override;
    STDMETHODIMP ExitApplication(BSTR invokeId, VARIANT_BOOL* result) override;

    // A row of this DTM's own copy of the table; null when there is none.
    SDtmFunctionEntry* FindFunction(LONG functionId) noexcept;

    // E_FAIL for a document that does not load or names no function.
    HRESULT GetFunctionIdFromCall(TextView functionCall, LONG& functionId);
    static Bstr BuildFunctionCallDocument(LONG functionId);

    // `status` replaces the FunctionStatus bits enabled, hidden, toggles and checked. E_FAIL for an unknown id.
    HRESULT SetFunctionStatus(LONG functionId, std::uint32_t status, bool notListed = false) noexcept;

    // The same, and the frame application is told. Does nothing while there is none.
    HRESULT UpdateFunctionStatus(LONG functionId, std::uint32_t status, bool notListed = false);

    // Functions and their pages.
    bool HasOpenControls() const noexcept { return m_openControls.size() != 0; }

    // The open functions that have asked for the data-set lock.
    std::size_t OpenFunctionCount() const noexcept;

    // Null when the key is not open.
    ComPtr<IUnknown> FindOpenControl(TextView key) noexcept;

    // E_FAIL when there is no such control, or it answers no questions.
    HRESULT QueryControlInfo(TextView key, ControlInfoRequest request, Variant& answer);

    // Asks the frame application to close one function after the other. E_FAIL at the first refusal.
    HRESULT CloseAllFunctions();

    // Lets go of the controls, pages too, that the frame application agreed to close but has not closed yet, as if
    // each had unregistered.
    void ForgetOpenControls();

protected:
    virtual CxtFDT_ParameterHandlerImpl& Parameters() = 0;
    virtual const Bstr& DeviceTypeText() const = 0;
    virtual bool PrivateDialogsEnabled() const = 0;

private:
    std::wstring GetFunctionText(TextOrId defaultText, LONG functionId, TextView key);
    Bstr WriteFunctionEntry(const SDtmFunctionEntry& row);
    const SDtmFunctionEntry* FindCalledFunction(TextView functionCall);

    HRESULT ReadFunctionOfControl(IxtFdtActiveXInfo& control, SOpenControlEntry& entry);
    HRESULT SendOpeningMessages(IxtFdtActiveX4& control);
    HRESULT Broadcast(const std::function<HRESULT(IxtFdtActiveX4&)>& send);
    void AcquireFunctionLock(TextView key);
    void ReleaseFunctionLock(const SOpenControlEntry& entry);
    void AuditFunctionStarted(LONG functionId) { AuditFunction(functionId, L"Function started"); }
    void AuditFunctionFinished(LONG functionId) { AuditFunction(functionId, L"Function finished"); }
    void AuditFunction(LONG functionId, TextView descriptor);
    void RaiseControlEvent(DtmEvent event, TextView key);

    HRESULT BuildDocumentation(LONG functionId, Bstr& document);
    Bstr WriteDocumentVariable(ULONG parameterId);

    std::vector<SDtmFunctionEntry> m_functions;
    COpenControlList m_openControls;
    DtmState m_controlsState = DtmState::Uninitialized;
};
