#include "dtm/xtFDT_FdtEventsImpl.h"

#include "interfaces/ActiveXMessages.h"

STDMETHODIMP CxtFDT_FdtEventsImpl::OnChildParameterChanged(BSTR)
{
    return OnChildEvent();
}

STDMETHODIMP CxtFDT_FdtEventsImpl::OnParameterChanged(BSTR, BSTR document)
try
{
    return TakeOverChanges(document);
}
CATCH_RETURN()

STDMETHODIMP CxtFDT_FdtEventsImpl::OnLockDataSet(BSTR, BSTR)
try
{
    return OnDataSetLocked();
}
CATCH_RETURN()

STDMETHODIMP CxtFDT_FdtEventsImpl::OnUnlockDataSet(BSTR, BSTR, VARIANT_BOOL* result)
try
{
    RETURN_HR_IF(E_POINTER, !result);
    *result = VARIANT_FALSE;
    RETURN_IF_FAILED(OnDataSetUnlocked());
    *result = VARIANT_TRUE;
    return S_OK;
}
CATCH_RETURN()

HRESULT CxtFDT_FdtEventsImpl::OnDataSetLocked()
{
    Lock().SetLockedElsewhere(true);
    return AllowEditing(false);
}

HRESULT CxtFDT_FdtEventsImpl::OnDataSetUnlocked()
{
    Lock().SetLockedElsewhere(false);
    RETURN_HR_IF(S_OK, !OpenFunctionsWantLock());
    RETURN_IF_FAILED(Lock().Lock(false));
    return AllowEditing(Lock().IsHeld());
}

HRESULT CxtFDT_FdtEventsImpl::AllowEditing(bool allow)
{
    if (const auto controls = Dtm().Query<IxtFdtActiveXContainer>())
        RETURN_IF_FAILED(controls->SendActiveXMessage(Variant(AXMSG_ALLOW_EDIT), Variant(allow)));
    return S_OK;
}
