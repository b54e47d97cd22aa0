#include "toolkit/xtParamGroupDisplay.h"

#include "foundation/DisplayText.h"
#include "foundation/FdtVariant.h"
#include "interfaces/FrameStatus.h"
#include "parameters/ActXParInfo.h"
#include "platform/Scope.h"
#include "toolkit/ResourceIds.h"

#include <algorithm>

namespace
{

// In pixels, like the strip that the page frame gives this control.
constexpr int Margin = 12;
constexpr int LinePitch = 28;
constexpr int LineHeight = 22;
constexpr int LabelWidth = 100;
constexpr int ValueWidth = 300;

HRESULT Confirm(VARIANT_BOOL* ok) noexcept
{
    RETURN_HR_IF(E_POINTER, !ok);
    *ok = VARIANT_TRUE;
    return S_OK;
}

} // namespace

CxtParamGroupDisplay::CxtParamGroupDisplay()
    : COleControl(CLSID_xtParamGroupDisplay, LIBID_XTFDTDISPLAY4Lib, IDD_ROW_DISPLAY)
{
}

// The owner hands over all that is shown, so the handler is not kept.
STDMETHODIMP CxtParamGroupDisplay::Init(IUnknown*, VARIANT_BOOL* ok)
{
    return Confirm(ok);
}

STDMETHODIMP CxtParamGroupDisplay::SetContainer(LONG controlId, IUnknown* owner, VARIANT_BOOL* ok)
{
    m_controlId = controlId;
    m_owner = QueryAs<IxtFDTParamGroupDisplayEvent>(owner);
    return Confirm(ok);
}

STDMETHODIMP CxtParamGroupDisplay::PrepareToRelease(VARIANT_BOOL* ok)
{
    m_owner.reset();
    return Confirm(ok);
}

// The owner holds this control through its window, and this control holds the owner.
STDMETHODIMP CxtParamGroupDisplay::Close(DWORD saveOption)
{
    const ComPtr<IUnknown> self = WindowOwner();
    m_owner.reset();
    return COleControl::Close(saveOption);
}

STDMETHODIMP CxtParamGroupDisplay::SetParameter(LONG paramId, BSTR text, BSTR, VARIANT_BOOL* ok)
try
{
    RETURN_HR_IF(E_UNEXPECTED, !Handle());
    Line* line = FindLine(paramId);
    SetWindowTextW((line ? *line : AddLine(paramId)).label, TextView(text).c_str());
    return Confirm(ok);
}
CATCH_RETURN()

STDMETHODIMP CxtParamGroupDisplay::ShowValue(LONG paramId, VARIANT value)
try
{
    Line* line = FindLine(paramId);
    RETURN_HR_IF(E_INVALIDARG, !line);
    const ScopedValue showing(m_showing, true);
    line->valueText = value.vt == VT_EMPTY ? std::wstring() : VariantToDisplayText(value).str();
    SetWindowTextW(line->value, line->valueText.c_str());
    return S_OK;
}
CATCH_RETURN()

STDMETHODIMP CxtParamGroupDisplay::GetValue(LONG paramId, VARIANT* value)
try
{
    RETURN_HR_IF(E_POINTER, !value);
    const Line* line = FindLine(paramId);
    RETURN_HR_IF(E_INVALIDARG, !line);
    *value = Variant(line->value ? WindowText(line->value) : line->valueText).detach();
    return S_OK;
}
CATCH_RETURN()

STDMETHODIMP CxtParamGroupDisplay::SetState(LONG paramId, LONG rowState)
{
    // The owner may set the states of its rows before it has announced them.
    Line* line = FindLine(paramId);
    RETURN_HR_IF(S_FALSE, !line);
    line->rowState = rowState;
    ShowState(*line);
    return S_OK;
}

void CxtParamGroupDisplay::ShowState(const Line& line)
{
    SendMessageW(line.value, EM_SETREADONLY, !(line.rowState & ROW_STATE_EDITABLE), 0);
    for (const HWND window : {line.label, line.value})
        ShowWindow(window, line.rowState & ROW_STATE_HIDDEN ? SW_HIDE : SW_SHOWNA);
}

