#pragma once

#include "platform/Window.h"

namespace workbench
{

// The bottom of the workbench's window: the log, and below it the connection and the progress of the DTM's work.
// Its Cancel button sends ID_CANCEL_TRANSFER to the parent.
class StatusPane
{
public:
    static constexpr int Height = 112;

    void Create(HWND parent);
    void Place(const RECT& area);

    void Log(TextView text);
    void ShowState(TextView text, bool canCancel);
    void ShowProgress(TextView title, int percent);
    void ClearProgress() { ShowProgress({}, 0); }

private:
    HWND m_log = nullptr;
    HWND m_state = nullptr;
    HWND m_progressTitle = nullptr;
    HWND m_progress = nullptr;
    HWND m_cancel = nullptr;
};

} // namespace workbench
