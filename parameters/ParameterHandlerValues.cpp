// Changing a value in the data set, and who hears of it.

#include "parameters/xtFDT_ParameterHandlerImpl.h"

#include "foundation/DisplayText.h"
#include "foundation/FdtVariant.h"
#include "foundation/Text.h"
#include "parameters/ParameterValue.h"

namespace
{

// Not escaped: the audit trail does that when it writes its document.
Bstr AuditText(const VARIANT& value)
{
    // Converting an empty variant to text gives an empty string, so a missing old value gets words
    // of its own.
    if (value.vt == VT_EMPTY)
        return Bstr(L"Not Initialized");
    Variant text;
    ChangeVariantType(text, value, VT_BSTR);
    return Bstr(TextOf(text));
}

} // namespace

STDMETHODIMP CxtFDT_ParameterHandlerImpl::SetParameterValue(VARIANT id, VARIANT* value, VARIANT* flags)
try
{
    ULONG key = 0;
    RETURN_IF_FAILED(VariantToULONG(id, key));
    if (!flags)
        return SetParameterValue(key, value, nullptr);
    // Any integer type or a boolean will do for the flags. Text is refused here, before the value
    // is stored, so a bad flags argument changes nothing.
    const std::optional<ULONG> bits = IntegerBitsOf(*flags);
    return bits ? SetParameterValue(key, value, &*bits) : E_INVALIDARG;
}
CATCH_RETURN()

HRESULT CxtFDT_ParameterHandlerImpl::SetParameterValue(ULONG id, const VARIANT* value, const ULONG* flags)
{
    const ParInfo* parameter = FindParameter(id);
    RETURN_HR_IF(E_INVALIDARG, !parameter);
    if (value)
    {
        Variant converted;
        // The conversion goes into its own variant, so a value that does not fit returns here with
        // the stored value and the flags untouched.
        RETURN_IF_FAILED(VariantChangeType(converted.put(), const_cast<VARIANT*>(value), 0, parameter->varType));
        RETURN_IF_FAILED(SetValue(id, converted));
    }
    return flags ? SetAttribute(id, ParInfoAttribute::Flags, Variant(*flags)) : S_OK;
}

STDMETHODIMP CxtFDT_ParameterHandlerImpl::ChangeParameterValue(VARIANT id, VARIANT value)
try
{
    ULONG key = 0;
    RETURN_IF_FAILED(VariantToULONG(id, key));
    return ChangeInBatch(key, value, true);
}
CATCH_RETURN()

HRESULT CxtFDT_ParameterHandlerImpl::SetParameterValueInBatch(ULONG id, const VARIANT& value)
{
    return ChangeInBatch(id, value, false);
}

HRESULT CxtFDT_ParameterHandlerImpl::ChangeInBatch(ULONG id, const VARIANT& value, bool isEdit)
{
    SetRelationBatch(true);
    // The guard ends the batch on an early return and on an exception too. Without it the depth
    // would never fall back, and relations would go on being collected but not run.
    const ScopeExit endBatch([this] { SetRelationBatch(false); });
    RETURN_IF_FAILED(SetParameterValueNotify(id, value, isEdit));
    return S_OK;
}

HRESULT CxtFDT_ParameterHandlerImpl::SetParameterValueNotify(ULONG id, const VARIANT& value, bool isEdit)
{
    Variant converted;
    // This also refuses an unknown id, which is why the next line can dereference FindParameter
    // without a test.
    RETURN_IF_FAILED(ConvertForParameter(id, value, converted));
    // The comparison comes after the conversion: the text "5" for a byte parameter that holds 5 is
    // no change. The controls are still sent the converted value, but there is no audit entry,
    // hook, flag or directive.
    if (IsSameValue(FindParameter(id)->value, converted))
        return NotifyParameterChanged(AXMSG_PARAMETER_CHANGED, id, converted);

    // The directives run only after this has stored the value, and after the modification batch
    // opened inside it has closed.
    StoreChangedValue(id, converted, isEdit);
    RETURN_IF_FAILED(ProcessParameterDirectives(id, DirectiveParts::All, RelationFlags::DtmValue));
    return S_OK;
}

