// When a parameter's directives run: at once, or collected and replayed at the end of a batch.

#include "parameters/xtFDT_ParameterHandlerImpl.h"

#include <algorithm>

namespace
{

// Two parameters that follow each other may need a second round to agree, as when one rounds the other's value.
constexpr int MaxNestedRuns = 2;

// For a walk that goes on after a failure and reports the last one.
void KeepFailure(HRESULT& outcome, HRESULT result) noexcept
{
    if (FAILED(result))
        outcome = result;
}

} // namespace

HRESULT CxtFDT_ParameterHandlerImpl::ProcessParameterDirectives(ULONG id, ULONG parts, ULONG flags)
{
    RETURN_HR_IF(S_FALSE, parts == 0);

    // The verdict stands until the outermost run ends: the connection object between two runs drops their results.
    if (m_runningDirectives.empty())
        m_directivesInCycle = false;
    if (std::ranges::count(m_runningDirectives, id) >= MaxNestedRuns)
        m_directivesInCycle = true;
    RETURN_HR_IF(E_FAIL, m_directivesInCycle);

    m_runningDirectives.push_back(id);
    const ScopeExit leave([this] { m_runningDirectives.pop_back(); });
    const HRESULT result = RunDirectives(id, parts, flags);
    return m_directivesInCycle ? E_FAIL : result;
}

HRESULT CxtFDT_ParameterHandlerImpl::RunDirectives(ULONG id, ULONG parts, ULONG flags)
{
    HRESULT outcome = S_OK;
    Variant directives;
    RETURN_IF_FAILED(GetAttribute(id, ParInfoAttribute::Directives, directives));
    if ((parts & DirectiveParts::Updates) && HasUpdatePart(TextOf(directives)))
    {
        KeepFailure(outcome, ProcessUpdateList(id, TextOf(directives)));
        // The hooks of those reads may have changed them.
        RETURN_IF_FAILED(GetAttribute(id, ParInfoAttribute::Directives, directives));
    }
    if ((parts & DirectiveParts::Relations) && HasRelationPart(TextOf(directives)))
        KeepFailure(outcome, ProcessRelations(id, TextOf(directives), false, flags));
    return outcome;
}

HRESULT CxtFDT_ParameterHandlerImpl::ProcessUpdateList(ULONG, TextView directives)
{
    RETURN_HR_IF(E_INVALIDARG, !HasUpdatePart(directives) || directives == L"update(");
    HRESULT outcome = S_OK;
    for (const ULONG target : ParseUpdateList(directives))
    {
        VARIANT_BOOL done = VARIANT_FALSE;
        KeepFailure(outcome, ReadDeviceParameterSync(Variant(target), &done));
    }
    return outcome;
}

HRESULT CxtFDT_ParameterHandlerImpl::ProcessRelations(ULONG source, TextView directives, bool collect, ULONG flags)
{
    RETURN_HR_IF(E_INVALIDARG, !m_relationsSuspended && !HasRelationPart(directives));
    return RunRelations(ParseRelations(directives, source, flags), collect);
}

HRESULT CxtFDT_ParameterHandlerImpl::RunRelations(std::span<const Relation> relations, bool collect)
{
    RETURN_HR_IF(S_OK, m_relationsSuspended);
    std::optional<ModificationBatch> batch;
    if (!m_onlineTransfer)
        batch.emplace(Dtm());

    HRESULT outcome = S_OK;
    for (const Relation& relation : relations)
    {
        if (m_relationBatchDepth > 0)
            CollectRelation(relation);
        else if (!collect || CollectRelation(relation))
            KeepFailure(outcome, ApplyRelation(relation));
    }
    return outcome;
}

// False for a duplicate: the same kind for the same target, whatever the source. One done notice serves all targets.
bool CxtFDT_ParameterHandlerImpl::CollectRelation(const Relation& relation)
{
    const auto isDuplicate = [&](const Relation& other) {
        return other.kind == relation.kind &&
               (other.target == relation.target || other.kind == RelationKind::DoneNotice);
    };
    if (std::ranges::any_of(m_collectedRelations, isDuplicate))
        return false;
    m_collectedRelations.push_back(relation);
    return true;
}

void CxtFDT_ParameterHandlerImpl::SetRelationBatch(bool begin)
{
    if (m_replayingRelations)
        return;
    if (begin)
    {
        if (m_relationBatchDepth++ == 0)
            m_collectedRelations.clear();
    }
    else if (m_relationBatchDepth > 0 && --m_relationBatchDepth == 0)
        ReplayRelations();
}

// What the replayed relations set off runs at once.
void CxtFDT_ParameterHandlerImpl::ReplayRelations()
{
    const ScopedValue replaying(m_replayingRelations, true);
    std::vector<Relation> relations = m_collectedRelations;
    std::ranges::stable_sort(relations, {}, &Relation::kind);
    if (!relations.empty())
        RunRelations(relations, false);
}

HRESULT CxtFDT_ParameterHandlerImpl::ReapplyAllRelations()
{
    const ScopedValue reapplying(m_reapplyingRelations, true);
    m_collectedRelations.clear();
    for (const ULONG id : m_collection.Ids())
    {
        Variant directives;
        RETURN_IF_FAILED(GetAttribute(id, ParInfoAttribute::Directives, directives));
        if (HasRelationPart(TextOf(directives)))
            ProcessRelations(id, TextOf(directives), true, RelationFlags::Both);
    }
    return S_OK;
}
