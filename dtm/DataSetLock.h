#pragma once

#include "foundation/DtmMixin.h"

// The frame application's lock of the data set, shared by all of the DTM that needs it. It is asked for by the first
// user, and given back when the last one has gone and the changes are saved.
class DataSetLock
{
public:
    explicit DataSetLock(DtmCore& dtm) noexcept : m_dtm(dtm) {}

    // The frame application may refuse: see IsHeld. Every counted Lock needs its Unlock all the same.
    HRESULT Lock(bool counted);

    // Only counts. Release gives the lock back.
    HRESULT Unlock() noexcept;

    // Does nothing while there are users or unsaved changes. A refusal is reported to the frame and gives E_FAIL.
    HRESULT Release(bool dataSetModified);

    bool IsHeld() const noexcept { return m_held; }

    // Gives a held lock back whatever its users and changes, and forgets everything: the next frame application knows
    // nothing of it.
    void GiveBack();

    // While another party has the lock, the frame application is not asked for it.
    void SetLockedElsewhere(bool locked) noexcept { m_lockedElsewhere = locked; }

private:
    void ReportRefusedUnlock(const OutsidePtr<IFdtContainer>& container);

    DtmCore& m_dtm;
    ULONG m_users = 0;
    bool m_held = false;
    bool m_lockedElsewhere = false;
    bool m_unlockPending = false;
};
