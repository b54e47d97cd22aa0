#pragma once

#include "platform/Result.h"

#include <map>
#include <optional>

// Which subscribed parameter is to be read when. Times are tick counts in milliseconds.
class CyclicReads
{
public:
    // A parameter is read until its last subscriber has gone, and at once for each new one.
    void Add(ULONG id, ULONG period, ULONGLONG now);
    void Remove(ULONG id);
    void Change(ULONG id, ULONG period, ULONGLONG now);

    // Every period starts again.
    void Restart(ULONGLONG now);

    // The parameter that has waited longest, if any is due; its next period starts now.
    std::optional<ULONG> TakeDue(ULONGLONG now);

    // INFINITE without subscriptions.
    DWORD TimeToNext(ULONGLONG now) const;

private:
    struct Subscription
    {
        int subscribers = 0;
        ULONG period = MAXULONG32;
        ULONGLONG due = 0;
    };

    std::map<ULONG, Subscription> m_subscriptions;
};
