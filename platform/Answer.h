#pragma once

#include "platform/Result.h"

// How a method with a boolean answer begins: E_INVALIDARG without a place for it, else FALSE for now.
inline HRESULT ClearAnswer(VARIANT_BOOL* answer) noexcept
{
    RETURN_HR_IF(E_INVALIDARG, !answer);
    *answer = VARIANT_FALSE;
    return S_OK;
}

// The whole of a method that has no object to hand out.
template <class I>
HRESULT NoObject(I** object, HRESULT reason) noexcept
{
    RETURN_HR_IF(E_POINTER, !object);
    *object = nullptr;
    return reason;
}
