/*
 * Builds the XML documents by putting a small piece of content into a common FDT root element. The
 * public functions format their values and pass the result to Document, which adds the XML header
 * and the namespaces. They share no state and can be called in any order.
 */
#include "workbench/FrameDocuments.h"

#include "foundation/Text.h"
#include "foundation/Xml.h"

namespace workbench
{
namespace
{

// The schema comes without prefix and extension: "DTMInitSchema" becomes
// "x-schema:DTMInitSchema.xml". Content and root attributes go in unescaped, so the caller must
// have escaped the values in them.
Bstr Document(TextView schema, TextView content, TextView rootAttributes = L"")
{
    return FormatBSTR(L"<?xml version=\"1.0\"?><FDT xmlns=\"x-schema:%s.xml\" "
                      L"xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\" %s>%s</FDT>",
                      schema, rootAttributes, content);
}

} // namespace

// The element is markup already and goes in as it is; escaping would turn it into text.
Bstr DeviceTypeDocument(TextView deviceTypeElement)
{
    return Document(L"DTMInitSchema", deviceTypeElement);
}

Bstr UserInformationDocument(TextView userLevel)
{
    return Document(
        L"FDTUserInformationSchema",
        FormatBSTR(L"<FDTUserInformation projectName=\"Workbench\" userName=\"Engineer\" userLevel=\"%s\"/>",
                   EscapeXMLAttribute(userLevel)));
}

// The phase is an attribute of the root, which has no content here.
Bstr OperationPhaseDocument(TextView phase)
{
    return Document(L"FDTOperationPhaseSchema", L"", FormatBSTR(L"operationPhase=\"%s\"", EscapeXMLAttribute(phase)));
}

Bstr FunctionCallDocument(LONG functionId)
{
    // The func prefix of the attribute must be declared, which the extra root attribute does.
    return Document(L"DTMFunctionCallSchema", FormatBSTR(L"<FDTFunctionCall func:functionId=\"%d\"/>", functionId),
                    L"xmlns:func=\"x-schema:DTMFunctionsSchema.xml\"");
}

// 1, 2 and 1 give major 1, minor 2 and release 1.
Bstr FrameVersionDocument(int major, int minor, int release)
{
    return Document(
        L"DTMEnvironmentSchema",
        FormatBSTR(L"<FrameVersion><fdtvers:FDTVersion major=\"%d\" minor=\"%d\" release=\"%d\"/></FrameVersion>",
                   major, minor, release),
        L"xmlns:fdtvers=\"x-schema:DTMInformationSchema.xml\"");
}

Bstr SystemGuiLabelDocument(TextView label)
{
    return Document(L"DTMSystemGuiLabelSchema",
                    FormatBSTR(L"<SystemGuiLabel fdt:systemGuiLabel=\"%s\"/>", EscapeXMLAttribute(label)));
}

// Writes a single item. The timestamp is taken while the document is built, so two calls with
// equal arguments can differ.
Bstr ItemWriteDocument(ULONG parameterId, ULONG value)
{
    return Document(
        L"DTMItemListSchema",
        FormatBSTR(
            L"<DtmItemList><DtmItem fdt:id=\"%u\"><TimeStamp fdt:time=\"%s\"/><Quality qualityBits=\"good\"/>"
            L"<fdt:Variant dataType=\"unsigned\"><fdt:NumberData number=\"%u\"/></fdt:Variant></DtmItem></DtmItemList>",
            parameterId, GetUtcTimestamp(), value));
}

} // namespace workbench
