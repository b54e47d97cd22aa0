#pragma once

// The device pages. Their classes, dialogs, strings, registry scripts and type library entries are all made from this
// table, partly by generators that run on the build machine: keep it free of Windows.

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

// A row is the id of the parameter that it shows. Its label, kind of control, format and refresh follow from the device
// table, its control ids and its place from its position here; see PageLayout.h.
using PageRow = std::uint32_t;

struct PageDefinition
{
    std::string_view name;  // of the COM class
    std::string_view title; // the path in the frame's tree
    unsigned firstResourceId;
    std::string_view clsid;
    std::string_view interfaceId; // of the empty interface that the type library lists for the class
    std::span<const PageRow> rows;

    constexpr unsigned TitleId() const { return firstResourceId; }
    constexpr unsigned HelpFileId() const { return firstResourceId + 1; }
    constexpr unsigned DocStringId() const { return firstResourceId + 2; }
    constexpr unsigned ScriptId() const { return firstResourceId + 4; }
    constexpr unsigned DialogId() const { return firstResourceId + 5; }
};

// What follows a page's name in its user type name, its help file and its doc string.
inline constexpr std::string_view PageUserTypeSuffix = " Class";
inline constexpr std::string_view PageHelpFileSuffix = " Help File Name";
inline constexpr std::string_view PageDocStringSuffix = " Your Help String";

