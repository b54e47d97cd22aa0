#pragma once

// The numbers that describe a parameter. Free of Windows: the build machine's generators include this file.

#include <cstdint>

// The parameters of the DTM and the bus. The device's own follow from FirstDevice on.
namespace ParameterId
{
inline constexpr std::uint32_t Tag = 1;
inline constexpr std::uint32_t SystemLabel = 2;
inline constexpr std::uint32_t Api = 3;
inline constexpr std::uint32_t StationAddress = 4;
inline constexpr std::uint32_t BusConfiguration = 101;
inline constexpr std::uint32_t GsdFileName = 102;
inline constexpr std::uint32_t ModuleConfig = 103;
inline constexpr std::uint32_t Device = 990;
inline constexpr std::uint32_t DeviceType = 991;
inline constexpr std::uint32_t FirstDevice = 1000;
inline constexpr std::uint32_t None = 0xFFFFFFFF;
} // namespace ParameterId

enum class ParameterOrigin : std::uint32_t
{
    Dtm = 0, // or the bus
    Device = 1,
};

enum class ParameterValueKind : std::uint16_t
{
    Plain = 0,          // a number within a range, or a text
    Enumeration = 1,    // one entry of the enumeration list
    BitEnumeration = 2, // any combination of its entries
};

constexpr bool IsList(ParameterValueKind kind) noexcept
{
    return kind == ParameterValueKind::Enumeration || kind == ParameterValueKind::BitEnumeration;
}

// The access flags. They are stored with the data set.
namespace ParameterFlags
{
inline constexpr std::uint32_t Writable = 0x1; // in the DTM
inline constexpr std::uint32_t Changed = 0x2;  // and not yet written to the device
inline constexpr std::uint32_t Invalid = 0x4;
inline constexpr std::uint32_t Disabled = 0x8; // neither validated nor stored
inline constexpr std::uint32_t DeviceReadable = 0x10;
inline constexpr std::uint32_t DeviceWritable = 0x20;
inline constexpr std::uint32_t CompleteTransfer = 0x40; // takes part in upload and download
inline constexpr std::uint32_t ChangedInDtm = 0x100;    // since the last save
inline constexpr std::uint32_t NoDeviceValue = 0x400;

inline constexpr std::uint32_t ReadOnly = DeviceReadable | CompleteTransfer;
inline constexpr std::uint32_t ReadWrite = ReadOnly | Writable | DeviceWritable;
} // namespace ParameterFlags

// Where a parameter is shown to the frame application.
namespace ParameterExposureFlags
{
inline constexpr std::uint32_t DtmVariable = 0x1;
inline constexpr std::uint32_t AnyDtmVariable = 0x3; // either bit puts it into the parameter document
inline constexpr std::uint32_t DataAccessItem = 0x1000;
inline constexpr std::uint32_t UnitAsItemReference = 0x2000;
} // namespace ParameterExposureFlags

// Each bit selects one member of a ParInfo.
namespace ParInfoAttribute
{
inline constexpr std::uint32_t Origin = 0x1;
inline constexpr std::uint32_t Address = 0x2;
inline constexpr std::uint32_t Name = 0x4;
inline constexpr std::uint32_t NameStringId = 0x8;
inline constexpr std::uint32_t VarType = 0x10;
inline constexpr std::uint32_t Minimum = 0x20;
inline constexpr std::uint32_t Maximum = 0x40;
inline constexpr std::uint32_t Value = 0x80;
inline constexpr std::uint32_t DefaultValue = 0x100;
inline constexpr std::uint32_t Persistent = 0x200;
inline constexpr std::uint32_t AuxInt1 = 0x400;
inline constexpr std::uint32_t AuxInt2 = 0x800;
inline constexpr std::uint32_t AuxText = 0x1000;
inline constexpr std::uint32_t Exposure = 0x2000;
inline constexpr std::uint32_t Flags = 0x4000;
inline constexpr std::uint32_t Description = 0x8000;
inline constexpr std::uint32_t Enumeration = 0x10000;
inline constexpr std::uint32_t ValueKind = 0x20000;
inline constexpr std::uint32_t Unit = 0x40000;
inline constexpr std::uint32_t Directives = 0x80000;
inline constexpr std::uint32_t StringId = 0x100000;
inline constexpr std::uint32_t DeviceValue = 0x200000;
inline constexpr std::uint32_t TypeInformation = 0x400000;
inline constexpr std::uint32_t PrivateProperties = 0x800000;

inline constexpr std::uint32_t All = 0x7FFFFFFF;
inline constexpr std::uint32_t Exists = 0x80000000; // no member: asks whether there is such a parameter
} // namespace ParInfoAttribute

enum class TransferHookType : std::uint32_t
{
    BeforeRead = 1,
    AfterRead = 2,
    BeforeWrite = 3,
    AfterWrite = 4,
    BeforeChange = 5,
    AfterChange = 6,
};
