// Reading and validating what the user has entered.

#include "activex/xtFDT_BaseActiveXImpl.h"

#include "activex/ValueText.h"
#include "foundation/FdtVariant.h"
#include "interfaces/FrameStatus.h"
#include "parameters/ParameterValue.h"
#include "platform/Scope.h"

#include <algorithm>

namespace
{

// What an entry can change in a row's state.
constexpr ULONG EntryStates = ROW_STATE_CHANGED | ROW_STATE_INVALID;

ULONG WithEntryStatesOf(ULONG source, ULONG state) noexcept
{
    return (state & ~EntryStates) | (source & EntryStates);
}

} // namespace

HRESULT CxtFDT_BaseActiveXImpl::ReadParameterDisplayByID(ULONG id, Variant& value)
{
    Row* row = FindRow(id);
    return row ? ReadParameterDisplay(*row, value) : E_INVALIDARG;
}

HRESULT CxtFDT_BaseActiveXImpl::ReadParameterDisplay(Row& row, Variant& value)
{
    RETURN_HR_IF(S_OK, row.valueControlId == 0);
    if (const auto display = DisplayControlOf(row))
        return display->GetValue(row.parameterId, value.put());
    if (row.valueKind == ParameterValueKind::Enumeration)
        return ReadEnumerationSelection(row, value);
    if (row.valueKind == ParameterValueKind::BitEnumeration)
        return ReadBitEnumeration(row, value);

    value.reset();
    VARTYPE type = VT_EMPTY;
    RETURN_IF_FAILED(Parameters().GetParameterDataType(row.parameterId, type));
    return ValueControl(row.valueWindow).ReadValue(type, row.format, value);
}

HRESULT CxtFDT_BaseActiveXImpl::ReadControlNumber(Row& row, float& number)
{
    return ParseDecimal(WindowText(row.valueWindow), row.format, number);
}

HRESULT CxtFDT_BaseActiveXImpl::ReadEnumerationSelection(Row& row, Variant& value)
{
    return ReadListRow(row, ParameterValueKind::Enumeration, value);
}

HRESULT CxtFDT_BaseActiveXImpl::ReadBitEnumeration(Row& row, Variant& value)
{
    return ReadListRow(row, ParameterValueKind::BitEnumeration, value);
}

HRESULT CxtFDT_BaseActiveXImpl::ReadListRow(Row& row, ParameterValueKind kind, Variant& value)
{
    RETURN_HR_IF(S_FALSE, row.valueKind != kind || row.data.vt != VT_TEXTS);
    const ValueControl control(row.valueWindow);
    std::optional<LONGLONG> number;
    if (!row.format.empty())
        number = ScanInteger(WindowText(row.valueWindow), row.format);
    else if (kind == ParameterValueKind::Enumeration)
        number = control.ReadEntry(row.data);
    else
        number = control.ReadBits(row.data);
    RETURN_HR_IF(row.format.empty() ? S_FALSE : E_FAIL, !number);

    VARTYPE type = VT_EMPTY;
    RETURN_IF_FAILED(Parameters().GetParameterDataType(row.parameterId, type));
    return ConvertExactly(Variant(*number), type, value);
}

HRESULT CxtFDT_BaseActiveXImpl::ReadValidatedEnumeration(Row& row, Variant& value, bool& valid)
{
    return ReadValidatedListRow(row, ParameterValueKind::Enumeration, value, valid);
}

HRESULT CxtFDT_BaseActiveXImpl::ReadValidatedBitEnumeration(Row& row, Variant& value, bool& valid)
{
    return ReadValidatedListRow(row, ParameterValueKind::BitEnumeration, value, valid);
}

HRESULT CxtFDT_BaseActiveXImpl::ReadValidatedListRow(Row& row, ParameterValueKind kind, Variant& value, bool& valid)
{
    valid = false;
    RETURN_HR_IF(S_FALSE, ReadListRow(row, kind, value) != S_OK || !QueryDtm<IxtFdtParameterValidation>());
    valid = !(Parameters().Validate(row.parameterId, value) & ParameterFlags::Invalid);
    return S_OK;
}

