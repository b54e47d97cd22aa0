#include "dtm/xtFDT_DtmInformationImpl.h"

#include "dtm/DeviceIdentity.h"
#include "dtm/ResourceIds.h"
#include "dtm/Resources.h"
#include "foundation/GuidText.h"
#include "foundation/Paths.h"
#include "foundation/Text.h"
#include "parameters/ParameterAccess.h"
#include "platform/Handles.h"

#include <algorithm>

namespace
{

constexpr wchar_t DataTypesNamespace[] = L"x-schema:FDTDataTypesSchema.xml";
constexpr wchar_t InformationNamespace[] = L"x-schema:DTMInformationSchema.xml";
constexpr wchar_t DeviceTypesPath[] = L"FDT/DtmInfo/DtmDeviceTypes";
constexpr wchar_t DataSetIdPlaceholder[] = L"$(DataSetId)";
constexpr wchar_t SchemaFolder[] = L".\\FDT XML Schemas";

// Empty when the file cannot be opened.
std::wstring ReadAnsiFile(TextView path)
{
    const HANDLE opened = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (opened == INVALID_HANDLE_VALUE)
        return {};
    const UniqueHandle file(opened);

    std::string bytes;
    char block[4096];
    DWORD size = 0;
    while (ReadFile(file.get(), block, sizeof block, &size, nullptr) && size != 0)
        bytes.append(block, size);
    return FromAnsi(bytes);
}

// Any imported document can set the path, so it counts only within the DTM's own folders.
std::wstring OwnGsdFile(TextView path)
{
    const std::wstring folder = GetDirectoryPart(path);
    const bool isOwn =
        EqualsIgnoringCase(folder, GetDtmFilesPath()) || EqualsIgnoringCase(folder, GetDefaultFilesPath());
    return isOwn ? std::wstring(path) : GetDtmFilesPath() + DeviceGsdFileName;
}

std::wstring GsdText(TextView path)
{
    if (path.empty())
        return L" ";
    // GSD files from DOS editors end in Ctrl-Z, and XML has no form for such a character.
    std::wstring text = ReadAnsiFile(OwnGsdFile(path));
    std::erase_if(text, [](wchar_t c) { return c < L' ' && c != L'\t' && c != L'\n' && c != L'\r'; });
    return text;
}

HRESULT AddIconPath(IXMLDOMNode& deviceType)
{
    const std::wstring path = GetDtmFilesPath() + L"\\" + DeviceIconFileName;
    return WriteXPathValue(&deviceType, L"fdt:DeviceIcon/@path", Variant(path));
}

HRESULT AddDeviceDocuments(IXMLDOMNode& deviceType, IxtFdtExtDocument& manager)
{
    const XmlNode target = SelectNode(&deviceType, L"fdt:DtmDocuments");
    if (!target)
        return S_OK;

    Bstr id, documents, bitmaps, icons;
    ReadXPathBSTR(&deviceType, L"@dtmDevTypeID", id);
    RETURN_IF_FAILED(manager.GetDtmDocuments(documents.put(), id.get()));
    RETURN_IF_FAILED(manager.GetDeviceBitmaps(bitmaps.put(), id.get()));
    RETURN_IF_FAILED(manager.GetDeviceIcons(icons.put(), id.get()));

    XmlNode last;
    if (!documents.empty())
        RETURN_IF_FAILED(AppendXMLFragment(target.get(), documents, DataTypesNamespace, last));
    if (!icons.empty())
        RETURN_IF_FAILED(InsertXMLFragmentBefore(target.get(), icons, DataTypesNamespace, last));
    if (!bitmaps.empty())
        RETURN_IF_FAILED(InsertXMLFragmentAfter(target.get(), bitmaps, DataTypesNamespace, last));
    return S_OK;
}

// Each once, in the order of their first mention.
std::vector<Bstr> BusCategoriesOf(IXMLDOMNode* deviceTypes)
{
    XmlNodes nodes;
    SelectNodes(deviceTypes, L"fdt:DtmDeviceType/fdt:BusCategories/fdt:BusCategory", nodes);
    std::vector<Bstr> categories;
    for (const XmlNode& node : nodes)
    {
        Bstr category;
        ReadXPathBSTR(node.get(), L"@busCategory", category);
        if (!category.empty() && std::ranges::count(categories, category) == 0)
            categories.push_back(category);
    }
    return categories;
}

HRESULT AddSchemaPaths(IXMLDOMNode* deviceTypes)
{
    const std::wstring folder = MakeAbsolutePath(SchemaFolder);
    if (!DirectoryExists(folder))
        return S_OK;

    std::wstring paths;
    for (const Bstr& category : BusCategoriesOf(deviceTypes))
        paths += FormatBSTR(L"<DtmSchemaPath xmlns:fdt=\"%s\" fdt:busCategory=\"%s\" fdt:path=\"%s\" />",
                            DataTypesNamespace, category, EscapeXMLAttribute(folder + L"\\" + category.str()));
    XmlNode last;
    return InsertXMLFragmentBefore(deviceTypes, L"<DtmSchemaPaths>" + paths + L"</DtmSchemaPaths>",
                                   InformationNamespace, last);
}

HRESULT ReplaceLanguages(IXMLDOMDocument& document, IXMLDOMNode& deviceType, const std::vector<ULONG>& languages)
{
    const XmlNode old = SelectNode(&deviceType, L"fdt:SupportedLanguages");
    RETURN_HR_IF(E_FAIL, !old);

    XmlNode list;
    RETURN_IF_FAILED(document.createNode(Variant(LONG{NODE_ELEMENT}), Bstr(L"fdt:SupportedLanguages").get(),
                                         Bstr(DataTypesNamespace).get(), list.put()));
    for (const ULONG language : languages)
    {
        XmlNode entry;
        RETURN_IF_FAILED(AppendNamespacedElement(&document, list.get(), L"fdt:LanguageId", DataTypesNamespace, entry));
        RETURN_IF_FAILED(SetNodeAttribute(&document, entry.get(), L"languageId", Variant(language)));
    }
    XmlNode replaced;
    return deviceType.replaceChild(list.get(), old.get(), replaced.put());
}

bool AttributeIs(IXMLDOMNode* node, TextView attribute, std::wstring_view value)
{
    Bstr text;
    return SUCCEEDED(ReadXPathBSTR(node, attribute, text)) && text == value;
}

} // namespace

