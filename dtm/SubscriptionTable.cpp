/*
 * Compares a control's new subscription list with the one held for it, brings the held list up to
 * date and returns the differences. With A and B held at 500 and B at 1000 and C at 500 wanted,
 * the answer is B changed, C added, A removed.
 */
#include "dtm/SubscriptionTable.h"

std::vector<SubscriptionTable::Change> SubscriptionTable::Apply(TextView clientKey,
                                                                std::span<const SParamUpdateInfo> wanted)
{
    const auto entry = m_lists.try_emplace(std::wstring(clientKey)).first;
    std::vector<SParamUpdateInfo>& held = entry->second;
    std::vector<Change> changes;

    for (const SParamUpdateInfo& subscription : wanted)
    {
        const auto index = FindParamUpdateInfo(held, subscription.parameterId);
        if (!index)
        {
            held.push_back(subscription);
            changes.push_back({DtmThreadCommand::SubscriptionAdded, subscription});
        }
        else if (std::exchange(held[*index].cycleTime, subscription.cycleTime) != subscription.cycleTime)
            changes.push_back({DtmThreadCommand::SubscriptionChanged, subscription});
    }

    const auto isUnwanted = [&](const SParamUpdateInfo& old) { return !FindParamUpdateInfo(wanted, old.parameterId); };
    // Removals are reported before the erase, which would leave nothing to report.
    for (const SParamUpdateInfo& subscription : held)
        if (isUnwanted(subscription))
            changes.push_back({DtmThreadCommand::SubscriptionRemoved, subscription});
    std::erase_if(held, isUnwanted);

    // A control that wants nothing more keeps no entry.
    if (held.empty())
        m_lists.erase(entry);
    return changes;
}
