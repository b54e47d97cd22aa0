#pragma once

#include "platform/Variant.h"

struct IxtFdtCommunicationClient4;
struct IxtFdtParameterHandler4;

// What is raised around a transfer of one parameter: a time, a direction and the Transfer bit.
namespace ParameterEvent
{
inline constexpr ULONG Read = 0x1;
inline constexpr ULONG Write = 0x2;
inline constexpr ULONG Transfer = 0x4;
inline constexpr ULONG Before = 0x10;
inline constexpr ULONG After = 0x20;
} // namespace ParameterEvent

// Asks for the events of the parameters in one parameter list. An event must share a bit with each of the two masks.
struct SParamEventHandler
{
    using Callback = HRESULT (*)(IxtFdtParameterHandler4* dtm, IxtFdtCommunicationClient4* client, const VARIANT& id,
                                 const VARIANT& argument);

    ULONG eventMask = 0;
    Variant listName{};
    ULONG eventMask2 = 0;
    Callback callback = nullptr;
};
