// From the rows to the data set and the device.

#include "activex/xtFDT_BaseActiveXImpl.h"

#include "parameters/ParameterAccess.h"

namespace
{

constexpr const wchar_t* NotBoundText = L" Could not retrieve private interface of dtm!";

} // namespace

// S_OK only for a valid value in a row that the user may edit.
HRESULT CxtFDT_BaseActiveXImpl::ReadValueToWrite(ULONG id, Variant& value)
{
    // The outcome has three forms: S_OK with a value to write, S_FALSE when the row is not to be
    // written, and a failure when something could not be read. Callers therefore compare with
    // S_OK.
    const Row* row = FindRow(id);
    RETURN_HR_IF(E_INVALIDARG, !row);
    RETURN_HR_IF(S_FALSE, row->HasState(ROW_STATE_HIDDEN));
    RETURN_HR_IF(E_POINTER, !m_parameters);
    ULONG state = 0;
    RETURN_IF_FAILED(GetParameterState(id, state));
    // The editable bit must be set in both states, the one just read and the one kept in the row.
    // If either lacks it, the AND gives 0 and nothing is written.
    RETURN_HR_IF(S_FALSE, !(state & row->state & ROW_STATE_EDITABLE));

    RETURN_IF_FAILED(ReadParameterDisplayByID(id, value));
    // The result of ValidateParameter is not used. Since valid starts as false, a check that ends
    // without setting it counts as invalid.
    bool valid = false;
    ValidateParameter(id, valid);
    return valid ? S_OK : S_FALSE;
}

HRESULT CxtFDT_BaseActiveXImpl::WriteParameterToDataSet(ULONG id)
{
    Variant value;
    // A test with FAILED would let S_FALSE through, and a hidden, read-only or invalid value would
    // be written.
    if (const HRESULT read = ReadValueToWrite(id, value); read != S_OK)
        return read;
    if (const HRESULT written = Parameters().WriteToDataSet(id, value); written != S_OK)
        return written;
    ULONG state = 0;
    RETURN_IF_FAILED(GetParameterState(id, state));
    // Reached only after the data set took the value. The state is read afresh and loses just the
    // changed bit, so its other bits stay as they are.
    return SetParameterState(id, state & ~ROW_STATE_CHANGED);
}

// The row's new state comes with the DTM's message of the new device value.
HRESULT CxtFDT_BaseActiveXImpl::WriteParameterById(ULONG id)
{
    // For an offline dialog the data set is the target, and the changed bit is cleared there at
    // once.
    if (HasDialogType(DIALOG_TYPE_OFFLINE))
        return WriteParameterToDataSet(id);
    Variant value;
    if (const HRESULT read = ReadValueToWrite(id, value); read != S_OK)
        return read;

    // The DTM answers "done" to a write that it cannot send because it is not online.
    RETURN_HR_IF(S_FALSE, m_dtmState != DtmState::Online);
    return Parameters().WriteToDevice(id, value);
}

HRESULT CxtFDT_BaseActiveXImpl::WriteDeviceValue(ULONG id)
{
    Variant value;
    if (const HRESULT read = ReadValueToWrite(id, value); read != S_OK)
        return read;
    // The value is stored as an attribute of the parameter's info, so without that info there is
    // nothing to write to.
    RETURN_HR_IF(S_FALSE, !m_parameters.HasParameterInfo());
    return WriteParameterAttribute(Parameters().Handler().get(), id, ParInfoAttribute::DeviceValue, value);
}

HRESULT CxtFDT_BaseActiveXImpl::IsWrittenToDevice(const Row& row, bool& toDevice)
{
    ParameterOrigin origin{};
    RETURN_IF_FAILED(Parameters().GetOrigin(row.parameterId, origin));
    // Both conditions must hold. A parameter of device origin in an offline row still goes to the
    // data set, as does a parameter of the DTM in any row.
    toDevice = origin != ParameterOrigin::Dtm && !IsOfflineRow(row);
    return S_OK;
}

HRESULT CxtFDT_BaseActiveXImpl::WriteRow(Row& row)
{
    bool toDevice = false;
    return WriteRow(row, toDevice);
}

HRESULT CxtFDT_BaseActiveXImpl::WriteRow(Row& row, bool& toDevice)
{
    // Decides the target before the write, so that WriteChangedRows can pass it on to
    // OnRowWritten.
    RETURN_IF_FAILED(IsWrittenToDevice(row, toDevice));
    return toDevice ? WriteParameterById(row.parameterId) : WriteParameterToDataSet(row.parameterId);
}

HRESULT CxtFDT_BaseActiveXImpl::WriteChangedRows()
{
    // A row that cannot be written does not stop the others, and the first bad result is kept. If
    // three rows give S_FALSE, E_ACCESSDENIED and S_OK, the third is still written and the method
    // returns E_FAIL, because S_FALSE came first and was turned into a failure.
    HRESULT result = S_OK;
    for (Row& row : m_rows)
    {
        if (!row.NeedsWriting())
            continue;
        bool toDevice = false;
        if (const HRESULT written = WriteRow(row, toDevice); written == S_OK)
            OnRowWritten(toDevice);
        else if (result == S_OK)
            result = FAILED(written) ? written : E_FAIL;
    }
    return result;
}

HRESULT CxtFDT_BaseActiveXImpl::CommitEdit(Row& row)
{
    const bool edited = row.HasState(ROW_STATE_EDITABLE | ROW_STATE_CHANGED) && !row.HasState(ROW_STATE_INVALID);
    return edited ? WriteRow(row) : S_FALSE;
}

bool CxtFDT_BaseActiveXImpl::OnControlKillFocus(int controlId)
{
    Row* row = FindRowOfControl(controlId);
    if (row && HasDialogType(DIALOG_TYPE_WRITE_ON_LEAVE))
        CommitEdit(*row);
    // Tells only whether a row owns the control; the outcome of the commit does not change it.
    return row != nullptr;
}

HRESULT CxtFDT_BaseActiveXImpl::ReadParameter(Row& row)
{
    const auto handler = m_parameters.Handler();
    if (!handler)
    {
        FormatAndReport(NotBoundText);
        return S_OK;
    }
    VARIANT_BOOL done = VARIANT_FALSE;
    const HRESULT result = handler->ReadDeviceParameter(Variant(row.parameterId), &done);
    // S_FALSE is reported too, as 00000001, and is returned to the caller unchanged.
    if (result != S_OK)
        FormatAndReport(L"ReadDeviceParameter failed (hRes = %08X)!", result);
    return result;
}

HRESULT CxtFDT_BaseActiveXImpl::WriteParameter(Row& row)
{
    const auto handler = m_parameters.Handler();
    if (!handler)
    {
        FormatAndReport(NotBoundText);
        return S_OK;
    }
    Variant value;
    // Takes the value as the display gives it and hands it to the device call. The tests for
    // editable state, validity and online state belong to the path through WriteParameterById.
    if (const HRESULT read = ReadParameterDisplayByID(row.parameterId, value); read != S_OK)
    {
        FormatAndReport(L"ReadParameterDisplayByID failed (hRes = %08X)!", read);
        return read;
    }
    VARIANT_BOOL done = VARIANT_FALSE;
    const HRESULT result = handler->WriteDeviceParameter(Variant(row.parameterId), value, &done);
    if (result != S_OK)
        FormatAndReport(L"WriteDeviceParameter failed (hRes = %08X)!", result);
    return result;
}