// Nobody who is told can stop the change.
void CxtFDT_ParameterHandlerImpl::StoreChangedValue(ULONG id, const Variant& value, bool isEdit)
{
    using namespace ParInfoAttribute;
    ParInfo before;
    // Taken before anything is stored, because the audit entry needs the old value. Only the
    // attributes in the mask are filled in.
    GetAttributes(id, Origin | Name | Value | Persistent, before);
    // The result is dropped: a change that the audit trail refuses is stored all the same.
    RecordValueChange(before.name, before.value, value);

    // Declared out here so that the batch, once opened, lasts to the end of the function and spans
    // the hooks, the store, the notification and MarkModified.
    std::optional<ModificationBatch> batch;
    if (before.persistent)
        batch.emplace(Dtm());

    // This hook runs while the collection still holds the old value; the after-change hook below
    // finds the new one.
    CallTransferHook(id, TransferHookType::BeforeChange);
    SetValue(id, value);
    if (before.IsDeviceParameter())
        SetDataCounter(DataSetState::ValidModified);
    if (!m_onlineTransfer)
        CallTransferHook(id, TransferHookType::AfterChange);
    NotifyParameterChanged(AXMSG_PARAMETER_CHANGED, id, value);

    if (!isEdit)
        return;
    // An edit of a parameter that is not persistent gets this flag but does not mark the DTM
    // modified.
    ModifyFlags(id, ParameterFlags::ChangedInDtm, 0);
    if (before.persistent)
        Dtm().MarkModified();
}

HRESULT CxtFDT_ParameterHandlerImpl::ConvertForParameter(ULONG id, const VARIANT& value, Variant& converted) const
{
    const ParInfo* parameter = FindParameter(id);
    return parameter ? ChangeVariantType(converted, value, parameter->varType) : E_INVALIDARG;
}

void CxtFDT_ParameterHandlerImpl::ModifyFlags(ULONG id, ULONG set, ULONG clear) noexcept
{
    if (ParInfo* parameter = m_collection.Find(id))
        parameter->flags = (parameter->flags & ~clear) | set;
}

HRESULT CxtFDT_ParameterHandlerImpl::SetParameterFlags(ULONG id, ULONG flags)
{
    // The null value means that only the flags are written.
    RETURN_IF_FAILED(SetParameterValue(id, nullptr, &flags));
    RETURN_IF_FAILED(NotifyParameterChanged(AXMSG_PARAMETER_STATE, id, Variant()));
    return S_OK;
}

HRESULT CxtFDT_ParameterHandlerImpl::SetAndAnnounceFlag(ULONG id, ULONG flag, bool set)
{
    const ParInfo* parameter = FindParameter(id);
    RETURN_HR_IF(E_INVALIDARG, !parameter);
    // Starts from the current flags, so the other bits survive. The controls are told even if the
    // flag already had this state.
    return SetParameterFlags(id, set ? parameter->flags | flag : parameter->flags & ~flag);
}

HRESULT CxtFDT_ParameterHandlerImpl::RecordValueChange(TextView name, const VARIANT& oldValue, const VARIANT& newValue,
                                                       BSTR text)
{
    // An empty old value passes, as it is a parameter's first value and has no type to compare.
    RETURN_HR_IF(E_INVALIDARG, oldValue.vt != VT_EMPTY && oldValue.vt != newValue.vt);
    if (const auto auditTrail = Dtm().Query<IxtFdtAuditTrail>())
    {
        const Bstr label = FormatBSTR(L"%s (%s)", name, VarTypeToString(newValue.vt));
        // The temporary strings live until the call returns, so their raw pointers are valid
        // throughout it.
        auditTrail->VariableEvent(text, label.get(), AuditText(oldValue).get(), AuditText(newValue).get());
    }
    return S_OK;
}

void CxtFDT_ParameterHandlerImpl::SetDataCounter(DataSetState state)
{
    m_dataCounter = state;
    NotifyActiveXContainer(AXMSG_DATA_COUNTER, Variant(static_cast<USHORT>(state)));
}

HRESULT CxtFDT_ParameterHandlerImpl::NotifyParameterChanged(ActiveXMessage message, ULONG id, const VARIANT& value)
{
    return NotifyActiveXContainer(message, MakeVariantPairArray(Variant(id), value));
}

HRESULT CxtFDT_ParameterHandlerImpl::NotifyActiveXContainer(ActiveXMessage message, const VARIANT& argument)
{
    const auto controls = Dtm().Query<IxtFdtActiveXContainer>();
    // With no container there is nobody to tell, and that counts as success, so changes work
    // without open controls.
    return controls ? controls->SendActiveXMessage(Variant(message), argument) : S_OK;
}

void CxtFDT_ParameterHandlerImpl::UpdateProgress(int done, int total, TextView text)
{
    // Also keeps a total of zero away from the division below.
    if (done == 0 || total <= 0)
    {
        Dtm().ReportProgress(text, 0, false);
        return;
    }

    // The LL keeps the product from overflowing an int: 30,000,000 done would already make
    // 3,000,000,000.
    const auto percent = static_cast<short>(done * 100LL / total);
    if (percent <= m_progressPosition)
        return;
    // The threshold moves one step for each report, not up to the percentage. In a run that passes
    // every percent, reports come at 1, 6, 11 and so on; with four items, 25, 50, 75 and 100 are
    // all reported.
    m_progressPosition += ProgressStep;
    if (!m_cancelled)
        Dtm().ReportProgress(text, percent, true);
}
