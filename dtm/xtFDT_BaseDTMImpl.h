#pragma once

#include "dtm/ControlMessenger.h"
#include "dtm/StateMachine.h"
#include "dtm/SubscriptionTable.h"
#include "dtm/xtFDT_FdtEventsImpl.h"
#include "dtm/xtFDT_PersistXXXImpl.h"
#include "platform/Thread.h"

class CxtFDT_AuditTrailImpl;
class CxtFDT_DtmDiagnosisImpl;
class CxtFDT_FunctionContainerImpl;
class CxtFDT_GenericCommClientImpl;
class CxtFDT_OnlineParameterImpl;

// The core of a DTM: the life cycle that the frame application drives, and the events that its parts exchange.
//
// Any post, wait or call of the frame application lets other calls in. They can change the state, and the frame
// application may even release the DTM in one of them.
class CxtFDT_BaseDTMImpl : public ToolkitDual<IxtFdtBaseDTM>,
                           public ToolkitDual<IxtFdtDtmEvents>,
                           public FdtDual<IDtm>,
                           public FdtDual<IDtm2>,
                           public CxtFDT_FdtEventsImpl,
                           public CxtFDT_PersistXXXImpl,
                           public DtmCore
{
public:
    using Interfaces = InterfaceList<IxtFdtBaseDTM, IxtFdtDtmEvents, IDtm, IDtm2, CxtFDT_FdtEventsImpl::Interfaces,
                                     CxtFDT_PersistXXXImpl::Interfaces>;

    // A frame application may drop the DTM without PrepareToRelease, as some do after reading its information.
    void FinalRelease() noexcept;

    // IxtFdtBaseDTM
    STDMETHODIMP SetState(LONG state) override;
    STDMETHODIMP GetState(LONG* state) override;
    STDMETHODIMP Notify(VARIANT code, VARIANT argument) override;
    STDMETHODIMP GetLanguage(LONG* lcid) override;
    STDMETHODIMP GetSystemTag(BSTR* tag) override;

    // IxtFdtDtmEvents
    STDMETHODIMP OnEvent(VARIANT eventId, VARIANT argument) override;

    // IDtm and IDtm2. A call that is not allowed now, or of which a step fails, answers S_FALSE and FALSE.
    using CxtFDT_PersistXXXImpl::InitNew;
    STDMETHODIMP Environment(BSTR systemTag, IFdtContainer* container, VARIANT_BOOL* result) override;
    STDMETHODIMP InitNew(BSTR deviceType, VARIANT_BOOL* result) override;
    STDMETHODIMP Config(BSTR userInformation, VARIANT_BOOL* result) override;
    STDMETHODIMP SetCommunication(IFdtCommunication* communication, VARIANT_BOOL* result) override;
    STDMETHODIMP PrepareToRelease(VARIANT_BOOL* result) override;
    STDMETHODIMP PrepareToReleaseCommunication(VARIANT_BOOL* result) override;
    STDMETHODIMP ReleaseCommunication(VARIANT_BOOL* result) override;
    STDMETHODIMP PrepareToDelete(VARIANT_BOOL* result) override;
    STDMETHODIMP SetLanguage(LONG languageId, VARIANT_BOOL* result) override;
    STDMETHODIMP GetFunctions(BSTR operationState, BSTR* result) override;
    STDMETHODIMP InvokeFunctionRequest(BSTR invokeId, BSTR functionCall, VARIANT_BOOL* result) override;
    STDMETHODIMP PrivateDialogEnabled(VARIANT_BOOL enabled, VARIANT_BOOL* result) override;
    STDMETHODIMP Environment2(BSTR systemTag, IFdtContainer* container, BSTR frameVersion,
                              VARIANT_BOOL* result) override;
    STDMETHODIMP SetSystemGuiLabel(BSTR document, VARIANT_BOOL* result) override;

    // DtmCore
    DtmState State() const override { return m_states.State(); }
    LCID Language() const override { return m_language; }
    UserLevel CurrentUserLevel() const override { return m_userLevel; }
    OperationPhase CurrentOperationPhase() const override { return m_operationPhase; }
    bool IsFdt121Frame() const override { return m_fdt121Frame; }
    bool IsReleasing() const override { return m_releasing; }
    const Bstr& SystemTag() const override { return m_systemTag; }
    const OutsidePtr<IFdtContainer>& Container() const override { return m_container; }
    CxtFDTXMLHandlerImpl& Xml() override { return m_xml; }
    void ReportMessage(TextView text) override { m_messages.Report(text); }
    HRESULT ReportProgress(TextView text, short percent, bool show) override;
    HRESULT PostCommand(DtmThreadCommand command, const VARIANT& argument) override;
    HRESULT ConnectAndWait() override;
    void WaitForOnlineEvent() override;
    HRESULT MarkModified() override { return SetModified(TRUE); }
    HRESULT SetModificationBatch(bool begin) override { return CxtFDT_PersistXXXImpl::SetModificationBatch(begin); }
    HRESULT LockDataSet(bool counted) override { return m_lock.Lock(counted); }
    HRESULT UnlockDataSet() override;
    bool HoldsDataSetLock() const override { return m_lock.IsHeld(); }

    // How a protocol object inside the DTM hands over the outcome of a transfer.
    HRESULT ForwardTransferResult(bool success, ULONG id, const VARIANT& value, BSTR errorText);

protected:
    CxtFDT_BaseDTMImpl();

    // For FinalConstruct.
    HRESULT Initialize();

    bool ArePrivateDialogsEnabled() const noexcept { return m_privateDialogsEnabled; }

    // The other parts of the object.
    virtual CxtFDT_AuditTrailImpl& AuditTrail() = 0;
    virtual CxtFDT_GenericCommClientImpl& CommClient() = 0;
    virtual CxtFDT_DtmDiagnosisImpl& Diagnosis() = 0;
    virtual CxtFDT_FunctionContainerImpl& Functions() = 0;
    virtual CxtFDT_OnlineParameterImpl& OnlineTransfer() = 0;

    // What makes a DTM this device's.
    virtual HRESULT SetEnvironment(TextView systemTag, const OutsidePtr<IFdtContainer>& container);
    virtual HRESULT PostActiveXMessage(DtmEvent message);
    virtual HRESULT OnDeviceTypeInitialized() { return S_OK; }
    virtual HRESULT OnChannelsReset() { return S_OK; }
    virtual LCID GetDefaultLanguage() const { return DefaultLanguage; }

    DtmCore& Dtm() override { return *this; }

private:
    // What the contained mixins ask for
    HRESULT EnterState(DtmState state) override { return SetState(static_cast<LONG>(state)); }
    DataSetLock& Lock() override { return m_lock; }
    HRESULT ReleaseDataSetLock() override { return m_lock.Release(HasUnsavedChanges()); }
    bool OpenFunctionsWantLock() override;

    // Keeps the object for the length of a call in which the frame application may give up its last reference.
    [[nodiscard]] ComPtr<IUnknown> KeepAlive() { return GetUnknown(); }
    bool CanWaitForThread() const noexcept;
    static HRESULT Granted(VARIANT_BOOL* result) noexcept;

    // BaseDTMStart.cpp
    HRESULT ReadFrameVersion(TextView document);
    HRESULT CompleteEnvironment();
    bool IsDeviceTypeSupported(IXMLDOMNode* deviceType);
    HRESULT InitializeByDeviceType();
    HRESULT CreateWorkingCopies();
    HRESULT InitializeChannels();
    HRESULT AbandonEnvironment(const wchar_t* format, HRESULT failure);
    HRESULT ParseUserLevel(TextView text);
    HRESULT ValidateAllParameters();

    // BaseDTMFunctions.cpp
    HRESULT SelectTranslation(LCID& language);
    HRESULT ParseOperationPhase(TextView document);

    // BaseDTMRelease.cpp
    bool CanPrepareToRelease() const noexcept;
    bool CloseOpenControls();
    HRESULT ReleaseSubObjects();
    HRESULT ResetChannels();
    void ReleaseFrameObjects();
    void WaitForWorkers();
    void AnswerWithoutThread(const OutsidePtr<IFdtContainer>& container,
                             HRESULT (STDMETHODCALLTYPE IDtmEvents::*answer)(BSTR));

    // BaseDTMEvents.cpp
    HRESULT DispatchEvent(DtmEvent event, const VARIANT& argument);
    HRESULT AnnounceAndRefreshSubscriptions(const VARIANT& clientKey);
    HRESULT RefreshSubscriptions(const VARIANT& clientKey, DtmEvent kind);
    void ApplySubscriptions(TextView clientKey, std::span<const SParamUpdateInfo> list);
    HRESULT OnSubscriptionEvent(const VARIANT& id, DtmEvent event);
    HRESULT OnDataSetLockQuery();
    HRESULT OnMessageEvent(const VARIANT& text);
    HRESULT OnControlClosedEvent(const VARIANT& key) { return PostText(DtmThreadCommand::ControlClosed, key); }
    HRESULT OnTextEvent19(const VARIANT& text) { return PostText(DtmThreadCommand::Text19, text); }
    HRESULT PostText(DtmThreadCommand command, const VARIANT& text);
    HRESULT OnProgressEvent(const VARIANT& packed);
    HRESULT OnProgressArrayEvent(const VARIANT& list);
    HRESULT SetCancelFlag(const VARIANT& cancel);
    HRESULT RequestUpload(const VARIANT& invokeId);
    HRESULT RequestDownload(const VARIANT& invokeId);
    HRESULT OnModificationBatchEvent(const VARIANT& begin);

    // Made for the first message to the controls, and disconnected when the DTM goes.
    IxtFdtActiveXContainer* ControlMessenger();

    LCID m_language = DefaultLanguage;
    Bstr m_systemTag;
    OutsidePtr<IFdtContainer> m_container;
    KeptStub m_containerStub; // for as long as m_container: workers take the container again and again
    Bstr m_userInformation;
    UserLevel m_userLevel = UserLevel::Observer;
    OperationPhase m_operationPhase = OperationPhase::NotSupported;
    bool m_fdt121Frame = false;
    bool m_privateDialogsEnabled = true;
    bool m_releasing = false;

    CxtFDT_ThreadManagerImpl m_thread;
    MessageQueue m_messages;
    CxtFDTXMLHandlerImpl m_xml;
    StateMachine m_states{*this, m_thread, m_messages};
    DataSetLock m_lock{*this};
    SubscriptionTable m_subscriptions;
    WorkerSequence m_progressReports{*this};
    WorkerSequence m_controlMessages{*this};
    ComPtr<CControlMessenger> m_controlMessenger;
    KeptStub m_controlMessengerStub;
};
