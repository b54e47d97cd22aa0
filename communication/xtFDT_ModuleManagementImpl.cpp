#include "communication/xtFDT_ModuleManagementImpl.h"

#include "communication/ChannelTopology.h"
#include "foundation/GuidText.h"
#include "foundation/Text.h"
#include "parameters/ParameterFlags.h"

namespace
{

constexpr wchar_t ChannelDocumentFormat[] =
    L"<?xml version=\"1.0\"?>"
    L"<FDT xmlns=\"x-schema:FDTProfibusChannelParameterSchema.xml\"      xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\">"
    L"\t<FDTChannelType>\t<fdt:VersionInformation\t  name=\"ProcessChannel\"\t/>\t</FDTChannelType>"
    L"\t<FDTChannel fdt:tag=\"%s\" fdt:id=\"%s\" \t      protectedByChannelAssignment=\"0\" number=\"%d\""
    L" fdt:dataType=\"%s\" fdt:signalType=\"%s\">"
    L"\t\t<DpAddress bitPosition=\"%d\" bitLength=\"%d\"/>\t</FDTChannel></FDT>";

struct DpChannel
{
    Bstr id;
    Bstr tag;
    Bstr dataType;
    Bstr signalType;
    ULONG bitPosition = 0;
    LONG bitLength = 0;
};

// The channels lie one behind the other in the input data and in the output data.
struct BitOffsets
{
    ULONG input = 0;
    ULONG output = 0;
};

HRESULT ReadDpChannel(LONG moduleIndex, LONG channelIndex, IXMLDOMNode* element, BitOffsets& offsets,
                      DpChannel& channel)
{
    RETURN_IF_FAILED(ReadXPathBSTR(element, L"@dataType", channel.dataType));
    RETURN_IF_FAILED(ReadXPathBSTR(element, L"@signalType", channel.signalType));
    RETURN_IF_FAILED(ReadXPathI4(element, L"DpAddress/@bitLength", channel.bitLength));

    channel.id = FormatBSTR(L"ChannelId_M%d_C%d", moduleIndex, channelIndex);
    ReadXPathBSTR(element, L"@tag", channel.tag);
    if (channel.tag.empty())
        channel.tag = FormatBSTR(L"ChannelTag_M%d_C%d", moduleIndex, channelIndex);

    ULONG& offset = channel.signalType.view() == L"input" ? offsets.input : offsets.output;
    channel.bitPosition = std::exchange(offset, offset + channel.bitLength);
    return S_OK;
}

Bstr ChannelDocument(const DpChannel& channel, LONG number)
{
    return FormatBSTR(ChannelDocumentFormat, EscapeXMLAttribute(channel.tag), channel.id, number,
                      EscapeXMLAttribute(channel.dataType), EscapeXMLAttribute(channel.signalType), channel.bitPosition,
                      channel.bitLength);
}

// What the configuration does not say stays 0 or empty.
ModuleDescription DescribeModule(const XmlNodes& modules, LONG index)
{
    ModuleDescription description;
    if (index < std::ssize(modules))
    {
        ReadXPathI4(modules[index].get(), L"@moduleId", description.typeId);
        ReadXPathBSTR(modules[index].get(), L"@config", description.configurationData);
        ReadXPathBSTR(modules[index].get(), L"@name", description.name);
    }
    return description;
}

Variant ModuleConfigId()
{
    return Variant(static_cast<LONG>(ParameterId::ModuleConfig));
}

} // namespace

STDMETHODIMP CxtFDT_ModuleManagementImpl::GetModuleConfiguration(BSTR* text)
try
{
    RETURN_HR_IF(E_INVALIDARG, !text);
    *text = nullptr;
    Variant configuration;
    RETURN_IF_FAILED(ReadConfiguration(configuration));
    RETURN_HR_IF(E_FAIL, configuration.vt != VT_BSTR);
    *text = Bstr(TextOf(configuration)).detach();
    return S_OK;
}
CATCH_RETURN()

