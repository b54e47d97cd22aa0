// The process channels of CxtFDT_ChannelContainerImpl.

#include "communication/ChannelProtocol.h"
#include "communication/xtFDT_ChannelContainerImpl.h"
#include "foundation/FdtVariant.h"
#include "foundation/Text.h"
#include "parameters/ParameterAccess.h"
#include "platform/Answer.h"

namespace
{

constexpr wchar_t EmptyChannelFormat[] = LR"xml(<?xml version="1.0"?>
<FDT xmlns="x-schema:FDTBasicChannelParameterSchema.xml"
     xmlns:fdt="x-schema:FDTDataTypesSchema.xml">
    <FDTChannelType>
        <fdt:VersionInformation
            name="empty channel (unsupported protocol)"
            vendor="Parvo system"
            version="$Revision: 18 $"
            date="2008-08-06"/>
    </FDTChannelType>
    <FDTBasicChannel fdt:tag="%s" fdt:id="%s" />
</FDT>)xml";

// Empty when the parameter has no such text.
Bstr TextAttribute(IUnknown* dtm, ULONG id, ULONG attribute)
{
    Variant value;
    ReadParameterAttribute(dtm, id, attribute, value);
    return Bstr(TextOf(value));
}

bool IsProcessVariable(IUnknown* dtm, ULONG id)
{
    ULONG origin = 0;
    return SUCCEEDED(ReadParameterAttribute(dtm, id, ParInfoAttribute::Origin, origin)) &&
           static_cast<ParameterOrigin>(origin) == ParameterOrigin::Device &&
           GetProcessChannelDirection(TextAttribute(dtm, id, ParInfoAttribute::PrivateProperties)) !=
               ProcessChannelDirection::None;
}

} // namespace

ProcessChannelDirection GetProcessChannelDirection(TextView privateProperties)
{
    XmlDocument document;
    Bstr type;
    if (!privateProperties.empty() && SUCCEEDED(CreateXMLDocument(privateProperties, document)))
    {
        ReadXPathBSTR(document.get(),
                      LR"(PrivateProperties/Property[@name="PrivateProperties"]/Property[@name="varType"]/@value)",
                      type);
    }
    if (type.view() == L"inputVar")
        return ProcessChannelDirection::Input;
    return type.view() == L"outputVar" ? ProcessChannelDirection::Output : ProcessChannelDirection::None;
}

STDMETHODIMP CxtFDT_ChannelContainerImpl::GetChannelParameters(BSTR name, BSTR, BSTR protocolId, BSTR* document)
try
{
    RETURN_HR_IF(E_INVALIDARG, !document);
    *document = nullptr;
    RETURN_HR_IF(S_FALSE, !IsDtmInitialized());

    Bstr text;
    if (ChannelProtocol* protocol = GetChannelProtocol(protocolId))
    {
        const ChannelProtocol::Channel* channel = m_channels->processChannels.Find(name);
        RETURN_HR_IF(E_INVALIDARG, !channel);
        RETURN_IF_FAILED(protocol->GetChannelParameters(*channel, text));
    }
    else
    {
        const SChannelObjectEntry* entry = m_channels->Find(name);
        RETURN_HR_IF(E_INVALIDARG, !entry);
        text = EmptyChannelDocument(*entry);
    }
    *document = text.detach();
    return S_OK;
}
CATCH_RETURN()

STDMETHODIMP CxtFDT_ChannelContainerImpl::SetChannelParameters(BSTR name, BSTR, BSTR protocolId, BSTR document,
                                                               VARIANT_BOOL* result)
try
{
    RETURN_IF_FAILED(ClearAnswer(result));
    ChannelProtocol* protocol = GetChannelProtocol(protocolId);
    RETURN_HR_IF(S_FALSE, !IsDtmInitialized() || !protocol);

    const ChannelProtocol::Channel* channel = m_channels->processChannels.Find(name);
    RETURN_HR_IF(E_INVALIDARG, !channel);
    const HRESULT outcome = protocol->SetChannelParameters(*channel, document);
    *result = ToVariantBool(outcome == S_OK);
    return outcome;
}
CATCH_RETURN()

