#pragma once

#include "toolkit/DpV1Session.h"

#include <set>

// The upload or download of one parameter list: one request for each record, until the first failure.
class CListTransfer
{
public:
    CListTransfer(std::shared_ptr<CDpV1Session> session, Direction direction, TextView name);

    // E_FAIL after one message to the user; E_ABORT, without a message, when cancelled. An upload changes the data set
    // only when it succeeds, and a download sends nothing unless all its values are valid.
    HRESULT Run(const VARIANT& list);

    // No further request is sent. The one on the bus is still awaited.
    void Cancel() noexcept { m_cancelled = true; }

    const Bstr& Name() const noexcept { return m_name; }

private:
    HRESULT SelectParameters(const VARIANT& list, std::vector<ULONG>& ids) const;
    MaybeFailure Plan(std::span<const ULONG> ids);
    MaybeFailure Prepare(ULONG id, Transaction& transaction) const;
    MaybeFailure Transfer();
    void ReportProgress(std::size_t requestsSent);
    MaybeFailure StoreInDataSet(const std::set<ULONG>& ids) const;
    MaybeFailure StoreValue(ULONG id, const Variant& value) const;

    std::shared_ptr<CDpV1Session> m_session;
    Direction m_direction;
    Bstr m_name;
    std::vector<Transaction> m_transactions;
    std::wstring m_progressTitle;
    std::size_t m_nextPercent = 0;
    bool m_cancelled = false;
};
