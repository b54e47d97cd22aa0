#include "foundation/OperationPhase.h"

HRESULT OperationPhaseFromText(TextView text, OperationPhase& phase) noexcept
{
    static constexpr std::pair<std::wstring_view, OperationPhase> phases[] = {
        {L"notSupported", OperationPhase::NotSupported},
        {L"engineering", OperationPhase::Engineering},
        {L"commissioning", OperationPhase::Commissioning},
        {L"runtime", OperationPhase::Runtime},
        {L"service", OperationPhase::Service},
    };
    for (const auto& [name, value] : phases)
    {
        if (name == text)
        {
            phase = value;
            return S_OK;
        }
    }
    return E_FAIL;
}
