#pragma once

#include "dtm/FunctionTable.h"
#include "interfaces/ActiveXMessages.h"
#include "platform/Bstr.h"
#include "platform/ComPtr.h"

#include <vector>

struct SOpenControlEntry
{
    Bstr key; // a function's invoke id
    Bstr functionCall{};
    LONG functionId = NoFunction;
    ComPtr<IUnknown> control;
    LONG flags = ControlIsFunction;
    bool holdsLock = false; // one counted lock of the data set, given back when the control leaves

    bool IsPage() const noexcept { return (flags & ControlIsPage) != 0; }
};

// The DTM's open controls in the order of their registration. Any call into a control or the frame application can
// change the list, so neither an entry nor an iterator is kept across one.
class COpenControlList
{
public:
    // False, and nothing changed, when the key is taken.
    bool AddOpenControl(SOpenControlEntry entry);

    // False when the key is not open.
    bool RemoveOpenControl(TextView key);

    SOpenControlEntry* Find(TextView key) noexcept;
    bool Contains(IUnknown* control) const noexcept;

    std::size_t size() const noexcept { return m_entries.size(); }
    auto begin() const noexcept { return m_entries.begin(); }
    auto end() const noexcept { return m_entries.end(); }

private:
    std::vector<SOpenControlEntry> m_entries;
};
