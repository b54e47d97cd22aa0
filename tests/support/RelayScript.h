#pragma once

#include "parameters/DeviceTable.h"
#include "workbench/SimulatedRelay.h"

// What happens around single transactions of a simulated relay. A request is named as in the relay's log, and each
// instruction holds once.
class RelayScript : private CWindow
{
public:
    using Action = std::function<void()>;

    explicit RelayScript(workbench::SimulatedRelay& relay);
    ~RelayScript() override { m_relay.onTransaction = nullptr; }

    void Fail(const std::wstring& request, workbench::Fault fault) { m_faults[request] = fault; }

    // The action runs inside the request call.
    void Inside(const std::wstring& request, Action action) { m_actions[request] = std::move(action); }

    // The action runs in the caller's next wait, before a response that comes after the call.
    void While(const std::wstring& request, Action action);

private:
    MessageResult ProcessWindowMessage(const WindowMessage& message) override;

    workbench::SimulatedRelay& m_relay;
    std::map<std::wstring, workbench::Fault> m_faults;
    std::map<std::wstring, Action> m_actions;
    std::deque<Action> m_putOff;
};

// As in the relay's log.
std::wstring ReadOf(ULONG parameterId);
std::wstring WriteOf(ULONG parameterId, USHORT value);

// The lowest and the highest valid value.
std::pair<USHORT, USHORT> LimitsOf(const DeviceParameter& parameter);