void CxtFDT_DtmInformationImpl::SetGsdFileName()
{
    if (const auto parameters = Dtm().Query<IxtFdtParameterHandler4>())
        parameters->ChangeParameterValue(Variant(ParameterId::GsdFileName),
                                         Variant(GetDtmFilesPath() + DeviceGsdFileName));
}

STDMETHODIMP CxtFDT_DtmInformationImpl::GetInformation(BSTR* information)
try
{
    RETURN_HR_IF(E_INVALIDARG, !information);
    *information = nullptr;
    RETURN_HR_IF(S_FALSE, Dtm().State() < DtmState::EnvironmentSet);
    XmlDocument document;
    RETURN_HR_IF(S_FALSE, FAILED(LoadInformationTemplate(document)));

    XmlNodes deviceTypes;
    RETURN_IF_FAILED(SelectNodes(document.get(), L"FDT/DtmInfo/DtmDeviceTypes/fdt:DtmDeviceType", deviceTypes));
    for (const XmlNode& deviceType : deviceTypes)
    {
        RETURN_IF_FAILED(AddGsdText(*deviceType));
        RETURN_IF_FAILED(AddIconPath(*deviceType));
        RETURN_IF_FAILED(AddSupportedLanguages(*document, *deviceType));
    }
    if (Dtm().IsFdt121Frame())
        RETURN_IF_FAILED(AddDocumentsAndSchemaPaths(*document, deviceTypes));
    return document->get_xml(information);
}
CATCH_RETURN()

HRESULT CxtFDT_DtmInformationImpl::LoadInformationTemplate(XmlDocument& document)
{
    Bstr text;
    RETURN_IF_FAILED(LoadHtmlResource(Dtm().IsFdt121Frame() ? IDR_INFORMATION_FDT121 : IDR_INFORMATION_FDT12, text));
    return Dtm().Xml().LoadXMLDocument(ReplaceAll(text, DataSetIdPlaceholder, DataSetGuidText), document);
}

