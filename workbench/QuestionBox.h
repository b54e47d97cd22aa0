#pragma once

#include "workbench/FrameContainer.h"

namespace workbench
{

// Shows a question of the DTM as a message box. Answers with FDT's name of the button, such as "buttonYes".
std::wstring ShowQuestion(HWND owner, const UserQuestion& question);

} // namespace workbench
