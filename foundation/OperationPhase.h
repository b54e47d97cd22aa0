#pragma once

#include "interfaces/DtmStates.h"
#include "platform/Bstr.h"

// Reads an operationPhase attribute. E_FAIL, and `phase` unchanged, for any other text.
HRESULT OperationPhaseFromText(TextView text, OperationPhase& phase) noexcept;
