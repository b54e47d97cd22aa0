#include "dtm/MyDTM.h"

#include "dtm/DeviceIdentity.h"
#include "parameters/DeviceParameters.h"

HRESULT CMyDTM::FinalConstruct()
{
    RETURN_IF_FAILED(Initialize());
    CreateDeviceVerificationList();
    m_bsDataSetFormatId = Bstr(DataSetGuidText);
    return S_OK;
}

STDMETHODIMP CMyDTM::GetClassID(CLSID* clsid)
{
    RETURN_HR_IF(E_POINTER, !clsid);
    *clsid = CLSID_MyDTM;
    return S_OK;
}

STDMETHODIMP CMyDTM::SetState(LONG state)
try
{
    const ComPtr<IUnknown> self = GetUnknown();
    const bool wasOnline = State() == DtmState::Online;
    RETURN_IF_FAILED(CxtFDT_BaseDTMImpl::SetState(state));

    // The state as it is by now, which need not be the one that was set.
    if (wasOnline && State() != DtmState::Online)
        UpdateFunctionStatus(ImportExportFunction, FunctionEnabled);
    UpdateFunctionStatus(OnlineParameterizeFunction, State() == DtmState::Online ? FunctionEnabled : FunctionDisabled);
    return S_OK;
}
CATCH_RETURN()

void CMyDTM::CreateDeviceParameters(CParamCollection& collection)
{
    ::CreateDeviceParameters(collection);
}

// There is one device type.
ULONG CMyDTM::GetDeviceTypeIndex(TextView)
{
    m_bsDataSetFormatId = Bstr(DataSetGuidText);
    return 0;
}

// Nothing more is stored, but the parameters have been loaded by now.
HRESULT CMyDTM::LoadExtraData(IStream&)
{
    RestoreDeviceAccess(Parameters());
    return S_OK;
}

HRESULT CMyDTM::SetEnvironment(TextView systemTag, const OutsidePtr<IFdtContainer>& container)
{
    RETURN_IF_FAILED(CxtFDT_BaseDTMImpl::SetEnvironment(systemTag, container));
    SetGsdFileName();
    return S_OK;
}

HRESULT CMyDTM::PostActiveXMessage(DtmEvent message)
{
    if (message == DtmEvent::Connected)
    {
        UpdateFunctionStatus(ImportExportFunction, FunctionDisabled);

        // The controls do not get to work with a device that has not passed.
        RETURN_HR_IF(S_OK, VerifyDevice() != S_OK);
    }
    return CxtFDT_BaseDTMImpl::PostActiveXMessage(message);
}