STDMETHODIMP CxtFDT_ModuleManagementImpl::SetModuleConfiguration(BSTR text)
try
{
    RETURN_HR_IF(E_INVALIDARG, !text);
    const auto parameters = Dtm().Query<IxtFdtParameterHandler4>();
    RETURN_HR_IF(E_NOINTERFACE, !parameters);

    // One batch, so that the frame application never saves the new text with the old channels.
    const ModificationBatch batch(Dtm());
    RETURN_IF_FAILED(parameters->ChangeParameterValue(ModuleConfigId(), Variant(text)));
    RETURN_HR_IF(S_FALSE, TextView(text).empty());

    const bool hadChannels = Channels().GetChannelCount() > 0;
    RemoveChannels();
    XmlNodes modules;
    RETURN_IF_FAILED(SelectModules(text, modules));
    const HRESULT result = CreateModuleChannels(modules);
    if (hadChannels || Channels().GetChannelCount() > 0)
        Channels().MarkChannelsModified();
    return result;
}
CATCH_RETURN()

STDMETHODIMP CxtFDT_ModuleManagementImpl::GetModuleTopology(BSTR* references, BSTR* topology)
try
{
    RETURN_HR_IF(E_POINTER, !references || !topology);
    *references = *topology = nullptr;
    Variant configuration;
    RETURN_IF_FAILED(ReadConfiguration(configuration));
    XmlNodes modules;
    if (TextOf(configuration).starts_with(L'<'))
        RETURN_IF_FAILED(SelectModules(TextOf(configuration), modules));

    ComPtr<IFdtChannelCollection> collection;
    RETURN_IF_FAILED(Channels().GetChannels(collection.put()));
    RETURN_HR_IF(E_FAIL, !collection);
    RETURN_HR_IF(S_OK, Channels().GetChannelCount() == 0);

    ChannelTopology channels;
    for (const Bstr& name : Channels().ChannelNames())
        channels.Add(name, ModuleIndexOf(Channels().FindChannelObject(name).get()));
    Bstr byModule = channels.InternalTopology([&](LONG index) { return DescribeModule(modules, index); });
    *references = channels.References().detach();
    *topology = byModule.detach();
    return S_OK;
}
CATCH_RETURN()

HRESULT CxtFDT_ModuleManagementImpl::ReadConfiguration(Variant& value)
{
    const auto parameters = Dtm().Query<IxtFdtParameterHandler4>();
    return parameters ? parameters->GetParameterValue(ModuleConfigId(), value.put()) : E_NOINTERFACE;
}

// A configuration that does not load is reported and has no modules.
HRESULT CxtFDT_ModuleManagementImpl::SelectModules(TextView configuration, XmlNodes& modules)
{
    XmlDocument document;
    RETURN_HR_IF(S_OK, FAILED(Dtm().Xml().LoadXMLDocument(configuration, document)));
    return SelectNodes(document.get(), L"//Module", modules);
}

// Those with DTMs below them stay.
void CxtFDT_ModuleManagementImpl::RemoveChannels()
{
    for (const Bstr& name : Channels().ChannelNames())
        Channels().RemoveChannelUnmarked(name);
}

// A channel that cannot be read or created is left out, and keeps its number.
HRESULT CxtFDT_ModuleManagementImpl::CreateModuleChannels(const XmlNodes& modules)
{
    BitOffsets offsets;
    LONG number = 0;
    for (LONG module = 0; module < std::ssize(modules); ++module)
    {
        XmlNodes elements;
        RETURN_IF_FAILED(SelectNodes(modules[module].get(), L"ChannelList/DPChannel", elements));
        for (LONG index = 0; index < std::ssize(elements); ++index, ++number)
        {
            if (DpChannel channel; SUCCEEDED(ReadDpChannel(module, index, elements[index].get(), offsets, channel)))
                CreateModuleChannel(module, channel.id, CLSID_xtDpChannel, ChannelDocument(channel, number), 0);
        }
    }
    return S_OK;
}

HRESULT CxtFDT_ModuleManagementImpl::CreateModuleChannel(LONG moduleIndex, TextView id, REFCLSID classId,
                                                         const Bstr& document, ULONG value)
{
    // A channel that could not be removed takes the new document too.
    if (!Channels().FindChannelObject(id))
        RETURN_IF_FAILED(Channels().OpenChannelUnmarked(id, GuidToString(classId)));
    const auto channel = Channels().FindChannelObject(id).As<IxtFdtChannelParameters>();
    RETURN_HR_IF(S_OK, !channel);
    channel->SetDocument(document.get(), Variant(value));
    return channel->SetModuleIndex(moduleIndex);
}
