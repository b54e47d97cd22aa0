#pragma once

#include "workbench/FunctionControl.h"
#include "workbench/StatusPane.h"

#include <deque>

namespace workbench
{

// The window of the workbench: menus that drive one device, the control of the open function, and a log.
//
// The DTM, its controls and the workbench all dispatch messages while they wait. So a message only queues its command,
// and Run carries the commands out one at a time, when nothing else is on the stack. A transfer can be such a wait from
// start to end, so what has to reach it, Cancel above all, is done at once.
class WorkbenchWindow : public CWindow
{
public:
    explicit WorkbenchWindow(Device& device);
    ~WorkbenchWindow();

    // Opens the device with a new data set, and returns when the user has closed the window.
    HRESULT Run();

private:
    // The window
    MessageResult ProcessWindowMessage(const WindowMessage& message) override;
    HRESULT CreateMainWindow();
    RECT FunctionArea() const;
    void LayOut();
    void RestoreFocus();
    void UpdateMenu(HMENU menu);
    void UpdateFunctionMenu();
    void ShowState();

    // What the DTM tells and asks
    void OnFrameCall(const FrameCall& call);
    void LogDtmMessage(TextView text);
    void OnTransferFinished(TextView invokeId, TextView name, bool success);

    // Commands
    static bool NeedsNoTurn(int command) noexcept;
    void OnCommand(int command);
    void RunQueuedCommands();
    bool IsEnabled(int command) const;
    const DtmFunction* FunctionOf(int command) const;
    void ExecuteIfEnabled(int command);
    void Execute(int command);
    void Report(TextView action, HRESULT result);

    void OpenDataSet();
    HRESULT ReplaceDataSet(TextView path);
    void SaveDataSet();
    HRESULT WriteDataSet(TextView path);
    void Connect();
    void StartTransfer(Transfer transfer);
    void CancelTransfer();
    void Compare();
    void OpenFunction(DtmFunction function);
    bool CloseFunction();
    void Exit();

    Device& m_device;
    FunctionControl m_control;
    StatusPane m_status;
    HWND m_lastFocus = nullptr;

    std::vector<DtmFunction> m_functions; // as the menu has them
    bool m_functionsChanged = true;
    DtmFunction m_openFunction;

    std::deque<int> m_commands;
    bool m_executing = false;
    Bstr m_transferId; // empty unless a transfer that was started here is running
    std::wstring m_path;
    bool m_schemasMentioned = false;
};

} // namespace workbench
