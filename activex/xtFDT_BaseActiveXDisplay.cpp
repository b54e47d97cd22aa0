// From the DTM into the rows' controls.

#include "activex/xtFDT_BaseActiveXImpl.h"

#include "foundation/FdtVariant.h"
#include "platform/Scope.h"

#include <algorithm>

namespace
{

ULONG MarkedIfEmpty(ULONG state, const VARIANT& value) noexcept
{
    return value.vt == VT_EMPTY ? state | ROW_STATE_EMPTY | ROW_STATE_INVALID : state;
}

} // namespace

CxtFDT_BaseActiveXImpl::Row* CxtFDT_BaseActiveXImpl::FindRow(ULONG id) noexcept
{
    const auto row = std::ranges::find(m_rows, id, &Row::parameterId);
    return row != m_rows.end() && id != ParameterId::None ? &*row : nullptr;
}

CxtFDT_BaseActiveXImpl::Row* CxtFDT_BaseActiveXImpl::FindRowOfControl(int controlId) noexcept
{
    const auto row = std::ranges::find(m_rows, controlId, &Row::valueControlId);
    return row != m_rows.end() && controlId != 0 ? &*row : nullptr;
}

bool CxtFDT_BaseActiveXImpl::IsOfflineRow(const Row& row) const noexcept
{
    return HasDialogType(DIALOG_TYPE_OFFLINE) ||
           (HasDialogType(DIALOG_TYPE_MIXED) && (row.rowOptions & ROW_OPTION_OFFLINE));
}

bool CxtFDT_BaseActiveXImpl::IsOnlineRow(const Row& row) const noexcept
{
    return HasDialogType(DIALOG_TYPE_ONLINE) ||
           (HasDialogType(DIALOG_TYPE_MIXED) && (row.rowOptions & ROW_OPTION_ONLINE));
}

HRESULT CxtFDT_BaseActiveXImpl::LoadRow(Row& row)
{
    const DtmParameters parameters = Parameters();
    const ULONG id = row.parameterId;
    RETURN_HR_IF(E_POINTER, !parameters.HasParameterInfo());
    RETURN_HR_IF(E_FAIL, !parameters.Exists(id));
    ParameterOrigin origin{};
    RETURN_IF_FAILED(parameters.GetOrigin(id, origin));

    // The list comes first: the device's answer is shown as soon as it arrives.
    RETURN_IF_FAILED(ReadParameterInfo(row));
    RETURN_IF_FAILED(FillEnumeration(row));

    // Without a connection, only a mixed dialog falls back to the data set.
    const bool showsDevice = m_dtmState == DtmState::Online ? IsOnlineRow(row) : HasDialogType(DIALOG_TYPE_ONLINE);
    return showsDevice && origin == ParameterOrigin::Device ? LoadFromDevice(row) : LoadFromDataSet(row, origin);
}

HRESULT CxtFDT_BaseActiveXImpl::LoadFromDataSet(const Row& row, ParameterOrigin origin)
{
    Variant value;
    ULONG state = 0;
    RETURN_IF_FAILED(Parameters().GetDataSetValue(row.parameterId, value));
    RETURN_IF_FAILED(GetParameterState(row.parameterId, state));
    // The row shows the data set's value. The DTM's own parameters are never downloaded, so their mark of a change
    // stays once one was written, and would have every OK write them again.
    if (IsOfflineRow(row) || origin == ParameterOrigin::Dtm)
        state &= ~ROW_STATE_CHANGED;
    return RefreshParameter(row.parameterId, value, MarkedIfEmpty(state, value));
}

// A row that cannot be read stays empty: the data set's value would pass for the device's.
HRESULT CxtFDT_BaseActiveXImpl::LoadFromDevice(const Row& row)
{
    Variant known;
    RETURN_IF_FAILED(Parameters().GetDeviceValue(row.parameterId, known));
    if (known.vt == VT_EMPTY)
    {
        // The read pumps messages, and what the user enters meanwhile counts.
        const ScopedValue waiting(m_loading, false);
        Parameters().CheckOnlineParameter(row.parameterId);
    }
    return UpdateParameterFromDevice(row.parameterId);
}

HRESULT CxtFDT_BaseActiveXImpl::ReadParameterInfo(Row& row)
{
    const DtmParameters parameters = Parameters();
    RETURN_HR_IF(E_POINTER, !parameters.HasParameterInfo());
    RETURN_IF_FAILED(parameters.GetValueKind(row.parameterId, row.valueKind));
    RETURN_HR_IF(S_OK, row.valueKind == ParameterValueKind::Plain);
    Variant list;
    RETURN_IF_FAILED(parameters.GetAttribute(row.parameterId, ParInfoAttribute::Enumeration, list));
    if (list.vt == VT_TEXTS)
        row.data = std::move(list);
    return S_OK;
}

