// What each kind of relation does to its target.

#include "parameters/xtFDT_ParameterHandlerImpl.h"

#include "foundation/Enumerations.h"
#include "foundation/FdtVariant.h"
#include "foundation/LocalizedText.h"

HRESULT CxtFDT_ParameterHandlerImpl::ApplyRelation(const Relation& relation)
{
    switch (relation.kind)
    {
    case RelationKind::Read:
        return ApplyReadRelation(relation);
    case RelationKind::Enable:
        return ApplyEnableRelation(relation);
    case RelationKind::WriteAccess:
        return ApplyWriteAccessRelation(relation);
    case RelationKind::Enumeration:
        return ApplyEnumerationRelation(relation);
    case RelationKind::Value:
        return ApplyValueRelation(relation);
    case RelationKind::Default:
        return ApplyDefaultRelation(relation);
    case RelationKind::Maximum:
        return ApplyMaximumRelation(relation);
    case RelationKind::Minimum:
        return ApplyMinimumRelation(relation);
    case RelationKind::Unit:
        return ApplyUnitRelation(relation);
    case RelationKind::DoneNotice:
        return NotifyActiveXContainer(AXMSG_RELATION_DONE, Variant(relation.target));
    case RelationKind::ParameterNotice:
        return NotifyActiveXContainer(AXMSG_PARAMETER_NOTIFY, Variant(relation.target));
    }
    return S_OK;
}

HRESULT CxtFDT_ParameterHandlerImpl::ApplyReadRelation(const Relation& relation)
{
    VARIANT_BOOL done = VARIANT_FALSE;
    return m_reapplyingRelations ? S_OK : ReadDeviceParameter(Variant(relation.target), &done);
}

HRESULT CxtFDT_ParameterHandlerImpl::ApplyEnableRelation(const Relation& relation)
{
    if (const std::optional<bool> enabled = OnEnableRelation(relation))
        SetAndAnnounceFlag(relation.target, ParameterFlags::Disabled, !*enabled);
    return S_OK;
}

HRESULT CxtFDT_ParameterHandlerImpl::ApplyWriteAccessRelation(const Relation& relation)
{
    const std::optional<bool> writable = OnWriteAccessRelation(relation);
    return writable ? SetAndAnnounceFlag(relation.target, ParameterFlags::Writable, *writable) : S_OK;
}

HRESULT CxtFDT_ParameterHandlerImpl::ApplyEnumerationRelation(const Relation& relation)
{
    Variant list;
    RETURN_HR_IF(E_INVALIDARG, FAILED(OnEnumerationRelation(relation, list)) || list.vt == VT_EMPTY);
    RETURN_IF_FAILED(SetAttribute(relation.target, ParInfoAttribute::Enumeration, list));
    RETURN_IF_FAILED(BuildEnumerationList(relation.target));
    return NotifyParameterChanged(AXMSG_PARAMETER_INFO_CHANGED, relation.target, Variant());
}

HRESULT CxtFDT_ParameterHandlerImpl::ApplyValueRelation(const Relation& relation)
{
    Variant value;
    RETURN_IF_FAILED(OnValueRelation(relation, value));
    // A source that has not been read from the device yet would set its target to 0.
    RETURN_HR_IF(S_OK, value.vt == VT_EMPTY);
    RETURN_IF_FAILED(ChangeInBatch(relation.target, value, true));
    return NotifyChangedValues(relation.target, value, relation.flags);
}

HRESULT CxtFDT_ParameterHandlerImpl::ApplyDefaultRelation(const Relation& relation)
{
    Variant value;
    RETURN_IF_FAILED(OnDefaultRelation(relation, value));
    return SetTargetAttribute(relation, ParInfoAttribute::DefaultValue, value);
}

HRESULT CxtFDT_ParameterHandlerImpl::ApplyMaximumRelation(const Relation& relation)
{
    Variant value;
    RETURN_IF_FAILED(OnMaximumRelation(relation, value));
    return SetTargetAttribute(relation, ParInfoAttribute::Maximum, value);
}

HRESULT CxtFDT_ParameterHandlerImpl::ApplyMinimumRelation(const Relation& relation)
{
    Variant value;
    RETURN_IF_FAILED(OnMinimumRelation(relation, value));
    return SetTargetAttribute(relation, ParInfoAttribute::Minimum, value);
}

