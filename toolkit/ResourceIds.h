#pragma once

// Also read by the resource compiler.
#define IDR_COMPONENT 101
#define IDR_CONTROL 102
#define IDB_CONTROL 104

#define IDD_ROW_DISPLAY 110
#define IDD_FRAME_STATUS 111
#define IDC_STATUS_CONNECTION 1101
#define IDC_STATUS_DATA_SOURCE 1102
#define IDC_STATUS_DATA_SET 1103
