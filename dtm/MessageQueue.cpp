#include "dtm/MessageQueue.h"

#include "platform/Scope.h"

void MessageQueue::Report(TextView text)
{
    if (text.empty())
        return;
    std::wstring cut(text.substr(0, MaximumLength));
    if (m_holding)
        m_held.push_back(std::move(cut));
    else
        m_output(cut);
}

HRESULT MessageQueue::FlushMessages()
{
    RETURN_HR_IF(S_FALSE, std::exchange(m_flushed, true));

    // Calls come in during the output. What they report goes behind what is held already.
    const ScopeExit stopHolding([this] { m_holding = false; });
    while (!m_held.empty())
        for (const std::wstring& text : std::exchange(m_held, {}))
            m_output(text);
    return S_OK;
}