HRESULT CxtFDT_DtmInformationImpl::AddGsdText(IXMLDOMNode& deviceType)
{
    constexpr wchar_t attribute[] = L"@deviceTypeInformation";
    if (!HasParameter(Dtm().GetUnknown(), ParameterId::GsdFileName) || !XPathNodeExists(&deviceType, attribute))
        return S_OK;
    Variant path;
    RETURN_IF_FAILED(
        ReadParameterAttribute(Dtm().GetUnknown(), ParameterId::GsdFileName, ParInfoAttribute::Value, path));
    RETURN_HR_IF(E_INVALIDARG, path.vt != VT_BSTR);
    return WriteXPathValue(&deviceType, attribute, Variant(GsdText(TextOf(path))));
}

// Without a language of its own, the translation leaves the template's English.
HRESULT CxtFDT_DtmInformationImpl::AddSupportedLanguages(IXMLDOMDocument& document, IXMLDOMNode& deviceType)
{
    const auto translation = Dtm().Query<IxtFdtTranslation>();
    LONG count = 0;
    if (!translation || FAILED(translation->GetLanguageCount(&count)) || count <= 0)
        return S_OK;

    // A language whose lcid is no number cannot be chosen, so it is not offered.
    std::vector<ULONG> languages;
    for (LONG index = 0; index < count; ++index)
    {
        if (ULONG lcid = 0; translation->GetLanguageLCID(index, &lcid) == S_OK)
            languages.push_back(lcid);
    }
    return languages.empty() ? S_OK : ReplaceLanguages(document, deviceType, languages);
}

HRESULT CxtFDT_DtmInformationImpl::AddDocumentsAndSchemaPaths(IXMLDOMDocument& document, const XmlNodes& deviceTypes)
{
    if (const auto manager = Dtm().Query<IxtFdtExtDocument>())
        for (const XmlNode& deviceType : deviceTypes)
            RETURN_IF_FAILED(AddDeviceDocuments(*deviceType, *manager));
    return AddSchemaPaths(SelectNode(&document, DeviceTypesPath).get());
}

STDMETHODIMP CxtFDT_DtmInformationImpl::GetDeviceIdentificationInformation(BSTR deviceType, BSTR protocolId,
                                                                           BSTR* result)
try
{
    RETURN_HR_IF(E_INVALIDARG, !deviceType || !protocolId || !result);
    *result = nullptr;
    RETURN_HR_IF(S_FALSE, Dtm().State() < DtmState::EnvironmentSet);
    GUID protocol{};
    RETURN_HR_IF(E_INVALIDARG, TextView(protocolId).empty() || FAILED(StringToGuid(protocolId, protocol)));

    XmlDocument request;
    Bstr deviceTypeId;
    RETURN_IF_FAILED(Dtm().Xml().LoadXMLDocument(deviceType, request));
    ReadXPathBSTR(request.get(), L"//FDT/fdt:DtmDeviceType/@nodeId", deviceTypeId);

    Bstr identification;
    RETURN_IF_FAILED(FindIdentification(deviceTypeId, protocol, identification));
    *result = identification.detach();
    return S_OK;
}
CATCH_RETURN()

HRESULT CxtFDT_DtmInformationImpl::FindIdentification(TextView deviceTypeId, REFGUID protocol, Bstr& identification)
{
    Bstr text;
    XmlDocument document;
    XmlNodes templates;
    RETURN_IF_FAILED(LoadHtmlResource(IDR_DEVICE_IDENTIFICATION, text));
    RETURN_IF_FAILED(Dtm().Xml().LoadXMLDocument(text, document));
    RETURN_IF_FAILED(SelectNodes(document.get(), L"xt_FdtDevTypeIdentTemplates/xt_FdtDevTypeIdentTemplate", templates));

    const Bstr protocolId = FormatBSTR(L"{%s}", GuidToString(protocol));
    for (const XmlNode& node : templates)
        if (AttributeIs(node.get(), L"@devTypeId", deviceTypeId) &&
            AttributeIs(node.get(), L"@busProtocolId", protocolId))
            return SelectNodeXML(node.get(), L"*", identification);
    return E_FAIL;
}
