/*
 * Keeps one due time per parameter id in a map. A caller takes one due parameter with TakeDue,
 * reads it, and sleeps for TimeToNext. The caller passes in the current tick count, so no clock is
 * read here.
 */
#include "toolkit/CyclicReads.h"

#include <algorithm>

namespace
{

// So that a period of 0 does not occupy the bus and the frame application's thread.
constexpr ULONG ShortestPeriod = 50;

auto Earliest(auto& subscriptions)
{
    return std::ranges::min_element(subscriptions, {}, [](const auto& entry) { return entry.second.due; });
}

} // namespace

void CyclicReads::Add(ULONG id, ULONG period, ULONGLONG now)
{
    Subscription& subscription = m_subscriptions[id];
    ++subscription.subscribers;
    // The shortest period asked for wins, since the old period is the upper bound. A new entry
    // starts at MAXULONG32: 1000 gives 1000, then 200 gives 200, and a later 5000 leaves 200.
    subscription.period = std::clamp(period, ShortestPeriod, subscription.period);
    subscription.due = now;
}

void CyclicReads::Remove(ULONG id)
{
    const auto found = m_subscriptions.find(id);
    if (found != m_subscriptions.end() && --found->second.subscribers == 0)
        m_subscriptions.erase(found);
}

void CyclicReads::Change(ULONG id, ULONG period, ULONGLONG now)
{
    const auto found = m_subscriptions.find(id);
    if (found == m_subscriptions.end())
        return;
    Subscription& subscription = found->second;
    subscription.period = std::max(period, ShortestPeriod);
    subscription.due = std::min(subscription.due, now + subscription.period);
}

void CyclicReads::Restart(ULONGLONG now)
{
    for (auto& [id, subscription] : m_subscriptions)
        subscription.due = now + subscription.period;
}

std::optional<ULONG> CyclicReads::TakeDue(ULONGLONG now)
{
    const auto next = Earliest(m_subscriptions);
    if (next == m_subscriptions.end() || next->second.due > now)
        return std::nullopt;
    next->second.due = now + next->second.period;
    return next->first;
}

DWORD CyclicReads::TimeToNext(ULONGLONG now) const
{
    const auto next = Earliest(m_subscriptions);
    // An overdue entry gives 0, because taking the maximum first keeps the unsigned subtraction
    // from wrapping.
    return next == m_subscriptions.end() ? INFINITE : static_cast<DWORD>(std::max(next->second.due, now) - now);
}
