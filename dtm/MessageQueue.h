#pragma once

#include "platform/Bstr.h"

#include <functional>
#include <vector>

// The DTM's diagnostic texts. They are held back until there is somebody to tell: the first FlushMessages.
class MessageQueue
{
public:
    using Output = std::function<void(TextView)>;

    static constexpr std::size_t MaximumLength = 4095;

    explicit MessageQueue(Output output) : m_output(std::move(output)) {}

    // A longer text is cut, an empty one dropped.
    void Report(TextView text);

    // S_FALSE after the first time.
    HRESULT FlushMessages();

private:
    Output m_output;
    std::vector<std::wstring> m_held;
    bool m_holding = true;
    bool m_flushed = false;
};
