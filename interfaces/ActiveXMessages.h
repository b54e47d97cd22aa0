#pragma once

#include <cstdint>

// What the DTM broadcasts to its open controls and its channels, each with its argument.
enum ActiveXMessage : std::uint32_t
{
    AXMSG_LANGUAGE = 9984,                // LCID
    AXMSG_PARAMETER_CHANGED = 9985,       // [parameter id, new value in the data set]
    AXMSG_CHANNEL_NOTIFY = 9986,          // channels only
    AXMSG_USER_LEVEL = 9988,              // UserLevel
    AXMSG_END_CONNECTIONS = 9989,         // channels only: event to signal when done
    AXMSG_DATA_SET_LOADED = 9991,         // channels only
    AXMSG_SCHEMA_PATH = 9992,             // folder
    AXMSG_ALLOW_EDIT = 9993,              // bool
    AXMSG_PARAMETER_STATE = 9994,         // [parameter id, empty]
    AXMSG_FILES_PATH = 9995,              // folder
    AXMSG_DEVICE_TYPE = 9996,             // device-type text
    AXMSG_DEVICE_VALUE_CHANGED = 9997,    // [parameter id, new value in the device]
    AXMSG_DTM_FLAG = 9998,                // bool: private dialogs enabled
    AXMSG_DATA_COUNTER = 9999,            // DataSetState as VT_UI2
    AXMSG_STATUS_INDICATOR = 10000,       // bool, for the status control
    AXMSG_STATUS_NUMBER = 10001,          // VT_UI2, for the status control
    AXMSG_PARAMETER_INFO_CHANGED = 10002, // [parameter id, empty]
    AXMSG_DTM_EVENT = 10003,              // DtmEvent
    AXMSG_FRAME_FDT121 = 10006,           // channels only
    AXMSG_PARAMETER_NOTIFY = 10010,       // parameter id
    AXMSG_RELATION_DONE = 10011,          // parameter id
    AXMSG_TRANSFER_DONE = 10012,          // bool: the upload succeeded
    AXMSG_TRANSFER_DONE_ONLINE = 10013,   // bool: the download succeeded
};

// What the DTM asks a control through IxtFdtActiveXInfo::GetInformation.
enum class ControlInfoRequest : std::uint32_t
{
    FunctionCall = 1,
    ParameterIds = 16,
    CyclicUpdates = 32,
};

// The flags of IxtFdtActiveXManagement::RegisterControl.
enum ControlFlags : std::int32_t
{
    ControlIsFunction = 0,
    ControlIsPage = 1,
};
