#pragma once

#include <cstdint>

// What the page frame and its two hosted controls tell each other.

// The codes of IxtFdtFrameControl::SetState, each with its value.
enum class StatusItem : std::int32_t
{
    Connection = 1,    // ConnectionStatus
    CyclicUpdate = 2,  // StatusSwitch
    DataSource = 3,    // DataSourceStatus
    DataSet = 4,       // DataSetState
    Indicator = 5,     // StatusSwitch
    WriteOnLeave = 6,  // StatusSwitch
    Number = 0x100,    // any; only with StatusShowsNumber
    UserLevel = 0x200, // UserLevel; only with StatusShowsUserLevel
};

enum class ConnectionStatus : std::int32_t
{
    Connecting = 1,
    Connected = 2,
    Disconnecting = 3,
    Disconnected = 4,
};

enum class DataSourceStatus : std::int32_t
{
    DataSet = 1,
    DataSetLocked = 2,
    Device = 4,
    Mixed = 5,
    DeviceLocked = 8,
    MixedLocked = 10,
    Unknown = 11,
};

enum class StatusSwitch : std::int32_t
{
    On = 1,
    Off = 2,
};

// The arguments of IxtFdtFrameControl::SetStyleFlag1, 2 and 3.
enum StatusStyle : std::uint16_t
{
    StatusShowsNumber = 0x100,
    StatusShowsUserLevel = 0x200,
    StatusReservedStyle = 0x400,
};

// What a hosted row display control reports.
enum class DisplayEvent : std::int32_t
{
    Notification = 2,
    ValueEntered = 3,           // parameter id
    ValueEnteredForAllRows = 4, // [parameter id, value]
};
