#pragma once

#include "platform/Result.h"

// How a method with a boolean answer begins: E_INVALIDARG without a place for it, else FALSE for now.
inline HRESULT ClearAnswer(VARIANT_BOOL* answer) noexcept
{
    RETURN_HR_IF(E_INVALIDARG, !answer);
    *answer = VARIANT_FALSE;
    return S_OK;
}