HRESULT CxtFDT_BaseActiveXImpl::FillEnumeration(Row& row)
{
    if (const auto display = DisplayControlOf(row))
        return TellLanguage(row, display);
    RETURN_HR_IF(S_OK, row.data.vt == VT_EMPTY);
    RETURN_HR_IF(E_NOINTERFACE, !m_parameters.HasParameterInfo());
    Variant list;
    RETURN_HR_IF(S_OK, FAILED(Parameters().GetAttribute(row.parameterId, ParInfoAttribute::Enumeration, list)));
    return ValueControl(row.valueWindow).Fill(list, row.valueKind == ParameterValueKind::BitEnumeration);
}

// A hosted control reads its lists itself, once for all its rows.
HRESULT CxtFDT_BaseActiveXImpl::TellLanguage(const Row& row, const ComPtr<IxtFDTParamGroupDisplay>& display)
{
    RETURN_HR_IF(S_OK, std::exchange(m_languageTarget, row.valueControlId) == row.valueControlId);
    const auto translated = display.As<IxtFdtTranslationEvent>();
    RETURN_HR_IF(E_UNEXPECTED, !translated);
    RETURN_IF_FAILED(translated->OnLanguageChanged(m_language));
    return S_OK;
}

void CxtFDT_BaseActiveXImpl::UpdateRow(Row& row)
{
    if (row.valueKind == ParameterValueKind::Plain)
        return;
    Variant value;
    const HRESULT read = ReadParameterDisplayByID(row.parameterId, value);
    ReadParameterInfo(row);
    FillEnumeration(row);
    if (SUCCEEDED(read))
        DisplayParameterValue(row.parameterId, value);
}

HRESULT CxtFDT_BaseActiveXImpl::DisplayParameterValue(ULONG id, const VARIANT& value)
{
    for (Row& row : m_rows)
    {
        if (row.parameterId == id)
            RETURN_IF_FAILED(DisplayValue(row, value));
    }
    return S_OK;
}

HRESULT CxtFDT_BaseActiveXImpl::DisplayValue(Row& row, const VARIANT& value)
{
    RETURN_HR_IF(S_OK, row.valueControlId == 0);
    const ScopedValue displaying(m_displaying, true);
    ShowParameterUnit(row.parameterId);
    ShowParameterLabel(row.parameterId);

    if (row.format.empty() && row.valueKind == ParameterValueKind::Enumeration)
        return SelectEnumerationText(row, value);
    if (row.format.empty() && row.valueKind == ParameterValueKind::BitEnumeration)
        return SelectEnumerationValue(row, value);
    if (const auto display = DisplayControlOf(row))
        return display->ShowValue(row.parameterId, value);
    ValueControl(row.valueWindow).ShowValue(value, row.format);
    return S_OK;
}

HRESULT CxtFDT_BaseActiveXImpl::SelectEnumerationText(Row& row, const VARIANT& value)
{
    return DisplayListValue(row, ParameterValueKind::Enumeration, value);
}

HRESULT CxtFDT_BaseActiveXImpl::SelectEnumerationValue(Row& row, const VARIANT& value)
{
    return DisplayListValue(row, ParameterValueKind::BitEnumeration, value);
}

HRESULT CxtFDT_BaseActiveXImpl::DisplayListValue(Row& row, ParameterValueKind kind, const VARIANT& value)
{
    RETURN_HR_IF(E_INVALIDARG, row.data.vt != VT_TEXTS);
    const ScopedValue displaying(m_displaying, true);
    if (const auto display = DisplayControlOf(row))
        return display->ShowValue(row.parameterId, value);

    Variant list, number;
    RETURN_IF_FAILED(Parameters().GetAttribute(row.parameterId, ParInfoAttribute::Enumeration, list));
    const ValueControl control(row.valueWindow);

    // An empty value would convert to 0, and show as that entry or as no bit set.
    const bool empty = value.vt == VT_EMPTY;
    if (kind == ParameterValueKind::BitEnumeration)
    {
        RETURN_IF_FAILED(ChangeVariantType(number, value, VT_UI4));
        return control.ShowBits(list, empty ? std::nullopt : std::optional(number.ulVal));
    }
    const bool known = !empty && SUCCEEDED(ChangeVariantType(number, value, VT_I4));
    return control.ShowEntry(list, known ? std::optional(number.lVal) : std::nullopt);
}