namespace page_rows
{

inline constexpr PageRow D01[] = {
    1000, // P001 Scan Cycle Time
    1001, // P002 %IN Current
    1002, // P003 TRUE RMS Current
    1003, // P005 Line Frequency
    1004, // P006 Relay Status (binary)
    1005, // P012 Digital Inputs I1 to I4 Status (binary)
    1006, // P013 Digital Outputs O1 to O4 Status (binary)
    1007, // P014 Last Error
    1008, // P015 Second Error
    1009, // P016 Current Error
    1010, // P020 PTC Value (ohms)
    1011, // P023 Firmware Version
    1012, // P030 R Phase TRUE RMS Current
    1013, // P031 S Phase TRUE RMS Current
    1014, // P032 T Phase TRUE RMS Current
    1015, // P036 Earth Leakage Percentage Current
    1016, // P037 Earth Leakage TRUE RMS Current
    1017, // P042 Powered Reley Time
    1018, // P043 Motor Running Time
    1019, // P050 Motor Thermal Protection
    1020, // P051 Current Imbalance Level
    1021, // P052 Earth Fault Level
    1022, // P060 Number of Starts
    1023, // P061 Number of Overload Trips
    1024, // P062 Number of Corrent Imbalance Trips
    1025, // P063 Number of Earth Fault Trips
    1026, // P064 Number of Phase Loss Trips
    1027, // P065 Number of Overcurrent Trips
    1028, // P066 Number of Undercurrent Trips
    1029, // P067 Number of Frequency Out of Range Trips
    1030, // P068 Number of PTC Trips
    1031, // P069 Number of Earth Leakage Trips
    1032, // P070 Number of External Fault Trips
    1033, // P071 Trip Status 1 (binary)
    1034, // P072 Trip Status 2 (binary)
    1035, // P073 Trip Status 3 (binary)
    1036, // P075 Alarm Status 1 (binary)
    1037, // P076 Alarm Status 2 (binary)
    1038, // P077 Alarm Status 3 (binary)
    1039, // P080 General Trip Status
    1040, // P081 General Warning Status
    1041, // P084 Communication Module Type
    1042, // P085 Type of Digital Inputs
    1110, // P705 CAN Controller Status
    1111, // P706 Received CAN Telegrams Counter
    1112, // P707 Transmitted CAN Telegrams Counter
    1113, // P708 Bus Off Counter
    1114, // P709 Lost CAN Telegrams Counter
    1115, // P719 DeviceNet Network Status
    1116, // P720 DeviceNet Master Status
    1121, // P729 Status Word #1
    1127, // P735 Control Word #1
    1129, // P740 Profibus Network Status
};

inline constexpr PageRow D20[] = {
    1042, // P085 Type of Digital Inputs
    1045, // P202 Operation Mode
    1048, // P208 Check Back Type
    1049, // P209 Execution Time
    1050, // P210 Star-Delta Time
    1051, // P211 Check Back Time
    1052, // P212 Motor Transition Time
    1055, // P230 Local Command (Ix) Two or Three wires
    1056, // P231 Logic Stop Command Local Mode(Ix) Three wires
    1061, // P295 Current Measurement Unit (KTB)
    1072, // P601 Reset Selection
    1073, // P602 Function Test/Reset Button
};

inline constexpr PageRow D21[] = {
    1062, // P297 Motor Type
    1065, // P400 Motor Nominal Voltage
    1066, // P401 Motor Nominal Current 1
    1067, // P402 Motor Nominal Current 2
    1068, // P406 Service Factor
    1069, // P407 Line Frequency
};

inline constexpr PageRow D22[] = {
    1053, // P220 Local/Remote Selection
    1054, // P229 Local Command Selection
};

inline constexpr PageRow D23[] = {
    1006, // P013 Digital Outputs O1 to O4 Status (binary)
    1057, // P277 Digital Output O1 Funcion
    1058, // P278 Digital Output O2 Function
    1059, // P279 Digital Outout O3 Function
    1060, // P280 Digital Outout O4 Function
};

inline constexpr PageRow D30[] = {
    1079, // P614 Current Imbalance
    1080, // P615 Currente Imbalance Time
    1081, // P616 Currente Imbalance Protection Action
};

inline constexpr PageRow D31[] = {
    1082, // P617 Earth Fault
    1083, // P618 Earth Fault Time
    1084, // P619 Earth Fault Protection Action
};

inline constexpr PageRow D32[] = {
    1085, // P620 Phase Loss Time
    1086, // P621 Phase Loss Protection Action
};

inline constexpr PageRow D33[] = {
    1087, // P622 Overcurrent
    1088, // P623 Overcurrent Time
    1089, // P624 Overcurrent Protection Action
};

inline constexpr PageRow D34[] = {
    1090, // P625 Undercurrent
    1091, // P626 Undercurrent Time
    1092, // P627 Undercurrent Protection Action
};

inline constexpr PageRow D35[] = {
    1093, // P628 Frequency out of Range
    1094, // P629 Frequency out of Range Time
    1095, // P630 Frequency out of Range Protection Action
};

inline constexpr PageRow D36[] = {
    1103, // P640 Relay Tripping Class
    1104, // P641 Overload Protection Action
    1105, // P642 Cooling Time
    1106, // P643 Auto-Reset (Overload/PTC)
};

inline constexpr PageRow D37[] = {
    1106, // P643 Auto-Reset (Overload/PTC)
    1107, // P644 PTC Protection
    1108, // P645 PTC Protection Action
};

inline constexpr PageRow D38[] = {
    1096, // P631 Earth Leakage Protection
    1097, // P632 Earth Leakage Current Level Selection
    1098, // P633 Earth Leakage Time
    1099, // P634 Earth Leakage Protection Action
    1100, // P635 Earth Leakage Start up Inhibit
    1101, // P636 Earth Leakage Start up Time Inhibit
    1102, // P637 Earth Leakage Short circuit Trip Inhibit
};

inline constexpr PageRow D39[] = {
    1074, // P609 External Fault Time
    1075, // P610 External Fault Monitoring of protection
    1076, // P611 External Fault Signal
    1077, // P612 External Fault signal logic
    1078, // P613 External Fault Protection Action
};

inline constexpr PageRow D40[] = {
    1039, // P080 General Trip Status
    1040, // P081 General Warning Status
    1041, // P084 Communication Module Type
    1063, // P313 Action in Case of Communication Error
    1121, // P729 Status Word #1
    1127, // P735 Control Word #1
};

inline constexpr PageRow D41[] = {
    1117, // P725 Communication Module Address
    1118, // P726 DeviceNet/Modbus Baud Rate
    1120, // P728 Number of Words from the Slave to the Master
    1122, // P730 Parameter Transmitted at Word #2
    1123, // P731 Parameter Transmitted at Word #3
    1124, // P732 Parameter Transmitted at Word #4
    1125, // P733 Parameter Transmitted at Word #5
    1130, // P770 Reading Programmable Parameter #1
    1131, // P771 Reading Programmable Parameter #2
    1132, // P772 Reading Programmable Parameter #3
    1133, // P773 Reading Programmable Parameter #4
    1134, // P774 Reading Programmable Parameter #5
    1135, // P775 Reading Programmable Parameter #6
    1136, // P780 Valeu of Programmable Parameter #1
    1137, // P781 Valeu of Programmable Parameter #2
    1138, // P782 Valeu of Programmable Parameter #3
    1139, // P783 Valeu of Programmable Parameter #4
    1140, // P784 Valeu of Programmable Parameter #5
    1141, // P785 Valeu of Programmable Parameter #6
};

inline constexpr PageRow D42[] = {
    1109, // P703 Bus Off Reset
    1110, // P705 CAN Controller Status
    1111, // P706 Received CAN Telegrams Counter
    1112, // P707 Transmitted CAN Telegrams Counter
    1113, // P708 Bus Off Counter
    1114, // P709 Lost CAN Telegrams Counter
    1115, // P719 DeviceNet Network Status
    1116, // P720 DeviceNet Master Status
    1117, // P725 Communication Module Address
    1118, // P726 DeviceNet/Modbus Baud Rate
    1119, // P727 DeviceNet Data Profile
    1120, // P728 Number of Words from the Slave to the Master
    1122, // P730 Parameter Transmitted at Word #2
    1123, // P731 Parameter Transmitted at Word #3
    1124, // P732 Parameter Transmitted at Word #4
    1125, // P733 Parameter Transmitted at Word #5
    1126, // P734 Number of Words from the Master to the Slave
    1128, // P736 Parameter Received at Word #2
};

inline constexpr PageRow D43[] = {
    1117, // P725 Communication Module Address
    1120, // P728 Number of Words from the Slave to the Master
    1122, // P730 Parameter Transmitted at Word #2
    1123, // P731 Parameter Transmitted at Word #3
    1124, // P732 Parameter Transmitted at Word #4
    1125, // P733 Parameter Transmitted at Word #5
    1126, // P734 Number of Words from the Master to the Slave
    1128, // P736 Parameter Received at Word #2
    1129, // P740 Profibus Network Status
};

inline constexpr PageRow D05[] = {
    1044, // P200 Password Status
    1047, // P205 Reading Parameter Selection
    1070, // P500 Parameters Upload/Download
    1071, // P501 User Program Upload/Download
};

inline constexpr PageRow D06[] = {
    1142, // P800 User Parameters
    1143, // P801 User Parameters
    1144, // P802 User Parameters
    1145, // P803 User Parameters
    1146, // P804 User Parameters
    1147, // P805 User Parameters
    1148, // P806 User Parameters
    1149, // P807 User Parameters
    1150, // P808 User Parameters
    1151, // P809 User Parameters
    1152, // P810 User Parameters
    1153, // P811 User Parameters
    1154, // P812 User Parameters
    1155, // P813 User Parameters
    1156, // P814 User Parameters
    1157, // P815 User Parameters
    1158, // P816 User Parameters
    1159, // P817 User Parameters
    1160, // P818 User Parameters
    1161, // P819 User Parameters
    1162, // P820 User Parameters
    1163, // P821 User Parameters
    1164, // P822 User Parameters
    1165, // P823 User Parameters
    1166, // P824 User Parameters
    1167, // P825 User Parameters
    1168, // P826 User Parameters
    1169, // P827 User Parameters
    1170, // P828 User Parameters
    1171, // P829 User Parameters
    1172, // P830 User Parameters
    1173, // P831 User Parameters
    1174, // P832 User Parameters
    1175, // P833 User Parameters
    1176, // P834 User Parameters
    1177, // P835 User Parameters
    1178, // P836 User Parameters
    1179, // P837 User Parameters
    1180, // P838 User Parameters
    1181, // P839 User Parameters
    1182, // P840 User Parameters
    1183, // P841 User Parameters
    1184, // P842 User Parameters
    1185, // P843 User Parameters
    1186, // P844 User Parameters
    1187, // P845 User Parameters
    1188, // P846 User Parameters
    1189, // P847 User Parameters
    1190, // P848 User Parameters
    1191, // P849 User Parameters
    1192, // P850 User Parameters
    1193, // P851 User Parameters
    1194, // P852 User Parameters
    1195, // P853 User Parameters
    1196, // P854 User Parameters
    1197, // P855 User Parameters
    1198, // P856 User Parameters
    1199, // P857 User Parameters
    1200, // P858 User Parameters
    1201, // P859 User Parameters
    1202, // P860 User Parameters
    1203, // P861 User Parameters
    1204, // P862 User Parameters
    1205, // P863 User Parameters
    1206, // P864 User Parameters
    1207, // P865 User Parameters
    1208, // P866 User Parameters
    1209, // P867 User Parameters
    1210, // P868 User Parameters
    1211, // P869 User Parameters
    1212, // P870 User Parameters
    1213, // P871 User Parameters
    1214, // P872 User Parameters
    1215, // P873 User Parameters
    1216, // P874 User Parameters
    1217, // P875 User Parameters
    1218, // P876 User Parameters
    1219, // P877 User Parameters
    1220, // P878 User Parameters
    1221, // P879 User Parameters
    1222, // P880 User Parameters
    1223, // P881 User Parameters
    1224, // P882 User Parameters
    1225, // P883 User Parameters
    1226, // P884 User Parameters
    1227, // P885 User Parameters
    1228, // P886 User Parameters
    1229, // P887 User Parameters
    1230, // P888 User Parameters
    1231, // P889 User Parameters
    1232, // P890 User Parameters
    1233, // P891 User Parameters
    1234, // P892 User Parameters
    1235, // P893 User Parameters
    1236, // P894 User Parameters
    1237, // P895 User Parameters
    1238, // P896 User Parameters
    1239, // P897 User Parameters
    1240, // P898 User Parameters
    1241, // P899 User Parameters
};

inline constexpr PageRow D07[] = {
    1043, // P163 User Program Disabling
    1046, // P204 Counters Reset / Factory Settings
};

} // namespace page_rows

