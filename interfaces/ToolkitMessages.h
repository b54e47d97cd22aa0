#pragma once

#include <cstdint>

// The numbered texts for the user. The translation file can replace each; see LocalizedMessage.
enum class ToolkitMessage : std::int32_t
{
    UploadErrorQuestion = 1001,
    UploadCaption = 1002,
    DownloadErrorQuestion = 1003,
    DownloadCaption = 1004,
    DeviceChangedQuestion = 1005,
    DataSetChangedQuestion = 1006,
    UploadNotOnline = 1009,
    DownloadNotOnline = 1010,
    UnlockRefused = 1011,
    SetParametersFailed = 2001,
    InvalidParameters = 2002,
    LockFailed = 2003,
    UnlockFailed = 2004,
    ActiveConnectionsQuestion = 3001,
    ActiveConnectionsCaption = 3002,
    WarningCaption = 4001,
    ApplyChangesQuestion = 4002,
    StatusDisconnected = 5001,
    StatusConnecting = 5002,
    StatusConnected = 5003,
    StatusDisconnecting = 5004,
    StatusOfflineData = 5005,
    StatusOfflineDataLocked = 5006,
    StatusOnlineData = 5007,
    StatusOnlineDataLocked = 5008,
    StatusMixedData = 5009,
    StatusMixedDataLocked = 5010,
    StatusDefaultValues = 5011,
    StatusModified = 5012,
    StatusInvalid = 5013,
    StatusLoaded = 5014,
    ReleaseQuestion = 6001,
    ReleaseCaption = 6002,
    VerificationQuestion = 7002,
    VerificationReadFailed = 7003,
    VerificationCaption = 7004,
};

struct ToolkitMessageText
{
    ToolkitMessage id;
    const wchar_t* english;
};

inline constexpr ToolkitMessageText ToolkitMessageTable[] = {
    {ToolkitMessage::UploadErrorQuestion,
     L"There was an error during upload parameters.\r\nDo you want to stop upload?"},
    {ToolkitMessage::UploadCaption, L"Upload Parameters"},
    {ToolkitMessage::DownloadErrorQuestion,
     L"There was an error during download parameters.\r\nDo you want to stop download?"},
    {ToolkitMessage::DownloadCaption, L"Download Parameters"},
    {ToolkitMessage::DeviceChangedQuestion,
     L"Parameter changed in the device, do you want to load the changes to the DTM?"},
    {ToolkitMessage::DataSetChangedQuestion,
     L"Parameter changed in the DTM, do you want to store the changes to the device?"},
    {ToolkitMessage::UploadNotOnline, L"UploadRequest failed, because DTM is not online!"},
    {ToolkitMessage::DownloadNotOnline, L"DownloadRequest failed, because DTM is not online!"},
    {ToolkitMessage::UnlockRefused, L"UnlockDataSet failed. Please clean up the database!"},
    {ToolkitMessage::SetParametersFailed, L"An error occurred during IDtmParameter::SetParameters"},
    {ToolkitMessage::InvalidParameters, L"There are invalid parameters in the data set"},
    {ToolkitMessage::LockFailed, L"Error occured during lock of DTM data set"},
    {ToolkitMessage::UnlockFailed, L"Unable to unlock DTM data set"},
    {ToolkitMessage::ActiveConnectionsQuestion,
     L"There are active connections to the DTM.\nShall they be terminated now?"},
    {ToolkitMessage::ActiveConnectionsCaption, L"DTM Warning"},
    {ToolkitMessage::WarningCaption, L"Warning"},
    {ToolkitMessage::ApplyChangesQuestion, L"Apply changes?"},
    {ToolkitMessage::StatusDisconnected, L"Disconnected"},
    {ToolkitMessage::StatusConnecting, L"Connecting"},
    {ToolkitMessage::StatusConnected, L"Connected"},
    {ToolkitMessage::StatusDisconnecting, L"Disconnecting"},
    {ToolkitMessage::StatusOfflineData, L"Offline data"},
    {ToolkitMessage::StatusOfflineDataLocked, L"Offline data, read-only"},
    {ToolkitMessage::StatusOnlineData, L"Online data"},
    {ToolkitMessage::StatusOnlineDataLocked, L"Online data, read-only"},
    {ToolkitMessage::StatusMixedData, L"Offline and online data"},
    {ToolkitMessage::StatusMixedDataLocked, L"Offline and online data, read-only"},
    {ToolkitMessage::StatusDefaultValues, L"Data set: default values"},
    {ToolkitMessage::StatusModified, L"Data set: modified"},
    {ToolkitMessage::StatusInvalid, L"Data set: invalid"},
    {ToolkitMessage::StatusLoaded, L"Data set: loaded from the device"},
    {ToolkitMessage::ReleaseQuestion, L"DTM is forced to shutdown. There are ActiveX open. Discard all changes?"},
    {ToolkitMessage::ReleaseCaption, L"Release DTM"},
    {ToolkitMessage::VerificationQuestion, L"The device verification between DTM and connected device failed.\n"
                                           L"Further online use of this DTM might lead to unexpected results!\n\n"
                                           L"Would you like to disconnect?\n\n"
                                           L"Information: \texpected \t<>\tread from device\n\n"},
    {ToolkitMessage::VerificationReadFailed, L"%s: read failed\n"},
    {ToolkitMessage::VerificationCaption, L"Error: Online Device Verification"},
};