HRESULT CxtFDT_BaseActiveXImpl::UpdateParameterFromDataSet(ULONG id)
{
    Variant value;
    ParameterOrigin origin{};
    ULONG state = 0;
    RETURN_IF_FAILED(Parameters().GetDataSetValue(id, value));
    RETURN_IF_FAILED(Parameters().GetOrigin(id, origin));
    RETURN_IF_FAILED(GetParameterState(id, state));

    const auto showsDataSet = [&](const Row& row) {
        return row.parameterId == id && (!HasDialogType(DIALOG_TYPE_MIXED) || (row.rowOptions & ROW_OPTION_OFFLINE) ||
                                         origin == ParameterOrigin::Dtm);
    };
    RETURN_HR_IF(S_OK, std::ranges::none_of(m_rows, showsDataSet));
    return RefreshParameter(id, value, MarkedIfEmpty(state, value) & ~ROW_STATE_CHANGED);
}

HRESULT CxtFDT_BaseActiveXImpl::UpdateParameterFromDevice(ULONG id)
{
    Variant value;
    ULONG state = 0;
    RETURN_IF_FAILED(Parameters().GetDeviceValue(id, value));
    RETURN_IF_FAILED(GetParameterState(id, state));

    const auto showsDevice = [&](const Row& row) {
        return row.parameterId == id && (!HasDialogType(DIALOG_TYPE_MIXED) || (row.rowOptions & ROW_OPTION_ONLINE));
    };
    RETURN_HR_IF(S_OK, std::ranges::none_of(m_rows, showsDevice));
    return RefreshParameter(id, value, MarkedIfEmpty(state, value) & ~(ROW_STATE_CHANGED | ROW_STATE_INVALID));
}

HRESULT CxtFDT_BaseActiveXImpl::RefreshParameter(ULONG id, const VARIANT& value, ULONG state)
{
    for (Row& row : m_rows)
    {
        if (row.parameterId == id)
            row.entered = false;
    }
    if (!DialogWindow())
        DropKeptEntry(id);
    RETURN_IF_FAILED(DisplayParameterValue(id, value));
    RETURN_IF_FAILED(SetParameterState(id, state));

    // Undoing an edit must not bring back a value that the DTM no longer has.
    const Row* focused = m_focus.control ? FindRowOfControl(GetDlgCtrlID(m_focus.control)) : nullptr;
    if (focused && focused->parameterId == id)
        OnControlSetFocus(m_focus.control);
    return S_OK;
}

HRESULT CxtFDT_BaseActiveXImpl::GetParameterUnitText(ULONG id, Bstr& text)
{
    return GetParameterText(id, ParInfoAttribute::Unit, text);
}

HRESULT CxtFDT_BaseActiveXImpl::GetParameterLabelText(ULONG id, Bstr& text)
{
    return GetParameterText(id, ParInfoAttribute::Name, text);
}

// The attribute is the text itself, or the id of the parameter whose value is the text.
HRESULT CxtFDT_BaseActiveXImpl::GetParameterText(ULONG id, ULONG attribute, Bstr& text)
{
    text.reset();
    const DtmParameters parameters = Parameters();
    Variant answer;
    RETURN_IF_FAILED(parameters.GetAttribute(id, attribute, answer));
    if (answer.vt == VT_BSTR)
        text = Bstr(TextOf(answer));
    if (answer.vt != VT_UI4)
        return answer.vt == VT_EMPTY ? S_FALSE : S_OK;

    const ULONG reference = answer.ulVal;
    const Row* row = FindRow(id);
    RETURN_HR_IF(E_INVALIDARG, !row);
    Variant value;
    RETURN_IF_FAILED(IsOnlineRow(*row) ? parameters.GetDeviceValue(reference, value)
                                       : parameters.GetDataSetValue(reference, value));
    return parameters.GetValueText(reference, value, text);
}

HRESULT CxtFDT_BaseActiveXImpl::ShowParameterUnit(ULONG id)
{
    return ShowParameterText(id, ParInfoAttribute::Unit, &Row::unitWindow);
}

HRESULT CxtFDT_BaseActiveXImpl::ShowParameterLabel(ULONG id)
{
    return ShowParameterText(id, ParInfoAttribute::Name, &Row::labelWindow);
}

HRESULT CxtFDT_BaseActiveXImpl::ShowParameterText(ULONG id, ULONG attribute, HWND Row::*window)
{
    Bstr text;
    RETURN_IF_FAILED(GetParameterText(id, attribute, text));

    // Only a new text is set: the label would flicker with every cyclic update.
    const Row* row = FindRow(id);
    if (row && row->*window && text.get() && text != WindowText(row->*window))
        SetWindowTextW(row->*window, text.c_str());
    return S_OK;
}
