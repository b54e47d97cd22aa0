#pragma once

#include <cstdint>

// What components and controls tell the DTM through IxtFdtDtmEvents::OnEvent, each with its argument.
enum class DtmEvent : std::uint32_t
{
    AnnounceSubscriptions = 1, // control key
    RemoveSubscriptions = 2,   // control key
    RefreshSubscriptions = 3,  // control key
    DataSetLockQuery = 4,
    TransferResult = 9,    // parameter id
    Message = 16,          // text
    ControlClosed = 17,    // control key
    Progress = 18,         // packed SProgressEvent
    Text19 = 19,           // text
    Cancel = 48,           // bool
    Upload = 49,           // invoke id
    Download = 50,         // invoke id
    WriteParameter = 51,   // [transfer name, list name]
    AuditTransaction = 52, // bool: begin or end
    ReadParameter = 53,    // transfer name

    // The events from ActiveXMessage to LastActiveXMessage go on to the open controls as AXMSG_DTM_EVENT.
    ActiveXMessage = 64,
    Connecting = 65,
    Connected = 67,
    LastActiveXMessage = 68,

    ToolkitMessage = 10004,    // text
    ProgressArray = 10005,     // [percent, text, show]
    Subscribe = 10008,         // parameter id
    Unsubscribe = 10009,       // parameter id
    ModificationBatch = 65559, // bool: begin or end
};

// What the DTM posts to its thread through IxtFdtWorkerThread::Post, each with its argument.
enum class DtmThreadCommand : std::uint32_t
{
    Upload = 3,              // packed SOnlineParamData
    Download = 4,            // packed SOnlineParamData
    CancelOnlineAction = 5,  // invoke id
    SubscriptionAdded = 6,   // packed SParamUpdateInfo
    SubscriptionRemoved = 7, // packed SParamUpdateInfo
    SubscriptionChanged = 8, // packed SParamUpdateInfo
    TransferResult = 9,      // parameter id
    GoOnline = 10,           // event to signal when the attempt has ended
    GoOffline = 11,
    FunctionsChanged = 12,
    PrepareToRelease = 14,
    PrepareToReleaseCommunication = 15,
    ParameterChanged = 16,      // OnParameterChangedDocument
    Message = 17,               // text
    Text19 = 18,                // text
    OnlineStateChanged = 21,    // 1 online, 0 offline
    ControlClosed = 22,         // control key
    ItemListRequest = 24,       // invoke id
    ReadRequest = 25,           // packed SxtFDT_InstanceDataRequest
    WriteRequest = 26,          // packed SxtFDT_InstanceDataRequest
    CancelRequest = 27,         // invoke id
    StateInitialized = 28,      // previous state
    StateConfigured = 29,       // previous state
    StateCommunicationSet = 30, // previous state
    StateOnline = 31,           // previous state
    StatePreparedToDelete = 32, // previous state
    DtmObject = 34,             // [event to signal, the DTM or null]
    SetContainer = 35,          // [event to signal, the frame's container or null]
};

// The argument of IxtFdtWorkerThread::SetOnlineMode.
enum class ThreadOnlineMode : std::int32_t
{
    Offline = 0,
    Online = 100,
};
