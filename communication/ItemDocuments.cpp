#include "communication/ItemDocuments.h"

#include "foundation/Enumerations.h"
#include "foundation/FdtVariant.h"
#include "foundation/Text.h"
#include "interfaces/Toolkit.h"

namespace
{

constexpr wchar_t DocumentStart[] = L"<?xml version=\"1.0\"?>\n<FDT xmlns=\"x-schema:DTMItemListSchema.xml\" "
                                    L"xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\">\n";

// By bit number.
constexpr const wchar_t* ItemKindNames[] = {
    L"alarm",          L"analogInput", L"analogOutput", L"computation",    L"contained",       L"correction",
    L"device",         L"diagnostic",  L"digitalInput", L"digitalOutput",  L"discrete",        L"discreteInput",
    L"discreteOutput", L"dynamic",     L"frequency",    L"frequencyInput", L"frequencyOutput", L"hart",
    L"input",          L"local",       L"localDisplay", L"operate",        L"output",          L"sensorCorrection",
    L"service",        L"tune",
};

constexpr ULONG InstanceItem = ParameterExposureFlags::UnitAsItemReference;
constexpr ULONG DeviceItem = ParameterExposureFlags::DataAccessItem;

std::wstring WriteAccess(const ParInfo& parameter)
{
    std::wstring attributes;
    if (!parameter.description.empty())
        attributes += L" fdt:descriptor=\"" + EscapeXMLAttribute(parameter.description) + L"\"";
    if (!parameter.HasFlags(ParameterFlags::DeviceReadable))
        attributes += L" fdt:readAccess=\"0\"";
    if (parameter.HasFlags(ParameterFlags::DeviceWritable))
        attributes += L" fdt:writeAccess=\"1\"";
    return attributes;
}

Bstr WriteUnitEntry(UINT index, TextView name)
{
    return FormatBSTR(
        L"\t<UnitDescription>\n\t\t<fdt:EnumeratorEntry index=\"%d\" name=\"%s\"/>\n\t</UnitDescription>\n", index,
        EscapeXMLAttribute(name));
}

// For a unit that is the value of another parameter.
Bstr WriteUnitOf(const ParInfo& holder)
{
    if (holder.exposure & InstanceItem)
        return FormatBSTR(L"\t<UnitDescription>\n\t\t<ItemReference fdt:idref=\"%d\"/>\n\t</UnitDescription>\n",
                          holder.id);
    if (holder.varType == VT_BSTR)
        return WriteUnitEntry(0, TextOf(holder.value));

    Variant number;
    if (holder.valueKind != ParameterValueKind::Enumeration || FAILED(ChangeVariantType(number, holder.value, VT_I4)))
        return {};
    const auto entry = FindEnumerationEntryByValue(holder.enumeration, number.lVal);
    return entry ? WriteUnitEntry(entry->index, entry->label) : Bstr();
}

Bstr WriteUnit(const ParInfo& parameter, const CParamCollection& parameters)
{
    if (parameter.unit.vt == VT_BSTR)
        return WriteUnitEntry(0, TextOf(parameter.unit));
    const ParInfo* holder = parameter.unit.vt == VT_UI4 ? parameters.Find(parameter.unit.ulVal) : nullptr;
    return holder ? WriteUnitOf(*holder) : Bstr();
}

Bstr WriteRange(const ParInfo& parameter)
{
    if (parameter.valueKind != ParameterValueKind::Plain ||
        (parameter.minimum.vt == parameter.maximum.vt && VariantEquals(parameter.minimum, parameter.maximum)))
        return {};

    Bstr lower, upper;
    VariantToFdtValueXML(parameter.minimum, lower);
    VariantToFdtValueXML(parameter.maximum, upper);
    if (lower.empty() || upper.empty())
        return {};
    return FormatBSTR(L"\t<RangeDescriptions>\n\t\t<RangeDescription>\n"
                      L"\t\t\t<LowerRangeDescription>\n\t\t\t\t%s\n\t\t\t</LowerRangeDescription>\n"
                      L"\t\t\t<UpperRangeDescription>\n\t\t\t\t%s\n\t\t\t</UpperRangeDescription>\n"
                      L"\t\t</RangeDescription>\n\t</RangeDescriptions>\n",
                      lower, upper);
}

Bstr WriteSemantics(DtmCore& dtm, ULONG id, ItemAccess access)
{
    Bstr fragment;
    if (const auto protocol = dtm.Query<IxtFdtCommClientParameterProtocol>())
        protocol->GetSemanticInformation(Variant(id), fragment.put());
    return fragment.empty() && access == ItemAccess::Instance ? Bstr(L" ") : fragment;
}

Bstr WriteDtmItemInfo(const ParInfo& parameter, const CParamCollection& parameters, TextView semantics)
{
    Bstr dataType;
    VarTypeToFdtDataType(parameter.varType, dataType);
    const auto itemKinds = static_cast<ULONG>(parameter.auxInt3);
    return FormatBSTR(
        L"<DtmItemInfo fdt:id=\"%d\" fdt:name=\"%s\" fdt:dataType=\"%s\" itemType=\"specific\" %s>\n%s%s%s%s"
        L"</DtmItemInfo>\n",
        parameter.id, EscapeXMLAttribute(parameter.name), dataType, WriteAccess(parameter), semantics,
        WriteItemKinds(itemKinds), WriteUnit(parameter, parameters), WriteRange(parameter));
}

const wchar_t* ErrorElement(ItemError error)
{
    switch (error)
    {
    case ItemError::NoLock:
        return L"<ItemErrorDescription itemErrorDescription=\"noLock\"/>";
    case ItemError::NoConnection:
        return L"<fdt:CommunicationError communicationError=\"noConnection\" tag=\"0\"/>";
    default:
        return L"<ItemErrorDescription itemErrorDescription=\"invalidValue\"/>";
    }
}

// An fdt:Variant has no form for 16-bit numbers, which is what the device's parameters are.
CFdtVariant Widened(const VARIANT& value)
{
    if (value.vt == VT_UI2)
        return Variant(ULONG{value.uiVal});
    return value.vt == VT_I2 ? Variant(LONG{value.iVal}) : Variant(value);
}

} // namespace

