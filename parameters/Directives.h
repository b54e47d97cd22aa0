#pragma once

// What a change of one parameter does to others. A directive text has up to two parts:
//
//     relation(2,1005,7,1006)    pairs of a RelationKind and the parameter that follows this one
//     update(1001,1002)          parameters to read from the device again
//
// Both are split at every comma, also beyond their closing bracket, so the update part should stand last.

#include "platform/Bstr.h"

#include <vector>

enum class RelationKind : LONG
{
    Read = 1,
    Enable = 2,
    WriteAccess = 3,
    Enumeration = 4,
    Value = 5,
    Default = 6,
    Maximum = 7,
    Minimum = 8,
    Unit = 9,
    DoneNotice = 10,
    ParameterNotice = 11,
};

// Which parts of a directive text to run.
namespace DirectiveParts
{
inline constexpr ULONG Updates = 0x1;
inline constexpr ULONG Relations = 0x2;
inline constexpr ULONG All = Updates | Relations;
} // namespace DirectiveParts

// Which value of its source a relation takes, and which of its target is announced. Given both, it takes the device's.
namespace RelationFlags
{
inline constexpr ULONG DtmValue = 0x1;
inline constexpr ULONG DeviceValue = 0x2;
inline constexpr ULONG Both = DtmValue | DeviceValue;
} // namespace RelationFlags

struct Relation
{
    RelationKind kind;
    ULONG source;
    ULONG target;
    ULONG flags;
};

bool HasUpdatePart(TextView directives) noexcept;
bool HasRelationPart(TextView directives) noexcept;

// A part without digits reads as 0.
std::vector<ULONG> ParseUpdateList(TextView directives);

// Leaves out unknown kinds, and a last kind without a target.
std::vector<Relation> ParseRelations(TextView directives, ULONG source, ULONG flags);
