/*
 * Translates between FDT's names and the numbers of a Win32 message box. ShowQuestion looks up the
 * style by name, shows the box and looks up the pressed button by number.
 */
#include "workbench/QuestionBox.h"

#include <algorithm>

namespace workbench
{
namespace
{

struct Named
{
    std::wstring_view name;
    UINT number;
};

// The first row is the fallback of NumberOf, so the order matters: an unknown type gets the
// information icon.
constexpr Named Icons[] = {
    {L"messageInformation", MB_ICONINFORMATION},
    {L"messageQuestion", MB_ICONQUESTION},
    {L"messageExclamation", MB_ICONEXCLAMATION},
    {L"messageStop", MB_ICONSTOP},
};

// An unknown set becomes a lone OK button.
constexpr Named ButtonSets[] = {
    {L"buttonsOk", MB_OK},
    {L"buttonsOkCancel", MB_OKCANCEL},
    {L"buttonsAbortRetryIgnore", MB_ABORTRETRYIGNORE},
    {L"buttonsYesNoCancel", MB_YESNOCANCEL},
    {L"buttonsYesNo", MB_YESNO},
    {L"buttonsRetryCancel", MB_RETRYCANCEL},
};

// Read in both directions: by name for the default button, by number for the answer.
constexpr Named Buttons[] = {
    {L"buttonOk", IDOK},         {L"buttonCancel", IDCANCEL}, {L"buttonAbort", IDABORT}, {L"buttonRetry", IDRETRY},
    {L"buttonIgnore", IDIGNORE}, {L"buttonYes", IDYES},       {L"buttonNo", IDNO},
};

// The first stands in for a name that is not there.
UINT NumberOf(std::span<const Named> table, std::wstring_view name)
{
    const auto found = std::ranges::find(table, name, &Named::name);
    return (found != table.end() ? *found : table.front()).number;
}

// A message box counts its default button from the left.
UINT DefaultButtonStyle(UINT buttonSet, UINT button)
{
    // Yes, No, Cancel puts Cancel third; Ignore is third in its only set.
    if (button == IDIGNORE || (button == IDCANCEL && buttonSet == MB_YESNOCANCEL))
        return MB_DEFBUTTON3;
    // Retry is second after Abort, but first in MB_RETRYCANCEL, where it falls through to the last
    // line.
    if (button == IDNO || button == IDCANCEL || (button == IDRETRY && buttonSet == MB_ABORTRETRYIGNORE))
        return MB_DEFBUTTON2;
    return MB_DEFBUTTON1;
}

} // namespace

std::wstring ShowQuestion(HWND owner, const UserQuestion& question)
{
    // For "buttonsYesNo" and "buttonNo" the style holds MB_YESNO and MB_DEFBUTTON2; pressing Yes
    // then gives "buttonYes".
    const UINT buttonSet = NumberOf(ButtonSets, question.buttons);
    const UINT style = buttonSet | NumberOf(Icons, question.type) |
                       DefaultButtonStyle(buttonSet, NumberOf(Buttons, question.defaultButton));
    const UINT pressed = MessageBoxW(owner, question.text.c_str(), question.title.c_str(), style);
    const Named* button = std::ranges::find(Buttons, pressed, &Named::number);
    // MessageBoxW returns 0 when it fails. No row has that number, so the default button is the
    // answer.
    return button != std::end(Buttons) ? std::wstring(button->name) : question.defaultButton;
}

} // namespace workbench
