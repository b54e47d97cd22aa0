#include "dtm/xtFDT_ExtDocumentMgr.h"

#include "foundation/Paths.h"
#include "foundation/Text.h"
#include "foundation/Xml.h"

namespace
{

using Kind = SExtDocument::Kind;

std::wstring FileOf(const SExtDocument& entry)
{
    return EscapeXMLAttribute(ResolveFilePath(entry.path, true));
}

bool BelongsTo(const SExtDocument& entry, TextView deviceType)
{
    return entry.deviceType == deviceType || (entry.deviceType.empty() && entry.kind != Kind::Icon);
}

// Empty for a picture.
Bstr DocumentLocation(const SExtDocument& entry)
{
    switch (entry.kind)
    {
    case Kind::File:
        return FormatBSTR(L"<fdt:DocumentFile file=\"%s\" />", FileOf(entry));
    case Kind::Url:
        return FormatBSTR(L"<fdt:DocumentUrl url=\"%s\" />", EscapeXMLAttribute(entry.path));
    case Kind::Program:
        return FormatBSTR(L"<fdt:DocumentExe file=\"%s\" parameters=\"%s\" />", FileOf(entry),
                          EscapeXMLAttribute(entry.parameters));
    default:
        return {};
    }
}

Bstr DocumentFragment(const SExtDocument& entry)
{
    const Bstr location = DocumentLocation(entry);
    const TextView classification = CxtFDT_ExtDocumentMgr::GetClassificationName(entry.classification);
    if (location.empty() || classification.empty())
        return {};
    return FormatBSTR(L"<fdt:DtmDocument xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\" label=\"%s\" help=\"%s\"  "
                      L"documentClassification=\"%s\" documentLanguageId=\"%d\">\t%s</fdt:DtmDocument>\n",
                      EscapeXMLAttribute(entry.label), EscapeXMLAttribute(entry.help), classification, entry.languageId,
                      location);
}

TextView GraphicStateAttribute(SExtDocument::GraphicState state)
{
    switch (state)
    {
    case SExtDocument::GraphicState::Device:
        return L"deviceGraphicState=\"device\"";
    case SExtDocument::GraphicState::Diagnosis:
        return L"deviceGraphicState=\"diagnosis\"";
    case SExtDocument::GraphicState::Oem:
        return L"deviceGraphicState=\"oem\"";
    default:
        return {};
    }
}

Bstr PictureFragment(const SExtDocument& entry, TextView element)
{
    return FormatBSTR(L"<%s xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\" %s path=\"%s\" />\n", element,
                      GraphicStateAttribute(entry.graphicState), FileOf(entry));
}

Bstr BitmapFragment(const SExtDocument& entry)
{
    return entry.kind == Kind::Bitmap ? PictureFragment(entry, L"fdt:DeviceBitmap") : Bstr();
}

Bstr IconFragment(const SExtDocument& entry)
{
    return entry.kind == Kind::Icon ? PictureFragment(entry, L"fdt:DeviceIcon") : Bstr();
}

HRESULT JoinFragments(const std::vector<SExtDocument>& entries, TextView deviceType,
                      Bstr (*fragmentOf)(const SExtDocument&), BSTR* fragments) noexcept
try
{
    RETURN_HR_IF(E_POINTER, !fragments);
    *fragments = nullptr;
    std::wstring text;
    for (const SExtDocument& entry : entries)
        if (BelongsTo(entry, deviceType))
            text += fragmentOf(entry);
    if (!text.empty())
        *fragments = Bstr(text).detach();
    return S_OK;
}
CATCH_RETURN()

} // namespace

STDMETHODIMP CxtFDT_ExtDocumentMgr::GetDtmDocuments(BSTR* fragments, BSTR deviceType)
{
    return JoinFragments(m_documents, deviceType, DocumentFragment, fragments);
}

STDMETHODIMP CxtFDT_ExtDocumentMgr::GetDeviceBitmaps(BSTR* fragments, BSTR deviceType)
{
    return JoinFragments(m_documents, deviceType, BitmapFragment, fragments);
}

STDMETHODIMP CxtFDT_ExtDocumentMgr::GetDeviceIcons(BSTR* fragments, BSTR deviceType)
{
    return JoinFragments(m_documents, deviceType, IconFragment, fragments);
}

TextView CxtFDT_ExtDocumentMgr::GetClassificationName(SExtDocument::Classification classification) noexcept
{
    switch (classification)
    {
    case SExtDocument::Classification::Help:
        return L"help";
    case SExtDocument::Classification::TechnicalDocumentation:
        return L"technicalDocumentation";
    case SExtDocument::Classification::OrderingInformation:
        return L"orderingInformation";
    case SExtDocument::Classification::Miscellaneous:
        return L"miscellaneous";
    default:
        return {};
    }
}
