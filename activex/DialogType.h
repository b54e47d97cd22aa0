#pragma once

#include <cstdint>

// Where the values of a dialog come from and go to. A set of bits.
enum DialogType : std::uint32_t
{
    DIALOG_TYPE_MIXED = 0x1,          // each row's mode decides
    DIALOG_TYPE_OFFLINE = 0x2,        // the data set
    DIALOG_TYPE_ONLINE = 0x4,         // the device; editable only while connected
    DIALOG_TYPE_WRITE_ON_LEAVE = 0x8, // a changed, valid value is written when its control loses the focus
};

enum class DialogState : std::int32_t
{
    New = 0,
    Released = 4, // messages of the DTM are ignored from here on
    Disconnected = 8,
    Connected = 9,
};

// The WM_COMMAND notification that tells a page to give the focus back to the control that had it.
inline constexpr std::uint16_t PPN_RESTOREFOCUS = 0x430;
