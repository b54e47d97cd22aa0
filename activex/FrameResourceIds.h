#pragma once

// The page frame's resources. Also read by the resource compiler.
#define IDB_TREEPPFRAME 104
#define IDR_TREEPPFRAME 105
#define IDD_PPFRAME 106

#define IDC_PPFRAME_APPLY 103
#define IDC_PPFRAME_HEADER 3001
#define IDC_PPFRAME_STATUS 3002
#define IDC_PAGE_TREE 3005
#define IDC_PAGE_CONTAINER 0xFFF4
