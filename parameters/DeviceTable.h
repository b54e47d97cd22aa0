/*
 * Describes the parameters as constant data, from which DeviceParameters.cpp builds its records
 * and bus addresses. The lists of choices come first, because the rows of the two parameter tables
 * refer to them; Range, OneOf and BitsOf fill in the values of a device row. Both the position of
 * a device row and the digits in its name carry meaning: FindDeviceParameter finds a row by
 * subtracting the first id, and Number, Slot and Index read the address from the name. Inserting,
 * dropping or renaming a row can therefore change lookups or addresses, not just texts.
 */
#pragma once

// The parameters of the DTM and of the QMR07 relay. Free of Windows: the build machine's generators include this file.
// The names are also the string ids of exported documents: their misspellings and trailing blanks must stay.

#include "parameters/ParameterFlags.h"

#include <iterator>
#include <span>
#include <variant>

// One choice of an enumeration or one bit of a bit enumeration. The value identifies it, not its
// place in the array or its label: ReadingParameters starts at 1, and CounterResets uses one label
// for several values.
struct ListEntry
{
    std::uint16_t value;
    const wchar_t* label;
};

// Limits and values of a numeric DTM setting, such as 0 to 126 for the station address. The
// members are doubles, but both rows that use this type are of type Byte and become VT_UI1, so
// their numbers must stay within 0 to 255.
struct RangeDefinition
{
    double minimum;
    double maximum;
    double defaultValue;
    double value;
};

// The limits are lengths. The texts of a byte array are hexadecimal.
struct TextDefinition
{
    const wchar_t* minimum = L"";
    // A length written as decimal text: the 9 of the Tag row is exactly the length of QMR07_DTM,
    // and the 11 of the Device row that of QMR07 V2.0X. A longer text in such a row needs a larger
    // limit.
    const wchar_t* maximum = L"";
    const wchar_t* defaultValue = L"";
    const wchar_t* value = L"";
};

// The choices of a DTM parameter, with its default and current value given as entry values. Both
// are 32 bits wide while an entry's value has 16, so a number above 65535 would compile here and
// match no entry.
struct ListDefinition
{
    // Refers to the array without owning it. The lists in device_table are inline constexpr
    // variables and so live as long as the program; a list added for a row must do the same.
    std::span<const ListEntry> entries;
    std::uint32_t defaultValue;
    std::uint32_t value;
};

// A setting of the DTM or the bus.
struct DtmParameter
{
    enum Type
    {
        Text,
        Byte,
        Bytes,
    };

    std::uint32_t id;
    const wchar_t* name;
    Type type;
    // Picks the Add function in AddDtmParameter, independently of `type`. Text and Bytes rows hold
    // a TextDefinition, Byte rows a RangeDefinition or a ListDefinition. A mismatch compiles, and
    // would give, for example, a VT_BSTR record with a numeric range.
    std::variant<RangeDefinition, TextDefinition, ListDefinition> definition;
    bool persistent;
};

// The values that a device parameter can take.
struct DeviceValues
{
    // Tells which of the members below count. With Plain these are minimum and maximum, and
    // `entries` is empty; with the other two kinds it is `entries`, and both limits are 0. Code
    // that reads the limits must test the kind first.
    ParameterValueKind kind;
    std::uint16_t minimum; // with `maximum`: of a plain value
    std::uint16_t maximum;
    std::span<const ListEntry> entries; // of the other kinds
};

// One 16-bit value of the relay.
struct DeviceParameter
{
    // A slot uses the indexes 0 to 254, never 255. Number 255 is the last of slot 0, and number
    // 256 has index 0 in slot 1.
    static constexpr unsigned IndexesPerSlot = 255;

    // Rises by one from row to row, from 1000 to 1241. Since lookup goes by position, a new
    // parameter takes the next id at the end of the table; a row put in the middle would shift the
    // ids of those behind it.
    std::uint32_t id;
    // Must start with one letter and exactly three digits, which Number reads without a check: a
    // name with two digits would have its blank taken for a digit. Changing the digits changes the
    // DP-V1 address as well as the text.
    const wchar_t* name;
    DeviceValues values;
    // A raw integer or an entry's value, never a position: the 2 of P205 means the entry with the
    // value 2, in a list that starts at 1. AddDeviceParameter also uses it as the current value of
    // a new record.
    std::uint16_t defaultValue;
    // The unit of the number as displayed, not of the raw integer: 25 in P001, which has one
    // decimal place, is 2.5 ms.
    const wchar_t* unit;
    // AccessFlagsOf turns this into access flags, both when a record is created and when
    // RestoreDeviceAccess puts them back. A change here therefore also reaches a stored data set
    // that goes through RestoreDeviceAccess.
    bool writable;
    // The displayed value is the integer divided by this power of ten: the default 5 of P401 is
    // 0.5 A, the 115 of P406 is 1.15, and the limit 10000 of P037 is 10.000 A. Rows that leave out
    // the last column get 0.
    std::uint8_t decimalPlaces = 0; // for display only: ranges, defaults and values are the relay's integers

    // The number on the relay's keypad: 277 for "P277 ...".
    constexpr unsigned Number() const { return (name[1] - L'0') * 100 + (name[2] - L'0') * 10 + (name[3] - L'0'); }

    // The DP-V1 address.
    constexpr unsigned Slot() const { return (Number() - 1) / IndexesPerSlot; }
    // P277 gives 276 % 255 = 21, in slot 276 / 255 = 1; P899 gives index 133 in slot 3. The 1
    // comes off first because the relay's numbers start at 1 and the indexes at 0. A number of 0
    // would wrap round, as the arithmetic is unsigned.
    constexpr unsigned Index() const { return (Number() - 1) % IndexesPerSlot; }
};

