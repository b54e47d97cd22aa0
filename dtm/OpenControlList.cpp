/*
 * Keeps open controls in a vector, where the key is unique because adding looks it up first
 * through the same linear search that removal uses.
 */
#include "dtm/OpenControlList.h"

#include <algorithm>

bool COpenControlList::AddOpenControl(SOpenControlEntry entry)
{
    if (Find(entry.key))
        return false;
    m_entries.push_back(std::move(entry));
    return true;
}

bool COpenControlList::RemoveOpenControl(TextView key)
{
    SOpenControlEntry* entry = Find(key);
    if (!entry)
        return false;
    // Released only once the list is whole again: the control's destructor may call back.
    const SOpenControlEntry removed = std::move(*entry);
    // Find gives a plain pointer, so its distance from the first element is turned into an
    // iterator.
    m_entries.erase(m_entries.begin() + (entry - m_entries.data()));
    return true;
}

SOpenControlEntry* COpenControlList::Find(TextView key) noexcept
{
    const auto found = std::ranges::find_if(m_entries, [&](const auto& entry) { return entry.key.view() == key; });
    return found != m_entries.end() ? &*found : nullptr;
}

bool COpenControlList::Contains(IUnknown* control) const noexcept
{
    // Compares raw pointers: the caller must pass the same interface pointer that was registered.
    return std::ranges::any_of(m_entries, [&](const auto& entry) { return entry.control.get() == control; });
}
