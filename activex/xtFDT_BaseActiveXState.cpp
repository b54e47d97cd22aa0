// The rows' states, and who may edit.

#include "activex/xtFDT_BaseActiveXImpl.h"

#include <algorithm>

namespace
{

constexpr LONG FocusById = 1;

ULONG Locked(ULONG state) noexcept
{
    return state & ROW_STATE_EDITABLE ? (state & ~ROW_STATE_EDITABLE) | ROW_STATE_LOCKED : state;
}

ULONG Unlocked(ULONG state) noexcept
{
    return state & ROW_STATE_LOCKED ? (state & ~ROW_STATE_LOCKED) | ROW_STATE_EDITABLE : state;
}

void SetVisible(HWND window, bool visible) noexcept
{
    if (window && visible != ((WindowStyle(window) & WS_VISIBLE) != 0))
        ShowWindow(window, visible ? SW_SHOW : SW_HIDE);
}

void Repaint(HWND window) noexcept
{
    if (window && IsWindowVisible(window))
        RedrawNow(window);
}

} // namespace

HRESULT CxtFDT_BaseActiveXImpl::GetParameterState(ULONG id, ULONG& state)
{
    state = 0;
    RETURN_IF_FAILED(Parameters().GetFlags(id, state));
    if (!m_editMode)
        state = Locked(state);
    return S_OK;
}

HRESULT CxtFDT_BaseActiveXImpl::SetRowState(Row& row, ULONG state)
{
    row.state = (state & row.stateMask) | (row.state & ~row.stateMask);
    RETURN_HR_IF(S_OK, !row.valueWindow);
    if (const auto display = DisplayControlOf(row))
        display->SetState(row.parameterId, row.state);
    else
    {
        for (const HWND window : {row.valueWindow, row.unitWindow, row.labelWindow, row.markerWindow})
            SetVisible(window, !row.HasState(ROW_STATE_HIDDEN));
        ValueControl(row.valueWindow).SetEditable(row.HasState(ROW_STATE_EDITABLE));
        Repaint(row.valueWindow);
    }
    Repaint(row.markerWindow);
    return S_OK;
}

HRESULT CxtFDT_BaseActiveXImpl::SetParameterState(ULONG id, ULONG state)
{
    for (Row& row : m_rows)
    {
        if (row.parameterId == id)
            RETURN_IF_FAILED(SetRowState(row, state));
    }
    return S_OK;
}

bool CxtFDT_BaseActiveXImpl::MayEdit() const noexcept
{
    return !m_editingBlocked && m_userLevel != UserLevel::Observer;
}

HRESULT CxtFDT_BaseActiveXImpl::SetEditMode(bool edit)
{
    const bool showsDevice = HasDialogType(DIALOG_TYPE_MIXED | DIALOG_TYPE_ONLINE);
    const bool connected = m_dialogState == DialogState::Connected;
    if (!edit || !MayEdit() || !(HasDialogType(DIALOG_TYPE_OFFLINE) || (showsDevice && connected)))
        return LockRows(MayEdit() && showsDevice && !connected);

    m_editMode = true;
    for (const Row& row : m_rows)
    {
        if (row.HasState(ROW_STATE_LOCKED))
            SetParameterState(row.parameterId, Unlocked(row.state));
    }
    return S_OK;
}

// The parameters of the DTM and the bus need no connection to the device.
HRESULT CxtFDT_BaseActiveXImpl::LockRows(bool exceptDtmParameters)
{
    RETURN_HR_IF(S_OK, !m_parameters.HasParameterInfo());
    m_editMode = false;
    for (const Row& row : m_rows)
    {
        // A row whose origin is unknown is locked, and does not keep the rows after it from being locked.
        auto origin = ParameterOrigin::Device;
        if (exceptDtmParameters)
            Parameters().GetOrigin(row.parameterId, origin);
        if (const ULONG state = origin == ParameterOrigin::Dtm ? Unlocked(row.state) : Locked(row.state);
            state != row.state)
            SetParameterState(row.parameterId, state);
    }
    return S_OK;
}

HRESULT CxtFDT_BaseActiveXImpl::FocusFirstInvalidRow()
{
    const auto row = std::ranges::find_if(m_rows, [](const Row& each) {
        return each.HasState(ROW_STATE_INVALID | ROW_STATE_EDITABLE) && !each.HasState(ROW_STATE_HIDDEN);
    });
    RETURN_HR_IF(S_OK, row == m_rows.end());
    if (const auto display = DisplayControlOf(*row))
    {
        VARIANT_BOOL ok = VARIANT_FALSE;
        RETURN_IF_FAILED(display->FocusParameter(FocusById, Variant(row->parameterId), &ok));
    }
    else if (row->valueWindow)
        ValueControl(row->valueWindow).FocusAndSelect();
    return E_FAIL;
}
