#pragma once

#include "parameters/ParameterFlags.h"
#include "platform/Variant.h"

// A row's state takes its parameter's access flags as they are; bits not named here are carried along unread.
inline constexpr ULONG ROW_STATE_EDITABLE = ParameterFlags::Writable;
inline constexpr ULONG ROW_STATE_CHANGED = ParameterFlags::Changed;
inline constexpr ULONG ROW_STATE_INVALID = ParameterFlags::Invalid;
inline constexpr ULONG ROW_STATE_HIDDEN = ParameterFlags::Disabled;
inline constexpr ULONG ROW_STATE_LOCKED = 0x80;
inline constexpr ULONG ROW_STATE_EMPTY = ParameterFlags::NoDeviceValue;
inline constexpr ULONG ROW_STATE_ALL = 0xFFFFFFFF;

inline constexpr ULONG ROW_OPTION_BUTTON_FACE = 0x1; // as the background, also while editable
inline constexpr ULONG ROW_OPTION_BUTTON_TEXT = 0x2;
inline constexpr ULONG ROW_OPTION_COLOR_CHILDREN = 0x4; // such as the edit field of a combo box
inline constexpr ULONG ROW_OPTION_PROGRESS_BAR = 0x8;
inline constexpr ULONG ROW_OPTION_OFFLINE = 0x100; // in a mixed dialog: shows the value of the data set
inline constexpr ULONG ROW_OPTION_ONLINE = 0x200;  // in a mixed dialog: shows the value of the device
inline constexpr ULONG ROW_OPTION_SYSTEM_COLORS = 0x80000000;

// One row of a dialog: a parameter and the controls that show it. A control id of 0 means none.
struct CActXParInfo
{
    ULONG parameterId = ParameterId::None;
    std::wstring label{};
    int valueControlId = 0;
    std::wstring format{}; // printf
    ULONG state = ParameterFlags::ReadWrite;
    bool markerEnabled = false;
    HWND valueWindow = nullptr;
    HWND markerWindow = nullptr;
    ULONG rowOptions = ROW_OPTION_SYSTEM_COLORS;
    ParameterValueKind valueKind = ParameterValueKind::Plain;
    Variant data{};                  // the parameter's enumeration list
    ULONG stateMask = ROW_STATE_ALL; // the bits of `state` that may change
    ULONG cycleTime = 0;             // milliseconds between refreshes from the device; 0 for none
    int unitControlId = 0;
    int labelControlId = 0;
};