// In the order in which the frame shows them.
// clang-format off
inline constexpr PageDefinition PageTable[] = {
    {"D01", "QMR07\\01 Read Parameters", 107,
     "ECCD5A7A-2221-4ED3-8330-06D063226999", "17214843-040D-4181-AB24-2235C9FF974C", page_rows::D01},
    {"D20", "QMR07\\02 Configurations\\20 QMR07", 113,
     "B680F188-D464-4B6D-A66D-EA624646C7BD", "1D60D38C-1CF3-4983-AEE2-33F94D1506F1", page_rows::D20},
    {"D21", "QMR07\\02 Configurations\\21 Motor Data", 119,
     "2A366F5F-1A8A-4216-B4FD-0DEAB4FE62FC", "9070C0C6-237F-4E09-BFDF-211E79CFAF5E", page_rows::D21},
    {"D22", "QMR07\\02 Configurations\\22 Local/Remote", 131,
     "55F70C2B-347A-43BC-8980-D61FACE05B8A", "4CC6F9D5-734E-452C-BC13-9A6732BDC0D1", page_rows::D22},
    {"D23", "QMR07\\02 Configurations\\23 Digital Outputs", 125,
     "5E74EC5D-6097-4FF0-810F-91463C0D33AB", "E75C959E-94EC-4D8B-A7A9-590067AF693A", page_rows::D23},
    {"D30", "QMR07\\03 Protections\\30 Imbalance", 137,
     "F41F3125-35CD-4ACF-A581-AADF73922B9A", "232B0526-0D56-42B9-8D9D-8A63D90FC989", page_rows::D30},
    {"D31", "QMR07\\03 Protections\\31 Earth Fault", 143,
     "B0CDD2E0-F4B8-46C5-A2DD-2E4AC6C2051C", "94F38F8A-7AEA-4820-90F8-8F53F04BF367", page_rows::D31},
    {"D32", "QMR07\\03 Protections\\32 Phase Loss", 149,
     "0CC4A249-BE8D-485C-A84C-2609F7A0A756", "2B2D7756-ACC4-48C2-BF60-2D44771F0201", page_rows::D32},
    {"D33", "QMR07\\03 Protections\\33 Overcurrent", 155,
     "F9F42959-D281-4722-A5C6-000755F774EC", "0523F0C1-8A31-4178-81CB-BC72C2F6E494", page_rows::D33},
    {"D34", "QMR07\\03 Protections\\34 Undercurrent", 161,
     "1D034650-8388-424E-9EEC-57FFDDE4609F", "78CC6A73-25C8-4BFC-9EF2-FF6512B54BE5", page_rows::D34},
    {"D35", "QMR07\\03 Protections\\35 Frequency", 167,
     "D4CFE7D3-F83F-4F18-B5FC-7E4E12A881AD", "E1193E79-19BA-4A8B-BE99-A61C8321BA70", page_rows::D35},
    {"D36", "QMR07\\03 Protections\\36 Overload", 173,
     "73592B86-2AE8-4204-8B77-0F977D991420", "3A5B1033-2FDB-4473-8C95-08178F544D79", page_rows::D36},
    {"D37", "QMR07\\03 Protections\\37 PTC", 179,
     "03894765-E19E-4BDD-B8EC-35BFE834F106", "D21B1282-3B0A-48FE-BEE4-4ED764F64ECA", page_rows::D37},
    {"D38", "QMR07\\03 Protections\\38 Earth Leakage", 185,
     "0FA96129-1235-4D71-ABF5-A8A2812F212E", "403922EF-0E34-4E37-BDA6-0F1FC54D3782", page_rows::D38},
    {"D39", "QMR07\\03 Protections\\39 External Fault", 191,
     "C7B608E4-9F0B-43ED-941B-E2376051D3B0", "21423819-1219-49DF-993F-FB32675203E8", page_rows::D39},
    {"D40", "QMR07\\04 Communication\\40 Status/Commands", 197,
     "3E431746-E331-48A1-9133-31179A8C18CB", "2C322C60-9437-4F89-AE15-0E01CB98F764", page_rows::D40},
    {"D41", "QMR07\\04 Communication\\41 Modbus RTU", 203,
     "DD9BABA8-3698-485C-A00C-CADCA6FFF1E1", "A9BFAE36-A407-4B48-8909-ECEB4F0BB377", page_rows::D41},
    {"D42", "QMR07\\04 Communication\\42 DeviceNet", 209,
     "875D2C8A-8B84-4427-8DC9-78268628C238", "2CE32B54-152E-4114-866A-4C39BE1F16D7", page_rows::D42},
    {"D43", "QMR07\\04 Communication\\43 Profibus DP", 215,
     "094724F0-E5A9-40D7-8E24-6BC4E9D879B1", "778D269D-D36A-4141-BBC3-82626731B578", page_rows::D43},
    {"D05", "QMR07\\05 Keypad", 221,
     "43E1FA1F-996D-4121-8E2E-3BBB03C8080B", "910C5296-7B81-4391-AB93-E6778664F406", page_rows::D05},
    {"D06", "QMR07\\06 User Parameters", 227,
     "8F651D35-FC94-46D1-B53C-9CD7E6B95B36", "7E8639DE-10FB-4AE9-BF94-A348A7B69BF7", page_rows::D06},
    {"D07", "QMR07\\07 Special Functions", 233,
     "798B7512-D80D-4A34-9A85-D5FD85FBF1B1", "9AD17991-F89F-4326-B436-CFD44BA9DFB5", page_rows::D07},
};
// clang-format on

inline constexpr std::size_t PageCount = std::size(PageTable);

// The order in which the module registers them: by name.
inline constexpr auto PagesInRegistrationOrder = [] {
    std::array<const PageDefinition*, PageCount> pages{};
    std::ranges::transform(PageTable, pages.begin(), [](const PageDefinition& page) { return &page; });
    std::ranges::sort(pages, {}, &PageDefinition::name);
    return pages;
}();
