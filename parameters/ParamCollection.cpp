#include "parameters/ParamCollection.h"

#include <algorithm>

HRESULT CParamCollection::Add(ParInfo parameter)
{
    if (parameter.IsDeviceParameter())
        parameter.flags |= ParameterFlags::NoDeviceValue;
    const auto position = std::ranges::lower_bound(m_parameters, parameter.id, {}, &ParInfo::id);
    if (position == m_parameters.end() || position->id != parameter.id)
        m_parameters.insert(position, std::move(parameter));
    return S_OK;
}

void CParamCollection::ReplaceFrom(CParamCollection source) noexcept
{
    for (ParInfo& parameter : source.m_parameters)
    {
        if (ParInfo* own = Find(parameter.id))
            *own = std::move(parameter);
    }
}

HRESULT CParamCollection::Remove(ULONG id)
{
    const int index = IndexOf(id);
    RETURN_HR_IF(E_INVALIDARG, index < 0);
    m_parameters.erase(m_parameters.begin() + index);
    return S_OK;
}

const ParInfo* CParamCollection::Find(ULONG id) const noexcept
{
    const auto position = std::ranges::lower_bound(m_parameters, id, {}, &ParInfo::id);
    return position != m_parameters.end() && position->id == id ? &*position : nullptr;
}

ParInfo* CParamCollection::Find(ULONG id) noexcept
{
    return const_cast<ParInfo*>(std::as_const(*this).Find(id));
}

int CParamCollection::IndexOf(ULONG id) const noexcept
{
    const ParInfo* parameter = Find(id);
    return parameter ? static_cast<int>(parameter - m_parameters.data()) : -1;
}

std::vector<ULONG> CParamCollection::Ids() const
{
    std::vector<ULONG> ids(size());
    std::ranges::transform(m_parameters, ids.begin(), &ParInfo::id);
    return ids;
}

HRESULT CParamCollection::GetAt(int index, ParInfo& copy) const
{
    RETURN_HR_IF(E_INVALIDARG, index < 0 || index >= std::ssize(m_parameters));
    copy = m_parameters[index];
    return S_OK;
}

HRESULT CParamCollection::SetAttributes(ULONG id, ULONG mask, const ParInfo& source)
{
    ParInfo* parameter = Find(id);
    RETURN_HR_IF(E_INVALIDARG, !parameter);
    parameter->CopyAttributes(mask, source);
    return S_OK;
}

HRESULT CParamCollection::GetAttributes(ULONG id, ULONG mask, ParInfo& destination) const
{
    const ParInfo* parameter = Find(id);
    RETURN_HR_IF(E_INVALIDARG, !parameter);
    destination.CopyAttributes(mask, *parameter);
    return S_OK;
}

HRESULT CParamCollection::CallParameterCallback(ULONG id, TransferHookType type, IxtFdtParameterHandler4* dtm) const
{
    const ParInfo* parameter = Find(id);
    RETURN_HR_IF(E_INVALIDARG,
                 !parameter || type < TransferHookType::BeforeRead || type > TransferHookType::AfterChange);
    const ParameterCallback callback = parameter->Callback(type);
    return callback ? callback(dtm, id) : S_FALSE;
}
