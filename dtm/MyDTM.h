/*
 * Assembles the DTM's mixins into one COM object and supplies the hooks that they call. The mixins
 * reach each other through accessors that return this same object, so they work on one shared set
 * of parameters, channels and functions. The interface list joins what they expose under a single
 * identity. The overridden steps wrap the base implementation with this device's own rules for the
 * menu, the data-set format and the check of a connected device.
 */
#pragma once

#include "communication/xtFDT_ChannelContainerImpl.h"
#include "communication/xtFDT_DPV1ProtocolImpl.h"
#include "communication/xtFDT_DataAccessImpl.h"
#include "communication/xtFDT_GenericCommClientImpl.h"
#include "communication/xtFDT_ModuleManagementImpl.h"
#include "communication/xtFDT_OnlineDiagnosisImpl.h"
#include "communication/xtFDT_OnlineParameterImpl.h"
#include "dtm/xtFDT_AboutInformationsImpl.h"
#include "dtm/xtFDT_AuditTrailImpl.h"
#include "dtm/xtFDT_BaseDTMImpl.h"
#include "dtm/xtFDT_DtmDiagnosisImpl.h"
#include "dtm/xtFDT_DtmImportExportImpl.h"
#include "dtm/xtFDT_DtmInformationImpl.h"
#include "dtm/xtFDT_DtmParameterImpl.h"
#include "dtm/xtFDT_ExtDocumentMgr.h"
#include "dtm/xtFDT_FunctionContainerImpl.h"
#include "interfaces/Module.h"
#include "parameters/xtFDT_DtmTranslationImpl.h"
#include "parameters/xtFDT_ParameterHandlerImpl.h"
#include "parameters/xtFDT_ParameterListImpl.h"
#include "platform/CooperativeWork.h"

// The DTM of the QMR07: all the mixins in one object, and the little that is this device's own.
class CMyDTM : public CxtFDT_ChannelContainerImpl,
               public CxtFDT_GenericCommClientImpl,
               public CxtFDT_ParameterListImpl,
               public CxtFDT_ParameterHandlerImpl,
               public CxtFDT_BaseDTMImpl,
               public CxtFDT_DtmInformationImpl,
               public CxtFDT_DtmParameterImpl,
               public CxtFDT_DtmDiagnosisImpl,
               public CxtFDT_DtmImportExportImpl,
               public CxtFDT_OnlineParameterImpl,
               public CxtFDT_OnlineDiagnosisImpl,
               public CxtFDT_DataAccessImpl,
               public CxtFDT_ExtDocumentMgr,
               public CxtFDT_AuditTrailImpl,
               public CxtFDT_ModuleManagementImpl,
               public CxtFDT_FunctionContainerImpl,
               public CxtFDT_DtmTranslationImpl,
               public CxtFDT_AboutInformationsImpl,
               public CooperativeWorkMember,
               public Dual<IMyDTM, LIBID_QMR07_R20ALib>
{
public:
    using Interfaces = InterfaceList<IMyDTM, Via<IDispatch, IMyDTM>, CxtFDT_BaseDTMImpl::Interfaces,
                                     CxtFDT_DtmInformationImpl::Interfaces, CxtFDT_DtmParameterImpl::Interfaces,
                                     CxtFDT_DtmDiagnosisImpl::Interfaces, CxtFDT_OnlineDiagnosisImpl::Interfaces,
                                     CxtFDT_DataAccessImpl::Interfaces, CxtFDT_ParameterHandlerImpl::Interfaces,
                                     CxtFDT_OnlineParameterImpl::Interfaces, CxtFDT_ExtDocumentMgr::Interfaces,
                                     CxtFDT_ParameterListImpl::Interfaces, CxtFDT_FunctionContainerImpl::Interfaces,
                                     CxtFDT_AuditTrailImpl::Interfaces, CxtFDT_ChannelContainerImpl::Interfaces,
                                     CxtFDT_GenericCommClientImpl::Interfaces, CxtFDT_DtmImportExportImpl::Interfaces,
                                     CxtFDT_ModuleManagementImpl::Interfaces, CxtFDT_DtmTranslationImpl::Interfaces,
                                     CxtFDT_AboutInformationsImpl::Interfaces, CooperativeWorkMember::Interfaces>;

    // The body runs after the members are built, so AddProtocol receives a finished m_protocol.
    CMyDTM() { AddProtocol(m_protocol); }

    // Holds the part of construction that can fail with an HRESULT. Initialize comes first, and
    // its failure skips the verification list and the format id.
    HRESULT FinalConstruct();

    STDMETHODIMP GetClassID(CLSID* clsid) override;
    // The base changes the state first, and the menu then follows the state actually reached.
    // Leaving Online enables import/export again, which PostActiveXMessage had disabled on
    // connection. A reference to itself keeps the object alive until the call ends.
    STDMETHODIMP SetState(LONG state) override;
    // With so many interface bases a plain conversion to IUnknown would be ambiguous, so the first
    // interface of the list stands for the object.
    IUnknown* GetUnknown() override { return Interfaces::First(this); }

protected:
    void CreateDeviceParameters(CParamCollection& collection) override;
    // Ignores the text and answers 0, for which SelectDeviceType builds no other parameters. It
    // also sets the format id that LoadHeader compares with the stored one right afterwards.
    ULONG GetDeviceTypeIndex(TextView deviceType) override;
    // Called after parameters and channels are read. It takes nothing from the stream.
    HRESULT LoadExtraData(IStream& stream) override;
    // The GSD file name is set only once the base has accepted the environment.
    HRESULT SetEnvironment(TextView systemTag, const OutsidePtr<IFdtContainer>& container) override;
    // On Connected, a device that fails VerifyDevice stops the message from reaching the base, yet
    // the caller still gets S_OK.
    HRESULT PostActiveXMessage(DtmEvent message) override;

    // How the mixins find each other.
    CxtFDT_AuditTrailImpl& AuditTrail() override { return *this; }
    CxtFDT_ChannelContainerImpl& Channels() override { return *this; }
    CxtFDT_GenericCommClientImpl& CommClient() override { return *this; }
    CxtFDT_DtmDiagnosisImpl& Diagnosis() override { return *this; }
    CxtFDT_FunctionContainerImpl& Functions() override { return *this; }
    CxtFDT_OnlineParameterImpl& OnlineTransfer() override { return *this; }
    CxtFDT_ParameterHandlerImpl& Parameters() override { return *this; }
    const Bstr& DeviceTypeText() const override { return GetDeviceType(); }
    bool IsDataSetModified() const override { return HasUnsavedChanges(); }
    bool PrivateDialogsEnabled() const override { return ArePrivateDialogsEnabled(); }
    HRESULT TakeOverChanges(TextView document) override { return ApplyParameterChangedDocument(document); }

private:
    CxtFDT_DPV1ProtocolImpl m_protocol;
};