STDMETHODIMP CxtParamGroupDisplay::FocusParameter(LONG, VARIANT paramId, VARIANT_BOOL* ok)
try
{
    RETURN_HR_IF(E_POINTER, !ok);
    *ok = VARIANT_FALSE;
    ULONG id = 0;
    RETURN_IF_FAILED(VariantToULONG(paramId, id));
    const Line* line = FindLine(id);
    RETURN_HR_IF(E_INVALIDARG, !line);
    SetFocus(line->value);
    SendMessageW(line->value, EM_SETSEL, 0, -1);
    return Confirm(ok);
}
CATCH_RETURN()

MessageResult CxtParamGroupDisplay::ProcessWindowMessage(const WindowMessage& message)
{
    if (message.id == WM_INITDIALOG)
    {
        // A container that deactivated the control in place has activated it again.
        for (Line& line : m_lines)
            CreateLineWindows(line);
        LayOutLines();
    }
    if (message.id == WM_SIZE)
        LayOutLines();
    if (message.id == WM_COMMAND && message.CommandCode() == EN_CHANGE && !m_showing)
        ReportEntry(message.Control());
    if (message.id == WM_DESTROY)
        KeepLines();
    return COleControl::ProcessWindowMessage(message);
}

CxtParamGroupDisplay::Line* CxtParamGroupDisplay::FindLine(LONG paramId) noexcept
{
    const auto line = std::ranges::find(m_lines, paramId, &Line::paramId);
    return line == m_lines.end() ? nullptr : &*line;
}

CxtParamGroupDisplay::Line& CxtParamGroupDisplay::AddLine(LONG paramId)
{
    Line& line = m_lines.emplace_back(Line{paramId});
    CreateLineWindows(line);
    LayOutLines();
    return line;
}

void CxtParamGroupDisplay::CreateLineWindows(Line& line)
{
    const ScopedValue showing(m_showing, true);
    constexpr DWORD visibleChild = WS_CHILD | WS_VISIBLE;
    line.label = CreateWindowOfClass(
        L"STATIC", Handle(), {.style = visibleChild | SS_CENTERIMAGE | SS_NOPREFIX, .text = line.labelText.c_str()});
    line.value = CreateWindowOfClass(L"EDIT", Handle(),
                                     {.style = visibleChild | ES_AUTOHSCROLL | ES_READONLY,
                                      .extendedStyle = WS_EX_CLIENTEDGE,
                                      .id = line.paramId,
                                      .text = line.valueText.c_str()});
    for (const HWND window : {line.label, line.value})
        SendMessageW(window, WM_SETFONT, SendMessageW(Handle(), WM_GETFONT, 0, 0), FALSE);
    ShowState(line);
}

// Before the windows go, with what the user has typed.
void CxtParamGroupDisplay::KeepLines()
{
    for (Line& line : m_lines)
    {
        line.labelText = WindowText(std::exchange(line.label, nullptr));
        line.valueText = WindowText(std::exchange(line.value, nullptr));
    }
}

void CxtParamGroupDisplay::LayOutLines()
{
    const int valueWidth = std::min<int>(ValueWidth, ClientSize(Handle()).cx - LabelWidth - 2 * Margin);
    int y = Margin;
    for (const Line& line : m_lines)
    {
        PlaceWindow(line.label, RectAt(Margin, y, LabelWidth, LineHeight));
        PlaceWindow(line.value, RectAt(Margin + LabelWidth, y, valueWidth, LineHeight));
        y += LinePitch;
    }
}

void CxtParamGroupDisplay::ReportEntry(HWND control)
{
    const auto line = std::ranges::find(m_lines, control, &Line::value);
    if (const auto owner = m_owner; owner && line != m_lines.end())
        owner->OnDisplayEvent(m_controlId, static_cast<LONG>(DisplayEvent::ValueEntered),
                              Variant(static_cast<ULONG>(line->paramId)));
}
