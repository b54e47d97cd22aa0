/*
 * Turns the two constant tables into parameter records, and puts the access flags of existing
 * records back to what the device table says. CreateDeviceParameters walks the DTM's rows and then
 * the relay's; each row becomes a ParInfo, and the kind of its values decides which Add function
 * takes it. AccessFlagsOf serves both creation and RestoreDeviceAccess, so the two cannot
 * disagree.
 */
#include "parameters/DeviceParameters.h"

#include "foundation/Text.h"
#include "interfaces/FdtCategories.h"
#include "parameters/ParameterDefinitions.h"
#include "parameters/xtFDT_ParameterHandlerImpl.h"
#include "platform/SafeArray.h"

namespace
{

// The auxInt1 of the two kinds of parameter. Only outside components read it.
constexpr LONG DeviceParameterMark = 1;
constexpr LONG DtmParameterMark = 2;

VARTYPE VarTypeOf(DtmParameter::Type type)
{
    // Types other than Text and Bytes come out as VT_UI1, so a new enumerator needs a case here
    // unless it is a byte too.
    if (type == DtmParameter::Text)
        return VT_BSTR;
    return type == DtmParameter::Bytes ? VT_BYTES : VARTYPE{VT_UI1};
}

void AddDtmParameter(CParamCollection& collection, const DtmParameter& row)
{
    const bool isList = std::holds_alternative<ListDefinition>(row.definition);
    ParInfo parameter{.origin = ParameterOrigin::Dtm,
                      .id = row.id,
                      .name = Bstr(row.name),
                      .varType = VarTypeOf(row.type),
                      .valueKind = isList ? ParameterValueKind::Enumeration : ParameterValueKind::Plain,
                      .persistent = row.persistent,
                      .flags = ParameterFlags::ReadWrite,
                      .auxInt1 = DtmParameterMark};
    // The alternative held by the variant decides here, not row.type, so the two must agree in the
    // table. The std::get of the last branch throws if a further alternative is added without a
    // branch of its own.
    if (isList)
        AddByteEnumParameter(collection, std::move(parameter), std::get<ListDefinition>(row.definition));
    else if (const auto* range = std::get_if<RangeDefinition>(&row.definition))
        AddIntegerParameter(collection, std::move(parameter), *range);
    else
        AddStringParameter(collection, std::move(parameter), std::get<TextDefinition>(row.definition));
}

Bstr AddressInformationOf(const DeviceParameter& row)
{
    // For P601 the text names slot 2 and index 90, both derived from the number in the row's name.
    return FormatBSTR(LR"(<AddressInformation><Protocol id="%s"><DpV1Address slot="%u" index="%u"  service="read" >)"
                      LR"(<PduPosition bitOffset="0" wBitLength="16" /></DpV1Address></Protocol></AddressInformation>)",
                      ProfibusDpV1ProtocolId, row.Slot(), row.Index());
}

ULONG AccessFlagsOf(const DeviceParameter& row)
{
    return row.writable ? ParameterFlags::ReadWrite : ParameterFlags::ReadOnly;
}

void AddDeviceParameter(CParamCollection& collection, const DeviceParameter& row)
{
    ParInfo parameter{.origin = ParameterOrigin::Device,
                      .id = row.id,
                      .address = Variant(AddressInformationOf(row)),
                      .name = Bstr(row.name),
                      .description = Bstr(L""),
                      .varType = VT_UI2,
                      .valueKind = row.values.kind,
                      .persistent = TRUE,
                      .flags = AccessFlagsOf(row),
                      .auxInt1 = DeviceParameterMark,
                      .auxText = Bstr(L""),
                      .exposure = ParameterExposureFlags::DtmVariable,
                      .unit = Variant(row.unit)};
    // The row's default fills the places of both the default and the current value, here and in
    // the range below.
    if (row.values.kind != ParameterValueKind::Plain)
        return AddEnumParameter(collection, std::move(parameter),
                                {row.values.entries, row.defaultValue, row.defaultValue});

    // Converted outside the braces, where uint16_t to double would be a narrowing conversion.
    const double minimum = row.values.minimum;
    const double maximum = row.values.maximum;
    const double initial = row.defaultValue;
    AddRangeParameter(collection, std::move(parameter), {minimum, maximum, initial, initial});
}

} // namespace

ULONG CreateDeviceParameters(CParamCollection& collection)
{
    for (const DtmParameter& row : DtmParameterTable)
        AddDtmParameter(collection, row);
    for (const DeviceParameter& row : DeviceParameterTable)
        AddDeviceParameter(collection, row);
    return static_cast<ULONG>(collection.size());
}

void RestoreDeviceAccess(CxtFDT_ParameterHandlerImpl& parameters)
{
    constexpr ULONG accessFlags = ParameterFlags::ReadWrite | ParameterFlags::Disabled;
    for (const DeviceParameter& row : DeviceParameterTable)
    {
        // A row whose id has no record is passed over. In the others the access bits are cleared
        // before the table's are set, so a stored Disabled goes and a lost write flag comes back,
        // while the bits outside accessFlags stay as they were.
        if (const ParInfo* parameter = parameters.FindParameter(row.id))
            parameters.SetAttribute(row.id, ParInfoAttribute::Flags,
                                    Variant((parameter->flags & ~accessFlags) | AccessFlagsOf(row)));
    }
}