HRESULT CxtFDT_BaseActiveXImpl::ValidateEnumerationRow(Row& row, bool& valid)
{
    valid = false;
    return row.valueKind == ParameterValueKind::Enumeration ? ValidateRow(row, valid) : E_INVALIDARG;
}

HRESULT CxtFDT_BaseActiveXImpl::ValidateBitEnumerationRow(Row& row, bool& valid)
{
    valid = false;
    return row.valueKind == ParameterValueKind::BitEnumeration ? ValidateRow(row, valid) : E_INVALIDARG;
}

HRESULT CxtFDT_BaseActiveXImpl::ValidateParameter(ULONG id, bool& valid)
{
    valid = false;
    const Row* row = FindRow(id);
    RETURN_HR_IF(E_INVALIDARG, !row);
    RETURN_HR_IF(S_OK, row->HasState(ROW_STATE_HIDDEN));
    RETURN_HR_IF(E_FAIL, !m_parameters);

    Variant value;
    if (row->valueControlId == 0)
        RETURN_IF_FAILED(Parameters().GetDataSetValue(id, value));
    else if (ReadParameterDisplayByID(id, value) != S_OK)
    {
        SetParameterState(id, row->state | ROW_STATE_INVALID);
        return S_OK;
    }

    const ULONG flags = Parameters().Validate(id, value);
    ULONG state = row->HasState(ROW_STATE_EDITABLE) ? WithEntryStatesOf(flags, row->state) : row->state;
    RETURN_IF_FAILED(CompareWithDevice(*row, value, state));
    SetParameterState(id, state);
    valid = !(state & ROW_STATE_INVALID);
    return S_OK;
}

// A row that shows the device is changed when it differs from the device, whatever the data set holds.
HRESULT CxtFDT_BaseActiveXImpl::CompareWithDevice(const Row& row, const VARIANT& value, ULONG& state)
{
    const DtmParameters parameters = Parameters();
    RETURN_HR_IF(E_POINTER, !parameters.HasParameterInfo());
    ParameterOrigin origin{};
    RETURN_IF_FAILED(parameters.GetOrigin(row.parameterId, origin));
    RETURN_HR_IF(S_OK, origin != ParameterOrigin::Device || !IsOnlineRow(row));

    VARTYPE type = VT_EMPTY;
    Variant deviceValue;
    bool equal = false;
    RETURN_IF_FAILED(parameters.GetParameterDataType(row.parameterId, type));
    RETURN_IF_FAILED(parameters.GetDeviceValue(row.parameterId, deviceValue));
    RETURN_IF_FAILED(CompareAsDisplayed(value, deviceValue, type, m_language, equal));
    state = equal ? state & ~ROW_STATE_CHANGED : state | ROW_STATE_CHANGED;
    return S_OK;
}

bool CxtFDT_BaseActiveXImpl::OnValueChanged(int controlId)
{
    if (IsUpdatingControls())
        return true;
    Row* row = FindRowOfControl(controlId);
    if (row)
        OnValueEntered(*row);
    return row != nullptr;
}

// An invalid entry modifies the dialog too, or OK would close it as if the entry had been applied.
void CxtFDT_BaseActiveXImpl::OnValueEntered(Row& row)
{
    row.entered = true;
    bool valid = false;
    if (SUCCEEDED(ValidateRow(row, valid)) && (row.state & EntryStates))
        SetModified(true);
}