namespace device_table
{

// Takes raw integers: Range(1, 250) with one decimal place is 0.1 to 25.0 s for P633. The largest
// possible limit is 65535; a larger argument would be converted modulo 65536 before it is stored.
constexpr DeviceValues Range(std::uint16_t minimum, std::uint16_t maximum)
{
    return {ParameterValueKind::Plain, minimum, maximum, {}};
}

constexpr DeviceValues OneOf(std::span<const ListEntry> entries)
{
    return {ParameterValueKind::Enumeration, 0, 0, entries};
}

// Serves values in which several entries can hold at once. Each entry is a mask, so the values in
// the list must be distinct powers of two. The rows that use it are read-only and have the default
// 0, with no bit set.
constexpr DeviceValues BitsOf(std::span<const ListEntry> entries)
{
    return {ParameterValueKind::BitEnumeration, 0, 0, entries};
}

// Names for the bools in the rows: these two for `writable`, the next two for `persistent`. Being
// plain bools, they would also compile in the wrong column. They are not the flags of the same
// names in ParameterFlags, and device_table keeps them apart: the end of this header brings just
// the two parameter tables out of the namespace.
inline constexpr bool ReadOnly = false;
inline constexpr bool ReadWrite = true;
inline constexpr bool Transient = false;
inline constexpr bool Stored = true;

inline constexpr ListEntry DeviceTypes[] = {{0, L""}};

// Columns: id, name, type, definition, persistent. A range or text definition lists minimum,
// maximum, default and current value; a list definition has the entries in place of the limits.
// CreateDeviceParameters adds these rows before the device rows.
inline constexpr DtmParameter DtmParameterTable[] = {
    {ParameterId::Tag, L"Tag", DtmParameter::Text, TextDefinition{L"0", L"9", L"", L"QMR07_DTM"}, Stored},
    {ParameterId::SystemLabel, L"SystemLabel", DtmParameter::Text, TextDefinition{L"0", L"9", L"", L"QMR07_DTM"},
     Transient},
    {ParameterId::Device, L"Device", DtmParameter::Text, TextDefinition{L"0", L"11", L"QMR07 V2.0X", L"QMR07 V2.0X"},
     Transient},
    {ParameterId::DeviceType, L"DeviceType", DtmParameter::Byte, ListDefinition{DeviceTypes, 0, 0}, Stored},
    {ParameterId::StationAddress, L"Station Address", DtmParameter::Byte, RangeDefinition{0, 126, 0, 0}, Stored},
    {ParameterId::Api, L"Api", DtmParameter::Byte, RangeDefinition{0, 255, 0, 0}, Stored},
    {ParameterId::BusConfiguration, L"busConfiguration", DtmParameter::Bytes, TextDefinition{}, Transient},
    {ParameterId::GsdFileName, L"GsdFileName", DtmParameter::Text, TextDefinition{}, Stored},
    {ParameterId::ModuleConfig, L"ModuleConfig", DtmParameter::Text, TextDefinition{}, Stored},
};

// Masks for P006. A status of 20 is 16 + 4, Remote Mode together with Alarm/Fault; 0 means that
// none of the five holds.
inline constexpr ListEntry RelayStatusBits[] = {
    {1, L"Error"}, {2, L"Trip"}, {4, L"Alarm/Fault"}, {8, L"Motor On"}, {16, L"Remote Mode"},
};
// P012 reads 5, which is 4 + 1, when I1 and I3 are set. These are masks, unlike FaultInputs, which
// numbers the same inputs 0 to 3 as choices.
inline constexpr ListEntry DigitalInputBits[] = {{1, L"I1"}, {2, L"I2"}, {4, L"I3"}, {8, L"I4"}};
inline constexpr ListEntry DigitalOutputBits[] = {{1, L"O1"}, {2, L"O2"}, {4, L"O3"}, {8, L"O4"}};
// Shared by the trip status P071 and the alarm status P075, so a changed label affects both. A
// value of 12 is 8 + 4, Overcurrent and Undercurrent.
inline constexpr ListEntry ProtectionBits1[] = {
    {1, L"PTC"},
    {2, L"Out of Frequency"},
    {4, L"Undercurrent"},
    {8, L"Overcurrent"},
};
// Shared in the same way by P072 and P076. The masks start again at 1, so a bit has a meaning only
// together with its parameter: 4 is Earth Fault here but Undercurrent in ProtectionBits1.
inline constexpr ListEntry ProtectionBits2[] = {
    {1, L"Phase Loss"},
    {2, L"Current Imbalance"},
    {4, L"Earth Fault"},
    {8, L"Overload "},
};
// The third trip status, P073, has a list of its own because 4 and 8 are labelled differently in
// AlarmBits3; 1 and 2 mean the same in both.
inline constexpr ListEntry TripBits3[] = {
    {1, L"Earth Leakage"},
    {2, L"External Fault"},
    {4, L"Trip Test"},
    {8, L"No Function"},
};
// P077 uses this list. The masks 4 and 8 have the same label, so the mask and not the text tells
// them apart.
inline constexpr ListEntry AlarmBits3[] = {
    {1, L"Earth Leakage"},
    {2, L"External Fault"},
    {4, L"Without Function"},
    {8, L"Without Function"},
};
inline constexpr ListEntry ModuleTypes[] = {{0, L"None"}, {1, L"Modbus"}, {2, L"DeviceNet"}, {3, L"Profibus"}};
// In P085 both 0 and 1 are Invalid, so a test for a valid type must exclude the two of them. The
// default 0 of a new record is one of these.
inline constexpr ListEntry DigitalInputTypes[] = {
    {0, L"Invalid"},
    {1, L"Invalid"},
    {2, L"24Vdc Inputs"},
    {3, L"110Vac Inputs"},
};
inline constexpr ListEntry PasswordStates[] = {{0, L"Disabled"}, {1, L"Enabled"}, {2, L"Change Password"}};
inline constexpr ListEntry OperationModes[] = {
    {0, L"Transparent"},        {1, L"Overload Relay"},    {2, L"Direct Starter"},        {3, L"Reverse Starter"},
    {4, L"Star-Delta Starter"}, {5, L"Dahlander Starter"}, {6, L"Pole-Changing Starter"}, {7, L"PLC Mode"},
};
// P204 takes 0, 3 and 4 under the same label, so a label does not lead back to a single value. The
// default 0 asks for nothing, while 5 loads the factory settings.
inline constexpr ListEntry CounterResets[] = {
    {0, L"No Function"},
    {1, L"Reset of the Motor Running Time"},
    {2, L"It Resets the Protection Counters and the Number of Starts Counter"},
    {3, L"No Function"},
    {4, L"No Function"},
    {5, L"Load the Factory Settings"},
};
// The choices of P205 have a numbering of their own, which is not that of the parameters they
// name: 3 stands for P005. There is no entry for 0.
inline constexpr ListEntry ReadingParameters[] = {
    {1, L"P002 (Corrente % IN)"},
    {2, L"P003 (Corrente TRUE RMS)"},
    {3, L"P005 (Line Frequency)"},
    {4, L"P006 (Relay Status(binary))"},
};
inline constexpr ListEntry CheckBackTypes[] = {{0, L"Motor Current"}, {1, L"Digital Input Ix"}, {2, L"Simulation"}};
inline constexpr ListEntry LocalRemoteSources[] = {
    {0, L"Always Local"},
    {1, L"Always Remote"},
    {2, L"HMI Key (LOC)"},
    {3, L"HMI Key (REM)"},
    {4, L"Digital Input I3 (0 = LOC, 1 = REM)"},
    {5, L"Digital Input I4 (0 = LOC, 1 = REM)"},
    {6, L"Fieldbus (LOC)"},
    {7, L"Fieldbus (REM)"},
    {8, L"USB/Ladder"},
};
inline constexpr ListEntry LocalCommandSources[] = {{0, L"Ix"}, {1, L"HMI"}, {2, L"USB/Ladder"}};
inline constexpr ListEntry WiringTypes[] = {{0, L"Two wires (Switch)"}, {1, L"Three wires (Pushbutton)"}};
inline constexpr ListEntry StopCommandLogics[] = {{0, L"Digital Input I1 (NC)"}, {1, L"Digital Input I1 (NO)"}};
// Shared by the four outputs P277 to P280, which all have the default 1, Ladder. The values 4 and
// 5 are the same signal as NO and NC; 3 has no NC counterpart.
inline constexpr ListEntry OutputFunctions[] = {
    {0, L"Internal Use (P202)"},
    {1, L"Ladder"},
    {2, L"Fieldbus"},
    {3, L"Warning/Fault Signal (NO)"},
    {4, L"Trip/Error Signal (NO)"},
    {5, L"Trip/Error Signal (NC)"},
};
// The current ranges are label text and limit nothing. P401 and P402 accept 0 to 8400 whichever
// unit P295 selects; with their one decimal place that is 0.0 to 840.0 A, up to the top of KTB6.
inline constexpr ListEntry MeasurementUnits[] = {
    {0, L"KTB0 (0.25 - 2.5 A)"}, {1, L"KTB1 (0.5 - 5 A)"},  {2, L"KTB2 (1.25 -12.5 A)"}, {3, L"KTB3 (2.5 - 25 A)"},
    {4, L"KTB4 (12.5 - 125 A)"}, {5, L"KTB5 (42 - 420 A)"}, {6, L"KTB6 (84 - 840 A)"},
};
inline constexpr ListEntry MotorTypes[] = {{0, L"Three-Phase"}, {1, L"Single-Phase"}};
// With the default 0 of P313 a communication error is only indicated. The values 1 and 2 both turn
// the motor off, and 2 also resets the commands.
inline constexpr ListEntry CommunicationErrorActions[] = {
    {0, L"Only Fault Indication"},
    {1, L"The motor is turned off"},
    {2, L"The motor is turned off and the commands are reset"},
    {3, L"It changes to Local"},
};
// P500 saves a bank with the bank's number and loads it with that number plus 3, so 5 loads bank
// 2. UserProgramCommands is numbered alike. Although the value is a command, its record is
// persistent and writable like that of any other setting.
inline constexpr ListEntry ParameterBankCommands[] = {
    {0, L"No Function"}, {1, L"Save Bank 1"}, {2, L"Save Bank 2"}, {3, L"Save Bank 3"},
    {4, L"Load Bank 1"}, {5, L"Load Bank 2"}, {6, L"Load Bank 3"},
};
inline constexpr ListEntry UserProgramCommands[] = {
    {0, L"No Function"},        {1, L"Save Applicative 1"}, {2, L"Save Applicative 2"}, {3, L"Save Applicative 3"},
    {4, L"Load Applicative 1"}, {5, L"Load Applicative 2"}, {6, L"Load Applicative 3"},
};
// P601 has the inputs I3 and I4 as 3 and 4, whereas FaultInputs has them as 2 and 3, so a value
// cannot be carried over from one list to the other.
inline constexpr ListEntry ResetSources[] = {
    {0, L"Without Local Reset"}, {1, L"Front Button"},     {2, L"RESET Key (HMI)"},
    {3, L"Digital Input I3"},    {4, L"Digital Input I4"},
};
// Shared by P602, P631, P635, P637, P643 and P644. The default is 1 for P602 and 0 for the others.
inline constexpr ListEntry DisabledOrEnabled[] = {{0, L"Disabled"}, {1, L"Enabled"}};
inline constexpr ListEntry FaultMonitoringModes[] = {{0, L"Always"}, {1, L"Only when the motor is running"}};
// The value is one less than the number of the input, so the default 3 of P611 is I4.
inline constexpr ListEntry FaultInputs[] = {
    {0, L"Digital Input I1"},
    {1, L"Digital Input I2"},
    {2, L"Digital Input I3"},
    {3, L"Digital Input I4"},
};
// NC is 0 and NO is 1, as in StopCommandLogics; OutputFunctions has its NO entry before the NC
// one.
inline constexpr ListEntry FaultSignalLogics[] = {{0, L"Digital Input NC"}, {1, L"Digital Input NO"}};
// Used by P613 and P634. It differs from AlarmOrTrip only in the label of 0; in both lists 1 is a
// trip, and the rows that use either have 1 as their default.
inline constexpr ListEntry WarningOrTrip[] = {{0, L"Warning"}, {1, L"Switch off (Trip)"}};
inline constexpr ListEntry AlarmOrTrip[] = {{0, L"Alarm"}, {1, L"Switch off (Trip)"}};
// The value of P632 is a code and not the level: the default 2 selects the level labelled 1, and 3
// the level labelled 2.
inline constexpr ListEntry EarthLeakageLevels[] = {
    {0, L"0.3"}, {1, L"0.5"}, {2, L"1"}, {3, L"2"}, {4, L"3"}, {5, L"5"},
};
// From 1 on the class is five times the value, so the default 2 of P640 is Class 10 and 9 is Class
// 45; 0 is Disabled.
inline constexpr ListEntry TrippingClasses[] = {
    {0, L"Disabled"}, {1, L"Class 5"},  {2, L"Class 10"}, {3, L"Class 15"}, {4, L"Class 20"},
    {5, L"Class 25"}, {6, L"Class 30"}, {7, L"Class 35"}, {8, L"Class 40"}, {9, L"Class 45"},
};
inline constexpr ListEntry BusOffResets[] = {{0, L"Manual"}, {1, L"Automatic"}};
// Auto-baud is 1 here and 5 in DeviceNetStates, so the values of P705 and P719 cannot be compared
// with each other.
inline constexpr ListEntry CanControllerStates[] = {
    {0, L"Inactive"},      {1, L"Auto-baud"}, {2, L"CAN Active"},           {3, L"Warning"},
    {4, L"Error Passive"}, {5, L"Bus Off"},   {6, L"Without Power Supply"},
};
inline constexpr ListEntry DeviceNetStates[] = {
    {0, L"Offline"},          {1, L"Online, Not Connected"},
    {2, L"Online Connected"}, {3, L"Expired Connection"},
    {4, L"Connection Fault"}, {5, L"Auto-Baud"},
};
// Run is 0, so a new record of P720, which starts with the default 0, has the same value as one
// read from a running master.
inline constexpr ListEntry DeviceNetMasterStates[] = {{0, L"Run"}, {1, L"Idle"}};
inline constexpr ListEntry BaudRates[] = {
    {0, L"125kbit/s / 4.8kbit/s"},
    {1, L"250kbit/s / 9.6kbit/s"},
    {2, L"500kbit/s / 19.2kbit/s"},
    {3, L"Autobaud / 38.4kbit/s"},
};
inline constexpr ListEntry DataProfiles[] = {{0, L"ODVA"}, {1, L"ZOL"}};
// The values of P740 are not ranked: 1, 3 and 4 are errors, with Offline between them, and 6 is
// Online. Code must test for single values and not for a threshold.
inline constexpr ListEntry ProfibusStates[] = {
    {0, L"Inactive"},
    {1, L"Initialization error"},
    {2, L"Offline"},
    {3, L"Configuration data error"},
    {4, L"Parameter data error"},
    {5, L"Clear mode"},
    {6, L"Online"},
};

// id, name, values, default, unit, access, decimal places
inline constexpr DeviceParameter DeviceParameterTable[] = {
    {1000, L"P001 Scan Cycle Time", Range(0, 65535), 0, L"ms", ReadOnly, 1},
    {1001, L"P002 %IN Current ", Range(0, 250), 0, L"%", ReadOnly},
    {1002, L"P003 TRUE RMS Current ", Range(0, 9999), 0, L"A", ReadOnly, 1},
    {1003, L"P005 Line Frequency", Range(0, 999), 0, L"Hz", ReadOnly, 1},
    {1004, L"P006 Relay Status (binary)", BitsOf(RelayStatusBits), 0, L"", ReadOnly},
    {1005, L"P012 Digital Inputs I1 to I4 Status (binary)", BitsOf(DigitalInputBits), 0, L"", ReadOnly},
    {1006, L"P013 Digital Outputs O1 to O4 Status (binary)", BitsOf(DigitalOutputBits), 0, L"", ReadOnly},
    {1007, L"P014 Last Error", Range(0, 100), 0, L"", ReadOnly},
    {1008, L"P015 Second Error", Range(0, 100), 0, L"", ReadOnly},
    {1009, L"P016 Current Error", Range(0, 100), 0, L"", ReadOnly},
    {1010, L"P020 PTC Value (ohms)", Range(0, 10000), 0, L"ohm", ReadOnly},
    {1011, L"P023 Firmware Version", Range(0, 65535), 100, L"", ReadOnly, 2},
    {1012, L"P030 R Phase TRUE RMS Current", Range(0, 9999), 0, L"A", ReadOnly, 1},
    {1013, L"P031 S Phase TRUE RMS Current", Range(0, 9999), 0, L"A", ReadOnly, 1},
    {1014, L"P032 T Phase TRUE RMS Current", Range(0, 9999), 0, L"A", ReadOnly, 1},
    {1015, L"P036 Earth Leakage Percentage Current", Range(0, 3334), 0, L"%", ReadOnly},
    {1016, L"P037 Earth Leakage TRUE RMS Current", Range(0, 10000), 0, L"A", ReadOnly, 3},
    {1017, L"P042 Powered Reley Time", Range(0, 65530), 0, L"h", ReadOnly},
    {1018, L"P043 Motor Running Time", Range(0, 65530), 0, L"h", ReadOnly},
    {1019, L"P050 Motor Thermal Protection", Range(0, 250), 0, L"%", ReadOnly},
    {1020, L"P051 Current Imbalance Level", Range(0, 100), 0, L"%", ReadOnly},
    {1021, L"P052 Earth Fault Level", Range(0, 200), 0, L"%", ReadOnly},
    {1022, L"P060 Number of Starts", Range(0, 65535), 0, L"", ReadOnly},
    {1023, L"P061 Number of Overload Trips", Range(0, 65535), 0, L"", ReadOnly},
    {1024, L"P062 Number of Corrent Imbalance Trips", Range(0, 65535), 0, L"", ReadOnly},
    {1025, L"P063 Number of Earth Fault Trips", Range(0, 65535), 0, L"", ReadOnly},
    {1026, L"P064 Number of Phase Loss Trips", Range(0, 65535), 0, L"", ReadOnly},
    {1027, L"P065 Number of Overcurrent Trips", Range(0, 65535), 0, L"", ReadOnly},
    {1028, L"P066 Number of Undercurrent Trips", Range(0, 65535), 0, L"", ReadOnly},
    {1029, L"P067 Number of Frequency Out of Range Trips", Range(0, 65535), 0, L"", ReadOnly},
    {1030, L"P068 Number of PTC Trips", Range(0, 65535), 0, L"", ReadOnly},
    {1031, L"P069 Number of Earth Leakage Trips", Range(0, 65535), 0, L"", ReadOnly},
    {1032, L"P070 Number of External Fault Trips", Range(0, 65535), 0, L"", ReadOnly},
    {1033, L"P071 Trip Status 1 (binary)", BitsOf(ProtectionBits1), 0, L"", ReadOnly},
    {1034, L"P072 Trip Status 2 (binary)", BitsOf(ProtectionBits2), 0, L"", ReadOnly},
    {1035, L"P073 Trip Status 3 (binary)", BitsOf(TripBits3), 0, L"", ReadOnly},
    {1036, L"P075 Alarm Status 1 (binary)", BitsOf(ProtectionBits1), 0, L"", ReadOnly},
    {1037, L"P076 Alarm Status 2 (binary)", BitsOf(ProtectionBits2), 0, L"", ReadOnly},
    {1038, L"P077 Alarm Status 3 (binary)", BitsOf(AlarmBits3), 0, L"", ReadOnly},
    {1039, L"P080 General Trip Status", Range(0, 65535), 0, L"", ReadOnly},
    {1040, L"P081 General Warning Status ", Range(0, 65535), 0, L"", ReadOnly},
    {1041, L"P084 Communication Module Type", OneOf(ModuleTypes), 0, L"", ReadOnly},
    {1042, L"P085 Type of Digital Inputs", OneOf(DigitalInputTypes), 0, L"", ReadOnly},
    {1043, L"P163 User Program Disabling", Range(0, 65535), 0, L"", ReadWrite},
    {1044, L"P200 Password Status", OneOf(PasswordStates), 1, L"", ReadWrite},
    {1045, L"P202 Operation Mode", OneOf(OperationModes), 1, L"", ReadWrite},
    {1046, L"P204 Counters Reset / Factory Settings", OneOf(CounterResets), 0, L"", ReadWrite},
    {1047, L"P205 Reading Parameter Selection", OneOf(ReadingParameters), 2, L"", ReadWrite},
    {1048, L"P208 Check Back Type", OneOf(CheckBackTypes), 0, L"", ReadWrite},
    {1049, L"P209 Execution Time", Range(100, 2000), 200, L"ms", ReadWrite},
    {1050, L"P210 Star-Delta Time", Range(1, 99), 25, L"s", ReadWrite},
    {1051, L"P211 Check Back Time", Range(0, 2000), 200, L"ms", ReadWrite},
    {1052, L"P212 Motor Transition Time", Range(50, 5000), 50, L"ms", ReadWrite},
    {1053, L"P220 Local/Remote Selection", OneOf(LocalRemoteSources), 2, L"", ReadWrite},
    {1054, L"P229 Local Command Selection", OneOf(LocalCommandSources), 0, L"", ReadWrite},
    {1055, L"P230 Local Command (Ix) Two or Three wires", OneOf(WiringTypes), 1, L"", ReadWrite},
    {1056, L"P231 Logic Stop Command Local Mode(Ix) Three wires", OneOf(StopCommandLogics), 0, L"", ReadWrite},
    {1057, L"P277 Digital Output O1 Funcion", OneOf(OutputFunctions), 1, L"", ReadWrite},
    {1058, L"P278 Digital Output O2 Function", OneOf(OutputFunctions), 1, L"", ReadWrite},
    {1059, L"P279 Digital Outout O3 Function", OneOf(OutputFunctions), 1, L"", ReadWrite},
    {1060, L"P280 Digital Outout O4 Function", OneOf(OutputFunctions), 1, L"", ReadWrite},
    {1061, L"P295 Current Measurement Unit (KTB)", OneOf(MeasurementUnits), 1, L"", ReadWrite},
    {1062, L"P297 Motor Type", OneOf(MotorTypes), 0, L"", ReadWrite},
    {1063, L"P313 Action in Case of Communication Error", OneOf(CommunicationErrorActions), 0, L"", ReadWrite},
    {1064, L"P314 Serial Watchdog", Range(0, 9990), 0, L"s", ReadWrite, 1},
    {1065, L"P400 Motor Nominal Voltage", Range(0, 999), 380, L"V", ReadWrite},
    {1066, L"P401 Motor Nominal Current 1", Range(0, 8400), 5, L"A", ReadWrite, 1},
    {1067, L"P402 Motor Nominal Current 2", Range(0, 8400), 5, L"A", ReadWrite, 1},
    {1068, L"P406 Service Factor", Range(100, 150), 115, L"", ReadWrite, 2},
    {1069, L"P407 Line Frequency", Range(0, 99), 60, L"Hz", ReadWrite},
    {1070, L"P500 Parameters Upload/Download", OneOf(ParameterBankCommands), 0, L"", ReadWrite},
    {1071, L"P501 User Program Upload/Download", OneOf(UserProgramCommands), 0, L"", ReadWrite},
    {1072, L"P601 Reset Selection", OneOf(ResetSources), 1, L"", ReadWrite},
    {1073, L"P602 Function Test/Reset Button", OneOf(DisabledOrEnabled), 1, L"", ReadWrite},
    {1074, L"P609 External Fault Time", Range(0, 99), 0, L"s", ReadWrite},
    {1075, L"P610 External Fault Monitoring of protection", OneOf(FaultMonitoringModes), 0, L"", ReadWrite},
    {1076, L"P611 External Fault Signal", OneOf(FaultInputs), 3, L"", ReadWrite},
    {1077, L"P612 External Fault signal logic ", OneOf(FaultSignalLogics), 1, L"", ReadWrite},
    {1078, L"P613 External Fault Protection Action", OneOf(WarningOrTrip), 1, L"", ReadWrite},
    {1079, L"P614 Current Imbalance", Range(5, 100), 40, L"%", ReadWrite},
    {1080, L"P615 Currente Imbalance Time", Range(0, 99), 3, L"s", ReadWrite},
    {1081, L"P616 Currente Imbalance Protection Action", OneOf(AlarmOrTrip), 1, L"", ReadWrite},
    {1082, L"P617 Earth Fault", Range(40, 100), 50, L"%", ReadWrite},
    {1083, L"P618 Earth Fault Time", Range(0, 99), 3, L"s", ReadWrite},
    {1084, L"P619 Earth Fault Protection Action", OneOf(AlarmOrTrip), 1, L"", ReadWrite},
    {1085, L"P620 Phase Loss Time", Range(0, 99), 3, L"s", ReadWrite},
    {1086, L"P621 Phase Loss Protection Action", OneOf(AlarmOrTrip), 1, L"", ReadWrite},
    {1087, L"P622 Overcurrent", Range(50, 1000), 400, L"%", ReadWrite},
    {1088, L"P623 Overcurrent Time", Range(0, 99), 3, L"s", ReadWrite},
    {1089, L"P624 Overcurrent Protection Action", OneOf(AlarmOrTrip), 1, L"", ReadWrite},
    {1090, L"P625 Undercurrent", Range(5, 100), 20, L"%", ReadWrite},
    {1091, L"P626 Undercurrent Time", Range(0, 99), 0, L"s", ReadWrite},
    {1092, L"P627 Undercurrent Protection Action", OneOf(AlarmOrTrip), 1, L"", ReadWrite},
    {1093, L"P628 Frequency out of Range", Range(5, 20), 5, L"%", ReadWrite},
    {1094, L"P629 Frequency out of Range Time", Range(0, 99), 0, L"s", ReadWrite},
    {1095, L"P630 Frequency out of Range Protection Action", OneOf(AlarmOrTrip), 1, L"", ReadWrite},
    {1096, L"P631 Earth Leakage Protection ", OneOf(DisabledOrEnabled), 0, L"", ReadWrite},
    {1097, L"P632 Earth Leakage Current Level Selection", OneOf(EarthLeakageLevels), 2, L"", ReadWrite},
    {1098, L"P633 Earth Leakage Time", Range(1, 250), 5, L"s", ReadWrite, 1},
    {1099, L"P634 Earth Leakage Protection Action", OneOf(WarningOrTrip), 1, L"", ReadWrite},
    {1100, L"P635 Earth Leakage Start up Inhibit", OneOf(DisabledOrEnabled), 0, L"", ReadWrite},
    {1101, L"P636 Earth Leakage Start up Time Inhibit ", Range(1, 600), 5, L"s", ReadWrite},
    {1102, L"P637 Earth Leakage Short circuit Trip Inhibit", OneOf(DisabledOrEnabled), 0, L"", ReadWrite},
    {1103, L"P640 Relay Tripping Class", OneOf(TrippingClasses), 2, L"", ReadWrite},
    {1104, L"P641 Overload Protection Action", OneOf(AlarmOrTrip), 1, L"", ReadWrite},
    {1105, L"P642 Cooling Time", Range(0, 3600), 0, L"s", ReadWrite},
    {1106, L"P643 Auto-Reset (Overload/PTC)", OneOf(DisabledOrEnabled), 0, L"", ReadWrite},
    {1107, L"P644 PTC Protection", OneOf(DisabledOrEnabled), 0, L"", ReadWrite},
    {1108, L"P645 PTC Protection Action", OneOf(AlarmOrTrip), 1, L"", ReadWrite},
    {1109, L"P703 Bus Off Reset", OneOf(BusOffResets), 1, L"", ReadWrite},
    {1110, L"P705 CAN Controller Status", OneOf(CanControllerStates), 0, L"", ReadOnly},
    {1111, L"P706 Received CAN Telegrams Counter", Range(0, 65535), 0, L"", ReadOnly},
    {1112, L"P707 Transmitted CAN Telegrams Counter", Range(0, 65535), 0, L"", ReadOnly},
    {1113, L"P708 Bus Off Counter", Range(0, 65535), 0, L"", ReadOnly},
    {1114, L"P709 Lost CAN Telegrams Counter", Range(0, 65535), 0, L"", ReadOnly},
    {1115, L"P719 DeviceNet Network Status", OneOf(DeviceNetStates), 0, L"", ReadOnly},
    {1116, L"P720 DeviceNet Master Status", OneOf(DeviceNetMasterStates), 0, L"", ReadOnly},
    {1117, L"P725 Communication Module Address", Range(0, 255), 63, L"", ReadWrite},
    {1118, L"P726 DeviceNet/Modbus Baud Rate", OneOf(BaudRates), 3, L"", ReadWrite},
    {1119, L"P727 DeviceNet Data Profile", OneOf(DataProfiles), 0, L"", ReadOnly},
    {1120, L"P728 Number of  Words from the Slave to the Master", Range(1, 5), 1, L"", ReadWrite},
    {1121, L"P729 Status Word #1", Range(0, 65535), 0, L"", ReadOnly},
    {1122, L"P730 Parameter Transmitted at Word #2", Range(0, 999), 0, L"", ReadWrite},
    {1123, L"P731 Parameter Transmitted at Word #3", Range(0, 999), 0, L"", ReadWrite},
    {1124, L"P732 Parameter Transmitted at Word #4", Range(0, 999), 0, L"", ReadWrite},
    {1125, L"P733 Parameter Transmitted at Word #5", Range(0, 999), 0, L"", ReadWrite},
    {1126, L"P734 Number of  Words from the Master to the Slave", Range(1, 2), 1, L"", ReadWrite},
    {1127, L"P735 Control Word #1", Range(0, 65535), 0, L"", ReadOnly},
    {1128, L"P736 Parameter Received at Word #2", Range(0, 999), 0, L"", ReadWrite},
    {1129, L"P740 Profibus Network Status", OneOf(ProfibusStates), 0, L"", ReadOnly},
    {1130, L"P770 Reading Programmable Parameter #1", Range(0, 999), 0, L"", ReadWrite},
    {1131, L"P771 Reading Programmable Parameter #2", Range(0, 999), 0, L"", ReadWrite},
    {1132, L"P772 Reading Programmable Parameter #3", Range(0, 999), 0, L"", ReadWrite},
    {1133, L"P773 Reading Programmable Parameter #4", Range(0, 999), 0, L"", ReadWrite},
    {1134, L"P774 Reading Programmable Parameter #5", Range(0, 999), 0, L"", ReadWrite},
    {1135, L"P775 Reading Programmable Parameter #6", Range(0, 999), 0, L"", ReadWrite},
    {1136, L"P780 Valeu of Programmable Parameter #1", Range(0, 65535), 0, L"", ReadOnly},
    {1137, L"P781 Valeu of Programmable Parameter #2", Range(0, 65535), 0, L"", ReadOnly},
    {1138, L"P782 Valeu of Programmable Parameter #3", Range(0, 65535), 0, L"", ReadOnly},
    {1139, L"P783 Valeu of Programmable Parameter #4", Range(0, 65535), 0, L"", ReadOnly},
    {1140, L"P784 Valeu of Programmable Parameter #5", Range(0, 65535), 0, L"", ReadOnly},
    {1141, L"P785 Valeu of Programmable Parameter #6", Range(0, 65535), 0, L"", ReadOnly},
    {1142, L"P800 User Parameters", Range(0, 65535), 0, L"", ReadWrite},
    {1143, L"P801 User Parameters", Range(0, 65535), 0, L"", ReadWrite},
    {1144, L"P802 User Parameters", Range(0, 65535), 0, L"", ReadWrite},
    {1145, L"P803 User Parameters", Range(0, 65535), 0, L"", ReadWrite},
    {1146, L"P804 User Parameters", Range(0, 65535), 0, L"", ReadWrite},
    {1147, L"P805 User Parameters", Range(0, 65535), 0, L"", ReadWrite},
    {1148, L"P806 User Parameters", Range(0, 65535), 0, L"", ReadWrite},
    {1149, L"P807 User Parameters", Range(0, 65535), 0, L"", ReadWrite},
    {1150, L"P808 User Parameters", Range(0, 65535), 0, L"", ReadWrite},
    {1151, L"P809 User Parameters", Range(0, 65535), 0, L"", ReadWrite},
    {1152, L"P810 User Parameters", Range(0, 65535), 0, L"", ReadWrite},
    {1153, L"P811 User Parameters", Range(0, 65535), 0, L"", ReadWrite},
    {1154, L"P812 User Parameters", Range(0, 65535), 0, L"", ReadWrite},
    {1155, L"P813 User Parameters", Range(0, 65535), 0, L"", ReadWrite},
    {1156, L"P814 User Parameters", Range(0, 65535), 0, L"", ReadWrite},
    {1157, L"P815 User Parameters", Range(0, 65535), 0, L"", ReadWrite},
    {1158, L"P816 User Parameters", Range(0, 65535), 0, L"", ReadWrite},
    {1159, L"P817 User Parameters", Range(0, 65535), 0, L"", ReadWrite},
    {1160, L"P818 User Parameters", Range(0, 65535), 0, L"", ReadWrite},
    {1161, L"P819 User Parameters", Range(0, 65535), 0, L"", ReadWrite},
    {1162, L"P820 User Parameters", Range(0, 65535), 0, L"", ReadWrite},
    {1163, L"P821 User Parameters", Range(0, 65535), 0, L"", ReadWrite},
    {1164, L"P822 User Parameters", Range(0, 65535), 0, L"", ReadWrite},
    {1165, L"P823 User Parameters", Range(0, 65535), 0, L"", ReadWrite},
    {1166, L"P824 User Parameters", Range(0, 65535), 0, L"", ReadWrite},
    {1167, L"P825 User Parameters", Range(0, 65535), 0, L"", ReadWrite},
    {1168, L"P826 User Parameters", Range(0, 65535), 0, L"", ReadWrite},
    {1169, L"P827 User Parameters", Range(0, 65535), 0, L"", ReadWrite},
    {1170, L"P828 User Parameters", Range(0, 65535), 0, L"", ReadWrite},
    {1171, L"P829 User Parameters", Range(0, 65535), 0, L"", ReadWrite},
    {1172, L"P830 User Parameters", Range(0, 65535), 0, L"", ReadWrite},
    {1173, L"P831 User Parameters", Range(0, 65535), 0, L"", ReadWrite},
    {1174, L"P832 User Parameters", Range(0, 65535), 0, L"", ReadWrite},
    {1175, L"P833 User Parameters", Range(0, 65535), 0, L"", ReadWrite},
    {1176, L"P834 User Parameters", Range(0, 65535), 0, L"", ReadWrite},
    {1177, L"P835 User Parameters", Range(0, 65535), 0, L"", ReadWrite},
    {1178, L"P836 User Parameters", Range(0, 65535), 0, L"", ReadWrite},
    {1179, L"P837 User Parameters", Range(0, 65535), 0, L"", ReadWrite},
    {1180, L"P838 User Parameters", Range(0, 65535), 0, L"", ReadWrite},
    {1181, L"P839 User Parameters", Range(0, 65535), 0, L"", ReadWrite},
    {1182, L"P840 User Parameters", Range(0, 65535), 0, L"", ReadWrite},
    {1183, L"P841 User Parameters", Range(0, 65535), 0, L"", ReadWrite},
    {1184, L"P842 User Parameters", Range(0, 65535), 0, L"", ReadWrite},
    {1185, L"P843 User Parameters", Range(0, 65535), 0, L"", ReadWrite},
    {1186, L"P844 User Parameters", Range(0, 65535), 0, L"", ReadWrite},
    {1187, L"P845 User Parameters", Range(0, 65535), 0, L"", ReadWrite},
    {1188, L"P846 User Parameters", Range(0, 65535), 0, L"", ReadWrite},
    {1189, L"P847 User Parameters", Range(0, 65535), 0, L"", ReadWrite},
    {1190, L"P848 User Parameters", Range(0, 65535), 0, L"", ReadWrite},
    {1191, L"P849 User Parameters", Range(0, 65535), 0, L"", ReadWrite},
    {1192, L"P850 User Parameters", Range(0, 65535), 0, L"", ReadWrite},
    {1193, L"P851 User Parameters", Range(0, 65535), 0, L"", ReadWrite},
    {1194, L"P852 User Parameters", Range(0, 65535), 0, L"", ReadWrite},
    {1195, L"P853 User Parameters", Range(0, 65535), 0, L"", ReadWrite},
    {1196, L"P854 User Parameters", Range(0, 65535), 0, L"", ReadWrite},
    {1197, L"P855 User Parameters", Range(0, 65535), 0, L"", ReadWrite},
    {1198, L"P856 User Parameters", Range(0, 65535), 0, L"", ReadWrite},
    {1199, L"P857 User Parameters", Range(0, 65535), 0, L"", ReadWrite},
    {1200, L"P858 User Parameters", Range(0, 65535), 0, L"", ReadWrite},
    {1201, L"P859 User Parameters", Range(0, 65535), 0, L"", ReadWrite},
    {1202, L"P860 User Parameters", Range(0, 65535), 0, L"", ReadWrite},
    {1203, L"P861 User Parameters", Range(0, 65535), 0, L"", ReadWrite},
    {1204, L"P862 User Parameters", Range(0, 65535), 0, L"", ReadWrite},
    {1205, L"P863 User Parameters", Range(0, 65535), 0, L"", ReadWrite},
    {1206, L"P864 User Parameters", Range(0, 65535), 0, L"", ReadWrite},
    {1207, L"P865 User Parameters", Range(0, 65535), 0, L"", ReadWrite},
    {1208, L"P866 User Parameters", Range(0, 65535), 0, L"", ReadWrite},
    {1209, L"P867 User Parameters", Range(0, 65535), 0, L"", ReadWrite},
    {1210, L"P868 User Parameters", Range(0, 65535), 0, L"", ReadWrite},
    {1211, L"P869 User Parameters", Range(0, 65535), 0, L"", ReadWrite},
    {1212, L"P870 User Parameters", Range(0, 65535), 0, L"", ReadWrite},
    {1213, L"P871 User Parameters", Range(0, 65535), 0, L"", ReadWrite},
    {1214, L"P872 User Parameters", Range(0, 65535), 0, L"", ReadWrite},
    {1215, L"P873 User Parameters", Range(0, 65535), 0, L"", ReadWrite},
    {1216, L"P874 User Parameters", Range(0, 65535), 0, L"", ReadWrite},
    {1217, L"P875 User Parameters", Range(0, 65535), 0, L"", ReadWrite},
    {1218, L"P876 User Parameters", Range(0, 65535), 0, L"", ReadWrite},
    {1219, L"P877 User Parameters", Range(0, 65535), 0, L"", ReadWrite},
    {1220, L"P878 User Parameters", Range(0, 65535), 0, L"", ReadWrite},
    {1221, L"P879 User Parameters", Range(0, 65535), 0, L"", ReadWrite},
    {1222, L"P880 User Parameters", Range(0, 65535), 0, L"", ReadWrite},
    {1223, L"P881 User Parameters", Range(0, 65535), 0, L"", ReadWrite},
    {1224, L"P882 User Parameters", Range(0, 65535), 0, L"", ReadWrite},
    {1225, L"P883 User Parameters", Range(0, 65535), 0, L"", ReadWrite},
    {1226, L"P884 User Parameters", Range(0, 65535), 0, L"", ReadWrite},
    {1227, L"P885 User Parameters", Range(0, 65535), 0, L"", ReadWrite},
    {1228, L"P886 User Parameters", Range(0, 65535), 0, L"", ReadWrite},
    {1229, L"P887 User Parameters", Range(0, 65535), 0, L"", ReadWrite},
    {1230, L"P888 User Parameters", Range(0, 65535), 0, L"", ReadWrite},
    {1231, L"P889 User Parameters", Range(0, 65535), 0, L"", ReadWrite},
    {1232, L"P890 User Parameters", Range(0, 65535), 0, L"", ReadWrite},
    {1233, L"P891 User Parameters", Range(0, 65535), 0, L"", ReadWrite},
    {1234, L"P892 User Parameters", Range(0, 65535), 0, L"", ReadWrite},
    {1235, L"P893 User Parameters", Range(0, 65535), 0, L"", ReadWrite},
    {1236, L"P894 User Parameters", Range(0, 65535), 0, L"", ReadWrite},
    {1237, L"P895 User Parameters", Range(0, 65535), 0, L"", ReadWrite},
    {1238, L"P896 User Parameters", Range(0, 65535), 0, L"", ReadWrite},
    {1239, L"P897 User Parameters", Range(0, 65535), 0, L"", ReadWrite},
    {1240, L"P898 User Parameters", Range(0, 65535), 0, L"", ReadWrite},
    {1241, L"P899 User Parameters", Range(0, 65535), 0, L"", ReadWrite},
};

} // namespace device_table

using device_table::DeviceParameterTable;
using device_table::DtmParameterTable;

// Null for an id that is no device parameter's.
constexpr const DeviceParameter* FindDeviceParameter(std::uint32_t id)
{
    // Holds as long as FirstDevice equals the id of the first row, 1000: id 1057 then gives row
    // 57, P277. The subtraction is unsigned, so a smaller id wraps round to a huge number instead
    // of going negative.
    const std::uint32_t row = id - ParameterId::FirstDevice; // the ids have no gaps
    // One test turns away ids on both sides of the table: the wrapped ones, and those from 1242
    // on. The pointer leads into the constant table and stays valid as long as the program runs.
    return row < std::size(DeviceParameterTable) ? &DeviceParameterTable[row] : nullptr;
}

// For P023, id 1011, the answer is 2, so its default 100 reads as 1.00.
constexpr unsigned DecimalPlacesOf(std::uint32_t id)
{
    const DeviceParameter* parameter = FindDeviceParameter(id);
    // 0 means either a device parameter without decimals or an id that is no device parameter's. A
    // caller that must tell these apart has to use FindDeviceParameter.
    return parameter ? parameter->decimalPlaces : 0;
}
