#pragma once

// The functions that the DTM offers in a frame application's menu. Free of Windows: the English translation file is
// generated from it.

#include "foundation/ApplicationId.h"
#include "interfaces/DtmFunctions.h"
#include "interfaces/DtmStates.h"

#include <span>

class DtmCore;

enum class FunctionKind
{
    WithoutGui = 1,
    WithGui = 2,
    Standard = 3,
    Document = 4,
    GroupStart = 5,
    GroupEnd = 6,
    StandardGroupStart = 7,
    StandardGroupEnd = 8,
    Separator = 9,
};

enum FunctionStatus : std::uint32_t
{
    FunctionDisabled = 0,
    FunctionEnabled = 0x01,
    FunctionHidden = 0x02,
    FunctionToggles = 0x04,
    FunctionChecked = 0x08,
    FunctionNeedsNoLock = 0x10, // it opens without locking the data set
};

// A text, or the id of one in the string table: see LoadResourceString.
struct TextOrId
{
    constexpr TextOrId(const wchar_t* text) noexcept : text(text) {}
    constexpr TextOrId(unsigned id) noexcept : id(id) {}

    const wchar_t* text = nullptr;
    unsigned id = 0;
};

// Sets of OperationPhase bits.
inline constexpr std::uint32_t AllPhases = 0xFFFFFFFF;
inline constexpr std::uint32_t PhasesBeforeService = static_cast<std::uint32_t>(OperationPhase::Engineering) |
                                                     static_cast<std::uint32_t>(OperationPhase::Commissioning) |
                                                     static_cast<std::uint32_t>(OperationPhase::Runtime);

struct SDtmFunctionEntry
{
    FunctionKind kind = FunctionKind::WithGui;
    ApplicationId applicationId = ApplicationId::None; // standard functions and their groups
    std::int32_t functionId = NoFunction;
    TextOrId name = L""; // these three stand in where the translation file has no text
    TextOrId label = L"";
    TextOrId help = L"";
    const wchar_t* iconName = L"";
    std::uint32_t status = FunctionEnabled;
    UserLevel minimumUserLevel = UserLevel::Observer;
    std::uint32_t phases = AllPhases;
    bool notListed = false;
    bool (*handler)(DtmCore& dtm) = nullptr; // run by IDtm::InvokeFunctionRequest; true for success
    bool hasClsid = false;                   // a function with a control class of its own never starts `openWith`
    const wchar_t* progId = nullptr;
    bool printable = false;
    bool resizable = false;
    TextOrId documentPath = L""; // the document, or the argument for `openWith`
    const wchar_t* openWith = L"";
    const wchar_t* mimeType = L"";
};

constexpr SDtmFunctionEntry PageFrameFunction(ApplicationId applicationId, FunctionId functionId)
{
    return {.kind = FunctionKind::Standard,
            .applicationId = applicationId,
            .functionId = functionId,
            .name = L"TreePPFrameMyName",
            .label = L"TreePPFrameMyName",
            .help = L"TreePPFrameAHelpText",
            .minimumUserLevel = UserLevel::Operator,
            .phases = PhasesBeforeService,
            .hasClsid = true,
            .progId = L"QMR07_R20A.TreePPFrame",
            .printable = true,
            .resizable = true};
}

inline constexpr SDtmFunctionEntry FunctionTable[] = {
    {.functionId = GeneralFunction,
     .name = L"General",
     .label = L"General",
     .help = L"General Information",
     .hasClsid = true,
     .progId = L"xtFDT.xtAboutView4",
     .printable = true,
     .resizable = true},
    {.functionId = ImportExportFunction,
     .name = L"Import/Export Dialog",
     .label = L"Import/Export Dialog",
     .help = L"Import/Export Dialog",
     .progId = L"xtFDT.ImportExportCtrl",
     .printable = true},
    {.kind = FunctionKind::Standard,
     .applicationId = ApplicationId::Configuration,
     .functionId = BusConfigurationFunction,
     .name = L"Configuration Profibus",
     .label = L"Configuration Profibus",
     .help = L"Settings for DTM",
     .progId = L"XtFdtGsd4.GsdConfig2",
     .printable = true},
    PageFrameFunction(ApplicationId::OfflineParameterize, OfflineParameterizeFunction),
    PageFrameFunction(ApplicationId::OnlineParameterize, OnlineParameterizeFunction),
};

constexpr std::span<const SDtmFunctionEntry> GetFunctionTable() noexcept
{
    return FunctionTable;
}

struct FunctionTexts
{
    const wchar_t* name;
    const wchar_t* label;
    const wchar_t* help;
};

// What the English translation file holds for a row: its own texts, unless those are mere stand-ins.
constexpr FunctionTexts EnglishFunctionTexts(const SDtmFunctionEntry& row) noexcept
{
    switch (row.functionId)
    {
    case OfflineParameterizeFunction:
        return {L"Offline Parameterization", L"Offline Parameterization", L"Edit the parameters in the project"};
    case OnlineParameterizeFunction:
        return {L"Online Parameterization", L"Online Parameterization", L"Edit the parameters in the device"};
    default:
        return {row.name.text, row.label.text, row.help.text};
    }
}