STDMETHODIMP CxtFDT_BaseActiveXImpl::OnDisplayEvent(LONG controlId, LONG eventId, VARIANT data)
try
{
    switch (static_cast<DisplayEvent>(eventId))
    {
    case DisplayEvent::Notification:
        return data.vt == VT_UI4 || data.vt == VT_LIST ? S_OK : E_UNEXPECTED;
    case DisplayEvent::ValueEntered:
        return OnHostedValueEntered(controlId, data);
    case DisplayEvent::ValueEnteredForAllRows: {
        RETURN_HR_IF(E_POINTER, data.vt == VT_LIST && !data.parray);
        Variant id, value;
        RETURN_IF_FAILED(GetSafeArrayPair(data, id, value));
        RETURN_IF_FAILED(OnHostedValueEntered(controlId, id));
        DisplayParameterValue(id.ulVal, value);
        return S_OK;
    }
    default:
        return S_OK;
    }
}
CATCH_RETURN()

HRESULT CxtFDT_BaseActiveXImpl::OnHostedValueEntered(int controlId, const VARIANT& id)
{
    RETURN_HR_IF(E_UNEXPECTED, id.vt != VT_UI4);
    const auto row = std::ranges::find_if(
        m_rows, [&](const Row& each) { return each.valueControlId == controlId && each.parameterId == id.ulVal; });
    RETURN_HR_IF(E_FAIL, row == m_rows.end());
    OnValueEntered(*row);
    return S_OK;
}

void CxtFDT_BaseActiveXImpl::OnControlSetFocus(HWND control)
{
    const Row* row = FindRowOfControl(GetDlgCtrlID(control));
    m_focus = {control, ValueControl(control).SaveContent(), row ? row->state : 0};
}

void CxtFDT_BaseActiveXImpl::UndoEdit(HWND control)
{
    if (control != m_focus.control || !m_focus.content)
        return;
    const ScopedValue displaying(m_displaying, true);
    ValueControl(control).RestoreContent(*m_focus.content);

    // A row that has been locked meanwhile stays locked.
    if (const Row* row = FindRowOfControl(GetDlgCtrlID(control)))
        SetParameterState(row->parameterId, WithEntryStatesOf(m_focus.rowState, row->state));
}

void CxtFDT_BaseActiveXImpl::KeepEntries()
{
    m_keptEntries.clear();
    for (std::size_t index = 0; index < m_rows.size(); ++index)
    {
        const Row& row = m_rows[index];
        if (!row.entered || !(row.state & EntryStates) || row.HasState(ROW_STATE_HIDDEN) || !row.valueWindow)
            continue;
        KeptEntry entry{index, row.state};
        if (const auto display = DisplayControlOf(row))
            display->GetValue(row.parameterId, entry.value.put());
        else
            entry.content = ValueControl(row.valueWindow).SaveContent();
        m_keptEntries.push_back(std::move(entry));
    }
}

// A value that the DTM sends replaces an entry, in a window or not.
void CxtFDT_BaseActiveXImpl::DropKeptEntry(ULONG id)
{
    std::erase_if(m_keptEntries, [&](const KeptEntry& entry) { return m_rows[entry.row].parameterId == id; });
}

bool CxtFDT_BaseActiveXImpl::RestoreRows()
{
    // Loading leaves the device's rows to the device's messages, which went to the old window, and which fill no lists.
    for (Row& row : HasDialogType(DIALOG_TYPE_ONLINE) ? Rows() : std::span<Row>())
    {
        auto origin = ParameterOrigin::Dtm;
        if (FAILED(Parameters().GetOrigin(row.parameterId, origin)) || origin != ParameterOrigin::Device)
            continue;
        if (SUCCEEDED(ReadParameterInfo(row)))
            FillEnumeration(row);
        UpdateParameterFromDevice(row.parameterId);
    }

    const std::vector<KeptEntry> kept = std::exchange(m_keptEntries, {});
    const ScopedValue displaying(m_displaying, true);
    for (const KeptEntry& entry : kept)
    {
        Row& row = m_rows[entry.row];
        if (const auto display = DisplayControlOf(row))
            display->ShowValue(row.parameterId, entry.value);
        else if (entry.content)
            ValueControl(row.valueWindow).RestoreContent(*entry.content);
        SetRowState(row, WithEntryStatesOf(entry.rowState, row.state));
        row.entered = true;
    }
    return !kept.empty();
}
