/*
 * Scripts what happens at chosen requests to a simulated relay. The relay's hook looks up the
 * newest line of its log, runs the action stored for it and returns the stored fault. Actions that
 * must wait go through a message to this object's window.
 */
#include "tests/support/RelayScript.h"

#include "foundation/Text.h"

RelayScript::RelayScript(workbench::SimulatedRelay& relay) : m_relay(relay)
{
    ThrowIfFailed(Create(HWND_MESSAGE));
    relay.onTransaction = [this](const auto&) {
        // Extracting makes each fault and action work once. The fault is taken first, so one that
        // the action adds applies to a later request.
        const auto fault = m_faults.extract(m_relay.log.back());
        if (const auto action = m_actions.extract(m_relay.log.back()))
            action.mapped()();
        return fault ? fault.mapped() : workbench::Fault::None;
    };
}

void RelayScript::While(const std::wstring& request, Action action)
{
    Inside(request, [this, action = std::move(action)] {
        m_putOff.push_back(action);
        PostMessageW(Handle(), WM_APP, 0, 0);
    });
}

MessageResult RelayScript::ProcessWindowMessage(const WindowMessage& message)
{
    if (message.id != WM_APP)
        return NotHandled;
    // Removed before it runs, since an action may pump messages and reenter here for the next one.
    const Action action = std::move(m_putOff.front());
    m_putOff.pop_front();
    action();
    return 0;
}

std::wstring ReadOf(ULONG parameterId)
{
    // The id must belong to a known parameter, as the result is dereferenced unchecked.
    const DeviceParameter& parameter = *FindDeviceParameter(parameterId);
    return FormatBSTR(L"read %u/%u", parameter.Slot(), parameter.Index()).str();
}

std::wstring WriteOf(ULONG parameterId, USHORT value)
{
    const DeviceParameter& parameter = *FindDeviceParameter(parameterId);
    return FormatBSTR(L"write %u/%u %04X", parameter.Slot(), parameter.Index(), value).str();
}

std::pair<USHORT, USHORT> LimitsOf(const DeviceParameter& parameter)
{
    const DeviceValues& values = parameter.values;
    if (values.entries.empty())
        return {values.minimum, values.maximum};
    // Relies on entries being in ascending order: 1, 2, 5 give 1 and 5.
    return {values.entries.front().value, values.entries.back().value};
}
