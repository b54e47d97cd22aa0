#pragma once

#include <cstdint>

// The functionId of a function call.
enum FunctionId : std::int32_t
{
    NoFunction = 0,
    GeneralFunction = 1,
    ImportExportFunction = 2,
    BusConfigurationFunction = 4,
    OfflineParameterizeFunction = 5,
    OnlineParameterizeFunction = 6,
};
