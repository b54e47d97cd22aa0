#pragma once

#include "parameters/ParInfo.h"

#include <vector>

// Parameters in ascending id order. Pointers and iterators hold until the next addition, removal or assignment: keep
// none across a call that can re-enter the DTM. An unknown id or index is E_INVALIDARG.
class CParamCollection
{
public:
    auto begin() const noexcept { return m_parameters.begin(); }
    auto end() const noexcept { return m_parameters.end(); }
    std::size_t size() const noexcept { return m_parameters.size(); }
    const ParInfo& operator[](std::size_t index) const noexcept { return m_parameters[index]; }

    // The first record of an id wins; a later one is dropped, with S_OK. A device parameter gains NoDeviceValue.
    HRESULT Add(ParInfo parameter);

    // Takes those records of `source` whose ids it has, in place of its own.
    void ReplaceFrom(CParamCollection source) noexcept;

    HRESULT Remove(ULONG id);
    void RemoveAll() noexcept { m_parameters.clear(); }

    // Null, and -1, for an unknown id.
    const ParInfo* Find(ULONG id) const noexcept;
    ParInfo* Find(ULONG id) noexcept;
    int IndexOf(ULONG id) const noexcept;

    std::vector<ULONG> Ids() const;
    HRESULT GetAt(int index, ParInfo& copy) const;

    // The members that a mask of ParInfoAttribute bits selects, unconverted.
    HRESULT SetAttributes(ULONG id, ULONG mask, const ParInfo& source);
    HRESULT GetAttributes(ULONG id, ULONG mask, ParInfo& destination) const;

    // S_FALSE when the parameter has no callback of this type.
    HRESULT CallParameterCallback(ULONG id, TransferHookType type, IxtFdtParameterHandler4* dtm) const;

private:
    std::vector<ParInfo> m_parameters;
};
