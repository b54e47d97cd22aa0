#pragma once

#include <cstdint>

// Where the DTM stands in the FDT life cycle. The order matters: later states allow more.
enum class DtmState : std::int32_t
{
    Uninitialized = 0,
    Created = 1,
    PreparedToDelete = 2,
    PreparedToRelease = 3,
    NewDataSet = 4,
    DataSetLoaded = 5,
    EnvironmentSet = 6,
    Initialized = 7,
    Configured = 8,
    CommunicationSet = 9,
    GoingOnline = 10,
    GoingOffline = 11,
    Online = 12,
};

enum class UserLevel : std::uint32_t
{
    Observer = 1,
    Operator = 2,
    Maintenance = 4,
    PlanningEngineer = 8,
};

// The phases are bits, so that a function can name several.
enum class OperationPhase : std::uint32_t
{
    NotSupported = 0,
    Engineering = 1,
    Commissioning = 2,
    Runtime = 4,
    Service = 8,
};

// The fdt:dataSetState of the data set. The parameter handler keeps it as its "data counter".
enum class DataSetState : std::int32_t
{
    Default = 0,
    ValidModified = 1,
    InvalidModified = 2,
    AllDataLoaded = 3,
};

// English (United States): the language of every built-in text.
inline constexpr std::uint32_t DefaultLanguage = 1033;
