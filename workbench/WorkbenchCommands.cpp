// WorkbenchWindow: what its menus do.

#include "workbench/WorkbenchWindow.h"

#include "foundation/Text.h"
#include "platform/File.h"
#include "platform/Scope.h"
#include "workbench/ResourceIds.h"

#include <algorithm>

namespace workbench
{
namespace
{

constexpr wchar_t DataSetExtension[] = L"qmr";

} // namespace

// These two take effect at once, even while another command is running; the others wait in
// m_commands.
bool WorkbenchWindow::NeedsNoTurn(int command) noexcept
{
    return command == ID_CANCEL_TRANSFER || command == ID_MOTOR;
}

void WorkbenchWindow::OnCommand(int command)
{
    if (NeedsNoTurn(command))
        return ExecuteIfEnabled(command);
    // Exit itself waits for its turn, but a running transfer is cancelled right away.
    if (command == ID_EXIT)
        ExecuteIfEnabled(ID_CANCEL_TRANSFER);
    // A command that is already waiting isn't queued twice. One that is running has left the queue
    // and can be queued again.
    if (std::ranges::count(m_commands, command) == 0)
        m_commands.push_back(command);
    PostMessageW(Handle(), WM_NULL, 0, 0); // a sent message does not end GetMessage
}

void WorkbenchWindow::RunQueuedCommands()
{
    // The handle is checked each time round, as Exit destroys the window and the commands behind
    // it must not run.
    while (Handle() && !m_commands.empty())
    {
        const ScopedValue executing(m_executing, true);
        const int command = m_commands.front();
        m_commands.pop_front();
        ExecuteIfEnabled(command);
    }
}

void WorkbenchWindow::ExecuteIfEnabled(int command)
{
    // Checked when the command's turn comes, not when it was chosen, since those ahead of it may
    // have changed the state.
    if (IsEnabled(command))
        Execute(command);
    ShowState();
}

bool WorkbenchWindow::IsEnabled(int command) const
{
    // An empty transfer id means that no transfer is running.
    const bool idle = m_transferId.empty();
    switch (command)
    {
    case ID_EXIT:
    case ID_MOTOR:
        return true;
    case ID_OPEN:
    case ID_SAVE:
        return idle;
    case ID_CONNECT:
        return !m_device.IsOnline();
    case ID_DISCONNECT:
        // Asks for less than being online: a DTM that has lost its connection can still be
        // disconnected.
        return idle && m_device.HasCommunication();
    case ID_UPLOAD:
    case ID_DOWNLOAD:
    case ID_COMPARE:
        return idle && m_device.IsOnline();
    case ID_CANCEL_TRANSFER:
        return !idle;
    case ID_CLOSE_FUNCTION:
        return m_control.Host() != nullptr;
    default:
        // Covers the DTM's functions. An id outside the list finds none and is disabled.
        return idle && FunctionOf(command) && FunctionOf(command)->enabled;
    }
}

const DtmFunction* WorkbenchWindow::FunctionOf(int command) const
{
    // Id 2100 is entry 0 and 2102 is entry 2. Smaller ids give a negative index and so null.
    const int index = command - ID_FIRST_FUNCTION;
    return index >= 0 && index < std::ssize(m_functions) ? &m_functions[index] : nullptr;
}

void WorkbenchWindow::Execute(int command)
{
    switch (command)
    {
    case ID_OPEN:
        return OpenDataSet();
    case ID_SAVE:
        return SaveDataSet();
    case ID_EXIT:
        return Exit();
    case ID_CONNECT:
        return Connect();
    case ID_DISCONNECT:
        return Report(L"Disconnect", m_device.Disconnect());
    case ID_UPLOAD:
        return StartTransfer(Transfer::Upload);
    case ID_DOWNLOAD:
        return StartTransfer(Transfer::Download);
    case ID_CANCEL_TRANSFER:
        return CancelTransfer();
    case ID_COMPARE:
        return Compare();
    case ID_MOTOR:
        m_device.Relay().motorRuns = !m_device.Relay().motorRuns;
        return;
    case ID_CLOSE_FUNCTION:
        CloseFunction();
        return;
    default:
        // IsEnabled has already found the function, so the pointer isn't null here.
        return OpenFunction(*FunctionOf(command));
    }
}

void WorkbenchWindow::Report(TextView action, HRESULT result)
{
    m_status.Log(SUCCEEDED(result) ? FormatBSTR(L"%s: done.", action)
                                   : FormatBSTR(L"%s: failed (0x%08X).", action, result));
}

void WorkbenchWindow::OpenDataSet()
{
    const auto path = ChooseFile(Handle(), FileUse::Open, DataSetExtension, m_path);
    // The open function is closed only after a file was chosen, so cancelling the dialog leaves it
    // alone.
    if (path && CloseFunction())
        Report(L"Open " + *path, ReplaceDataSet(*path));
}

// A DTM loads its data set once, so this takes a new DTM. When that refuses the file, another gets the old data set.
HRESULT WorkbenchWindow::ReplaceDataSet(TextView path)
{
    std::vector<BYTE> content;
    ComPtr<IStream> previous;
    // Reading the file and saving the old data set come before Close, so a failure of either
    // leaves the present DTM untouched.
    RETURN_IF_FAILED(ReadWholeFile(path, content));
    RETURN_IF_FAILED(m_device.Save(previous));
    m_device.Close();
    m_functionsChanged = true;

    const HRESULT opened = m_device.Open(MakeMemoryStream(content).get());
    if (SUCCEEDED(opened))
    {
        m_path = path;
        return S_OK;
    }
    m_device.Close();
    RETURN_IF_FAILED(m_device.Open(previous.get()));
    // The old data set is back, but the caller still learns why the new one failed. m_path keeps
    // the old file's name.
    return opened;
}

void WorkbenchWindow::SaveDataSet()
{
    if (const auto path = ChooseFile(Handle(), FileUse::Save, DataSetExtension, m_path))
        Report(L"Save " + *path, WriteDataSet(*path));
}

HRESULT WorkbenchWindow::WriteDataSet(TextView path)
{
    ComPtr<IStream> dataSet;
    Variant content;
    RETURN_IF_FAILED(m_device.Save(dataSet));
    RETURN_IF_FAILED(StreamToSafeArray(dataSet.get(), content));
    RETURN_IF_FAILED(WriteWholeFile(path, ElementsOf<BYTE>(content)));
    // Changed only once the file is written, so a failed save keeps the earlier path.
    m_path = path;
    return S_OK;
}

void WorkbenchWindow::Connect()
{
    // A DTM that has lost its connection still has the channel.
    m_device.Disconnect();
    const HRESULT result = m_device.Connect();
    // A connect that succeeds without bringing the device online is reported as a failure.
    Report(L"Connect", SUCCEEDED(result) && !m_device.IsOnline() ? E_FAIL : result);
}

void WorkbenchWindow::StartTransfer(Transfer transfer)
{
    const wchar_t* name = transfer == Transfer::Upload ? L"Upload" : L"Download";
    m_status.Log(FormatBSTR(L"%s started.", name));
    if (const HRESULT result = m_device.Start(transfer, m_transferId); FAILED(result))
    {
        // An id left behind would make the window count as busy and keep the commands that need it
        // idle disabled.
        m_transferId.reset();
        Report(name, result);
    }
}

// No finished callback follows a cancel that the DTM has accepted.
void WorkbenchWindow::CancelTransfer()
{
    const HRESULT result = m_device.Cancel(Bstr(m_transferId));
    Report(L"Cancel the transfer", result);
    // After a failed cancel the id stays, and the transfer still counts as running.
    if (SUCCEEDED(result))
        m_transferId.reset();
}

void WorkbenchWindow::Compare()
{
    m_status.Log(L"Compare started.");
    std::wstring outcome;
    if (const HRESULT result = m_device.Compare(outcome); FAILED(result))
        return Report(L"Compare", result);
    // A difference is to be expected while the motor runs, because reads then change the measured
    // values.
    const bool explain = outcome == L"notEqual" && m_device.Relay().motorRuns;
    m_status.Log(FormatBSTR(L"Compare: %s.%s", outcome,
                            explain ? L" Measured values count too, and they move while the motor runs." : L""));
}

void WorkbenchWindow::OpenFunction(DtmFunction function)
{
    // Choosing the function that is already open does nothing. Another one opens only if the
    // present one agrees to close.
    if (function.id == m_openFunction.id || !CloseFunction())
        return;
    m_status.ShowProgress(L"Opening " + function.name + L"...", 0);
    const HRESULT result = m_control.Open(function.id, Handle(), FunctionArea());
    m_status.ClearProgress();
    if (FAILED(result))
        return Report(L"Open " + function.name, result);
    // Stored only after success, so a function that failed to open can be chosen again.
    m_openFunction = std::move(function);
    LayOut(); // the window may have been resized meanwhile
    RestoreFocus();
}

// False when the control wants to stay open.
bool WorkbenchWindow::CloseFunction()
{
    m_control.Close();
    // A host that is still there after Close means that the control declined.
    if (m_control.Host())
        return false;
    m_openFunction = {};
    SetFocus(Handle());
    return true;
}

void WorkbenchWindow::Exit()
{
    // OnCommand cancelled when Exit was chosen, but a command queued ahead of it may have started
    // a transfer since.
    ExecuteIfEnabled(ID_CANCEL_TRANSFER);
    // The control can veto the exit. The device and the window are therefore closed only after it
    // has gone.
    if (!CloseFunction())
        return;
    m_device.Close();
    Destroy();
}

} // namespace workbench
