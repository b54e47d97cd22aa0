#pragma once

#include "foundation/DtmMixin.h"

// One counted lock of the data set for the length of a scope.
class [[nodiscard]] ScopedDataSetLock
{
public:
    explicit ScopedDataSetLock(DtmCore& dtm) : m_dtm(dtm), m_counted(SUCCEEDED(dtm.LockDataSet(true))) {}
    ScopedDataSetLock(const ScopedDataSetLock&) = delete;
    ScopedDataSetLock& operator=(const ScopedDataSetLock&) = delete;

    ~ScopedDataSetLock()
    {
        try
        {
            if (m_counted)
                m_dtm.UnlockDataSet();
        }
        CATCH_IGNORE()
    }

    // The frame application could be asked; it may still have refused.
    bool WasRequested() const noexcept { return m_counted; }
    bool IsHeld() const { return m_counted && m_dtm.HoldsDataSetLock(); }

private:
    DtmCore& m_dtm;
    bool m_counted;
};