HRESULT CxtFDT_ParameterHandlerImpl::ApplyUnitRelation(const Relation& relation)
{
    const ParInfo* target = FindParameter(relation.target);
    if (!target || target->unit.vt != VT_BSTR)
        return NotifyChangedValues(relation.target, Variant(), RelationFlags::DtmValue);

    Bstr unit;
    RETURN_IF_FAILED(OnUnitRelation(relation, unit));
    return SetTargetAttribute(relation, ParInfoAttribute::Unit, Variant(std::move(unit)));
}

HRESULT CxtFDT_ParameterHandlerImpl::SetTargetAttribute(const Relation& relation, ULONG attribute, const VARIANT& value)
{
    RETURN_IF_FAILED(SetAttribute(relation.target, attribute, value));
    return NotifyChangedValues(relation.target, value, relation.flags);
}

HRESULT CxtFDT_ParameterHandlerImpl::NotifyChangedValues(ULONG id, const VARIANT& value, ULONG which)
{
    HRESULT result = S_OK;
    if (which & RelationFlags::DtmValue)
        result = NotifyParameterChanged(AXMSG_PARAMETER_CHANGED, id, value);
    if (which & RelationFlags::DeviceValue)
        result = NotifyParameterChanged(AXMSG_DEVICE_VALUE_CHANGED, id, value);
    return result;
}

HRESULT CxtFDT_ParameterHandlerImpl::BuildEnumerationList(ULONG id)
{
    const ParInfo* parameter = FindParameter(id);
    RETURN_HR_IF(E_INVALIDARG, !parameter);
    RETURN_HR_IF(S_OK, !IsList(parameter->valueKind) || !Dtm().Query<IxtFdtTranslation>());

    std::vector<EnumerationEntry> entries;
    RETURN_IF_FAILED(GetEnumerationEntries(parameter->enumeration, entries));

    std::vector<std::wstring> texts;
    for (const EnumerationEntry& entry : entries)
    {
        Bstr translated;
        GetLocalizedEnumerationEntry(Dtm().GetUnknown(), id, entry.value, translated);
        texts.push_back(FormatEnumerationEntry(entry.value, translated.empty() ? entry.label : translated.str()));
    }
    return SetAttribute(id, ParInfoAttribute::Enumeration, MakeBSTRArray(texts));
}

HRESULT CxtFDT_ParameterHandlerImpl::GetSourceValue(const Relation& relation, Variant& value) const
{
    if (relation.flags & RelationFlags::DeviceValue)
        return GetAttribute(relation.source, ParInfoAttribute::DeviceValue, value);
    return relation.flags & RelationFlags::DtmValue ? GetValue(relation.source, value) : S_OK;
}

std::optional<bool> CxtFDT_ParameterHandlerImpl::OnEnableRelation(const Relation&)
{
    return std::nullopt;
}

std::optional<bool> CxtFDT_ParameterHandlerImpl::OnWriteAccessRelation(const Relation&)
{
    return std::nullopt;
}

HRESULT CxtFDT_ParameterHandlerImpl::OnEnumerationRelation(const Relation&, Variant&)
{
    return E_NOTIMPL;
}

HRESULT CxtFDT_ParameterHandlerImpl::OnValueRelation(const Relation& relation, Variant& value)
{
    return GetSourceValue(relation, value);
}

HRESULT CxtFDT_ParameterHandlerImpl::OnDefaultRelation(const Relation& relation, Variant& value)
{
    return GetSourceValue(relation, value);
}

HRESULT CxtFDT_ParameterHandlerImpl::OnMaximumRelation(const Relation& relation, Variant& value)
{
    return GetSourceValue(relation, value);
}

HRESULT CxtFDT_ParameterHandlerImpl::OnMinimumRelation(const Relation& relation, Variant& value)
{
    return GetSourceValue(relation, value);
}

HRESULT CxtFDT_ParameterHandlerImpl::OnUnitRelation(const Relation& relation, Bstr& unit)
{
    const ParInfo* source = FindParameter(relation.source);
    RETURN_HR_IF(E_FAIL, !source || source->varType != VT_BSTR);
    Variant value;
    RETURN_IF_FAILED(GetSourceValue(relation, value));
    return VariantToBSTR(value, unit);
}
