#pragma once

// The format id of our stored data sets, and the dataSetID of the information document. Projects depend on it.
inline constexpr wchar_t DataSetGuidText[] = L"1CB0E4DD-7AD6-43A2-A55A-3BB61F1EE44D";

// The device's files in the data folder.
inline constexpr wchar_t DeviceIconFileName[] = L"QMR07.ico";
inline constexpr wchar_t DeviceGsdFileName[] = L"ZOL0A5D.gsd";
inline constexpr wchar_t DefaultAboutFileName[] = L"AboutFile.htm";
