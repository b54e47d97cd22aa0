#pragma once

// Also read by the resource compiler.
#define IDR_MYDTM 103

#define IDR_INFORMATION_FDT12 2010
#define IDR_INFORMATION_FDT121 2011
#define IDR_DEVICE_IDENTIFICATION 2012