STDMETHODIMP CxtFDT_ChannelContainerImpl::GetChannelPath(BSTR name, BSTR* path)
try
{
    RETURN_HR_IF(E_INVALIDARG, !path);
    *path = nullptr;
    RETURN_HR_IF(S_FALSE, !IsDtmInitialized());
    *path = PathOf(name).detach();
    return S_OK;
}
CATCH_RETURN()

STDMETHODIMP CxtFDT_ChannelContainerImpl::OnChannelModified()
try
{
    for (const ChannelProtocol::Channel& channel : std::vector(m_channels->processChannels.Records()))
    {
        if (!channel.keep)
        {
            m_channels->Remove(channel.name);
            m_channels->processChannels.Remove(channel.name);
        }
    }
    OnChannelsChanged();
    MarkChannelsModified();
    return S_OK;
}
CATCH_RETURN()

void CxtFDT_ChannelContainerImpl::CreateChannelsForParameter(const VARIANT& parameterId)
{
    IUnknown* dtm = Dtm().GetUnknown();
    ULONG id = 0;
    if (FAILED(VariantToULONG(parameterId, id)) || !IsProcessVariable(dtm, id))
        return;

    const Bstr addressText = TextAttribute(dtm, id, ParInfoAttribute::Address);
    XmlDocument address;
    if (addressText.empty() || FAILED(Dtm().Xml().LoadXMLDocument(addressText, address)))
        return;

    const std::wstring name = L"Channel_" + TextAttribute(dtm, id, ParInfoAttribute::StringId).str();
    if (!m_channels->Find(name))
        CreateProtocolChannel(parameterId, name, address.get());
}

void CxtFDT_ChannelContainerImpl::CreateProtocolChannel(const VARIANT& parameterId, TextView name,
                                                        IXMLDOMDocument* address)
{
    XmlNodes elements;
    SelectNodes(address, L"AddressInformation/Protocol", elements);
    for (const XmlNode& element : elements)
    {
        Bstr protocolId;
        ReadXPathBSTR(element.get(), L"@id", protocolId);
        ChannelProtocol* protocol = GetChannelProtocol(protocolId);
        if (Variant protocolData; protocol && protocol->DescribeChannel(element.get(), protocolData))
        {
            CreateChannel(parameterId, name, protocolData);
            return;
        }
    }
}

bool CxtFDT_ChannelContainerImpl::CreateChannel(const VARIANT& parameterId, TextView name, const VARIANT& protocolData)
{
    SChannelObjectEntry entry{.name = Bstr(name), .classId = CLSID_xtProcessChannel};
    if (m_channels->processChannels.Find(name) || FAILED(VariantToULONG(parameterId, entry.value)) ||
        m_channels->Add(std::move(entry)) != S_OK)
        return false;

    ChannelProtocol::Channel channel;
    channel.name = Bstr(name);
    channel.parameterId = parameterId;
    channel.protocolData = protocolData;
    m_channels->processChannels.Add(channel);
    return SUCCEEDED(InitProcessChannel(FindChannelObject(name).get(), name));
}

HRESULT CxtFDT_ChannelContainerImpl::InitProcessChannel(IUnknown* object, TextView name)
{
    const auto channel = QueryAs<IxtFdtProcessChannel>(object);
    return channel ? channel->Init(Bstr(name).get(), Dtm().GetUnknown()) : E_NOINTERFACE;
}

Bstr CxtFDT_ChannelContainerImpl::EmptyChannelDocument(const SChannelObjectEntry& entry)
{
    const Bstr tag = TextAttribute(Dtm().GetUnknown(), entry.value, ParInfoAttribute::Name);
    return FormatBSTR(EmptyChannelFormat, tag.empty() ? L"no name" : EscapeXMLAttribute(tag),
                      EscapeXMLAttribute(entry.name));
}