Bstr WriteItemInfoList(DtmCore& dtm, const CParamCollection& parameters, ItemAccess access)
{
    const ULONG exposure = access == ItemAccess::Instance ? InstanceItem : DeviceItem;
    std::wstring document = std::wstring(DocumentStart) + L"\t<DtmItemInfoList>\n";
    for (const ParInfo& parameter : parameters)
        if ((parameter.exposure & exposure) && !parameter.HasFlags(ParameterFlags::Disabled))
            document += WriteDtmItemInfo(parameter, parameters, WriteSemantics(dtm, parameter.id, access)).view();
    return Bstr(document + L"\t</DtmItemInfoList>\n</FDT>\n");
}

std::wstring WriteItemKinds(ULONG mask)
{
    const auto line = [](const wchar_t* kind) { return FormatBSTR(L"<ItemKind itemKind=\"%s\" />\n", kind).str(); };
    std::wstring lines;
    for (std::size_t bit = 0; bit < std::size(ItemKindNames); ++bit)
        if (mask & (1UL << bit))
            lines += line(ItemKindNames[bit]);
    return lines.empty() ? line(L"others") : lines;
}

ItemAnswer::ItemAnswer(ItemQuality itemQuality, ItemError error)
    : quality(itemQuality), content(FormatBSTR(L"\t<ItemError>\n\t\t%s\n\t</ItemError>\n", ErrorElement(error)).str())
{
}

ItemAnswer::ItemAnswer(ItemQuality itemQuality, const VARIANT& value) : quality(itemQuality)
{
    if (Bstr xml; Widened(value).ToXML(xml) == S_OK)
        content = xml.str();
    else
        *this = ItemAnswer(ItemQuality::Bad, ItemError::InvalidValue);
}

std::wstring WriteItem(TextView idText, const ItemAnswer& answer)
{
    const std::wstring time = EscapeXMLAttribute(answer.time ? *answer.time : GetUtcTimestamp());
    const wchar_t* quality = answer.quality == ItemQuality::Good ? L"good" : L"bad";
    return L"\t<DtmItem fdt:id=\"" + EscapeXMLAttribute(idText) + L"\">\n\t\t<TimeStamp fdt:time=\"" + time +
           L"\"/>\n\t\t<Quality  qualityBits=\"" + quality + L"\"/>\n\t\t" + answer.content + L"\t</DtmItem>\n";
}

Bstr WriteItemList(TextView items)
{
    return Bstr(std::wstring(DocumentStart) + L"\t<DtmItemList>\n" + items.c_str() + L"\t</DtmItemList>\n</FDT>");
}
