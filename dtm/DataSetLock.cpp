#include "dtm/DataSetLock.h"

#include "foundation/LocalizedText.h"

HRESULT DataSetLock::Lock(bool counted)
{
    const OutsidePtr<IFdtContainer> container = m_dtm.Container();
    RETURN_HR_IF(E_POINTER, !container);
    if (counted)
        ++m_users;
    m_unlockPending = false;
    RETURN_HR_IF(S_OK, m_held || m_lockedElsewhere);

    VARIANT_BOOL granted = VARIANT_FALSE;
    if (SUCCEEDED(container->LockDataSet(m_dtm.SystemTag().get(), &granted)) && granted)
        m_held = true;
    return S_OK;
}

HRESULT DataSetLock::Unlock() noexcept
{
    RETURN_HR_IF(E_UNEXPECTED, m_users == 0);
    m_unlockPending = --m_users == 0 && m_held;
    return S_OK;
}

HRESULT DataSetLock::Release(bool dataSetModified)
{
    const OutsidePtr<IFdtContainer> container = m_dtm.Container();
    RETURN_HR_IF(E_POINTER, !container);
    RETURN_HR_IF(S_OK, !m_unlockPending || dataSetModified);

    m_held = m_unlockPending = false;
    VARIANT_BOOL unlocked = VARIANT_FALSE;
    RETURN_HR_IF(S_OK, SUCCEEDED(container->UnlockDataSet(m_dtm.SystemTag().get(), &unlocked)) && unlocked);
    ReportRefusedUnlock(container);
    return E_FAIL;
}

void DataSetLock::GiveBack()
{
    const OutsidePtr<IFdtContainer> container = m_dtm.Container();
    VARIANT_BOOL unlocked = VARIANT_FALSE;
    if (std::exchange(m_held, false) && container)
        container->UnlockDataSet(m_dtm.SystemTag().get(), &unlocked);
    m_users = 0;
    m_lockedElsewhere = m_unlockPending = false;
}

void DataSetLock::ReportRefusedUnlock(const OutsidePtr<IFdtContainer>& container)
{
    Bstr text(LocalizedMessage(m_dtm.GetUnknown(), ToolkitMessage::UnlockRefused));
    if (text.empty())
        text = Bstr(L"UnlockDataSet failed. Please clean up database.");
    if (const auto events = container.As<IDtmEvents>())
        events->OnErrorMessage(m_dtm.SystemTag().get(), text.get());
}
