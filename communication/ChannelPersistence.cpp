// How CxtFDT_ChannelContainerImpl stores its channels, and tells other instances of them.
//
// In the data set, in the forms of foundation/Streams.h:
//     header   the count as a VT_I4; for each channel its name, class id and text as strings, its value as a VT_UI4
//     bodies   for each channel what its object saves; for a process channel its packed record

#include "communication/ChannelSet.h"
#include "communication/xtFDT_ChannelContainerImpl.h"
#include "foundation/GuidText.h"
#include "foundation/Streams.h"
#include "foundation/Text.h"

#include <algorithm>

namespace
{

using ProcessChannel = CMinimalProcessChannelManagement::SMinProcChannel;

// A Channel element of a ChannelCollection text.
struct ListedChannel
{
    Bstr name;
    // Kept as text, the form in which LoadChannelCollection compares it with the classes of the
    // channels it holds.
    Bstr classId;
    XmlNode element;
};

std::vector<ListedChannel> ListedChannels(IXMLDOMNode* document)
{
    XmlNodes elements;
    // A failure leaves as an exception, which CATCH_RETURN in LoadChannelCollection turns into a
    // result.
    ThrowIfFailed(SelectNodes(document, L"ChannelCollection/Channel", elements));
    std::vector<ListedChannel> channels;
    for (const XmlNode& element : elements)
    {
        ListedChannel channel{{}, {}, element};
        // An element without a name or a class id is left out without an error. It then counts as
        // not listed, so a channel already held under that name is removed.
        if (SUCCEEDED(ReadXPathBSTR(element.get(), L"@name", channel.name)) &&
            SUCCEEDED(ReadXPathBSTR(element.get(), L"@clsid", channel.classId)))
            channels.push_back(std::move(channel));
    }
    return channels;
}

// A document that names a class of no channel of ours is refused before anything changes.
HRESULT CheckChannelClasses(const std::vector<ListedChannel>& channels)
{
    for (const ListedChannel& channel : channels)
    {
        CLSID classId;
        RETURN_IF_FAILED(StringToGuid(channel.classId, classId));
        RETURN_HR_IF(ForeignChannelClass, !ChannelKindOf(classId));
    }
    return S_OK;
}

void ImportChannelParameters(const ComPtr<IUnknown>& object, IXMLDOMNode* element)
{
    const auto channel = object.As<IxtFdtParametersImportExport>();
    Bstr parameters;
    // Does nothing when the object cannot import or the element has no PARAMETERS. The selected
    // part is a fragment, so an XML declaration is put in front to make it a document of its own.
    if (channel && SUCCEEDED(SelectNodeXML(element, L"PARAMETERS", parameters)) && !parameters.empty())
        channel->ImportParameters(Bstr(L"<?xml version=\"1.0\"?> \r\n" + parameters.str()).get());
}

} // namespace

STDMETHODIMP CxtFDT_ChannelContainerImpl::SaveChannels(IUnknown* target, VARIANT_BOOL* ok)
try
{
    RETURN_HR_IF(E_POINTER, !ok);
    *ok = VARIANT_FALSE;
    const auto stream = QueryAs<IStream>(target);
    RETURN_HR_IF(E_FAIL, !stream);

    StreamWriter writer(stream.get());
    SaveChannelHeader(writer);
    // The write calls return nothing themselves, so their outcome is collected here, before the
    // first body follows the header in the same stream.
    RETURN_IF_FAILED(writer.Result());
    // The bodies carry no names. LoadChannels matches them to channels by position alone, so they
    // must follow in the order of the header.
    for (const SChannelObjectEntry& entry : m_channels->Entries())
        RETURN_IF_FAILED(SaveChannelBody(stream.get(), entry));
    *ok = VARIANT_TRUE;
    return S_OK;
}
CATCH_RETURN()

STDMETHODIMP CxtFDT_ChannelContainerImpl::LoadChannels(IUnknown* source, VARIANT_BOOL* ok)
try
{
    RETURN_HR_IF(E_POINTER, !ok);
    *ok = VARIANT_FALSE;
    // Everything is loaded into a new set. If the third of five bodies fails, the new set is
    // dropped and m_channels is still the old one.
    auto channels = std::make_shared<ChannelSet>();
    RETURN_IF_FAILED(channels->CreateCollection());
    const auto stream = QueryAs<IStream>(source);
    RETURN_HR_IF(E_FAIL, !stream);

    StreamReader reader(stream.get());
    RETURN_IF_FAILED(LoadChannelHeader(reader, *channels));
    for (const SChannelObjectEntry& entry : channels->Entries())
        RETURN_IF_FAILED(LoadChannelBody(stream.get(), entry, *channels));
    // The only step that changes the container, taken after the last body has loaded.
    m_channels = std::move(channels);
    *ok = VARIANT_TRUE;
    return S_OK;
}
CATCH_RETURN()

STDMETHODIMP CxtFDT_ChannelContainerImpl::SaveChannelCollection(BSTR* text)
try
{
    RETURN_HR_IF(E_POINTER, !text);
    *text = nullptr;
    // Unmodified channels give S_OK with a null text. That differs from a modified container
    // without channels, which gives an empty ChannelCollection element.
    RETURN_HR_IF(S_OK, !m_channelsModified);

    std::wstring channels;
    for (const SChannelObjectEntry& entry : m_channels->Entries())
    {
        // Declared inside the loop so that a channel that cannot export gets an empty text and not
        // that of the channel before it.
        Bstr parameters;
        if (const auto channel = FindChannelObject(entry.name).As<IxtFdtParametersImportExport>())
            channel->ExportParameters(parameters.put());
        // The name is escaped because a quote in it would end the attribute. The parameters go in
        // as they are, since they are XML that the import selects as an element again.
        channels += FormatBSTR(L"<Channel name =\"%s\" clsid =\"%s\"> \r\n\t%s </Channel> ",
                               EscapeXMLAttribute(entry.name), GuidToString(entry.classId), parameters);
    }
    *text = Bstr(L"<ChannelCollection> " + channels + L"</ChannelCollection> ").detach();
    return S_OK;
}
CATCH_RETURN()

STDMETHODIMP CxtFDT_ChannelContainerImpl::LoadChannelCollection(BSTR text)
try
{
    XmlDocument document;
    RETURN_IF_FAILED(Dtm().Xml().LoadXMLDocument(text, document));
    const std::vector<ListedChannel> listed = ListedChannels(document.get());
    RETURN_IF_FAILED(CheckChannelClasses(listed));

    for (const SChannelObjectEntry& entry : m_channels->Entries())
    {
        const Bstr classId = GuidToString(entry.classId);
        // A channel stays only if name and class both match. If A is held with class X and listed
        // with class Y, the old A is removed here and the loop below opens A with class Y.
        if (std::ranges::none_of(listed,
                                 [&](auto& each) { return each.name == entry.name && each.classId == classId; }))
            RemoveChannelUnmarked(entry.name);
    }
    for (const ListedChannel& channel : listed)
    {
        // A channel that does not open with S_OK gets no parameters, and the loop goes on with the
        // next one.
        if (OpenChannelUnmarked(channel.name, channel.classId) == S_OK)
            ImportChannelParameters(FindChannelObject(channel.name), channel.element.get());
    }
    return S_OK;
}
CATCH_RETURN()

STDMETHODIMP CxtFDT_ChannelContainerImpl::SetChannelPersistFlag(VARIANT_BOOL modified)
{
    // Decides whether SaveChannelCollection produces a text at all. Any value other than
    // VARIANT_FALSE counts as modified.
    m_channelsModified = modified != VARIANT_FALSE;
    return S_OK;
}

void CxtFDT_ChannelContainerImpl::SaveChannelHeader(StreamWriter& writer) const
{
    // The cast fixes the stored type as VT_I4, which LoadChannelHeader asks for. Each write here
    // has its counterpart there, so a change of order or type must be made in both, and data sets
    // already stored would no longer match.
    writer.WriteVariant(Variant(static_cast<LONG>(GetChannelCount())));
    for (const SChannelObjectEntry& entry : m_channels->Entries())
    {
        writer.WriteString(entry.name);
        writer.WriteString(GuidToString(entry.classId));
        writer.WriteString(entry.text);
        writer.WriteVariant(Variant(entry.value));
    }
}

HRESULT CxtFDT_ChannelContainerImpl::SaveChannelBody(IStream* stream, const SChannelObjectEntry& entry) const
{
    if (entry.kind == ChannelKind::Object)
    {
        const auto object = FindChannelObject(entry.name).As<IPersistStreamInit>();
        // An object that cannot persist itself writes nothing, and LoadChannelBody reads nothing
        // for it, so the next body still starts at the right place. TRUE tells the object to clear
        // its changed mark.
        return object ? object->Save(stream, TRUE) : S_OK;
    }

    // Stays VT_EMPTY when the channel has no record and is written even so, because the load
    // expects one variant for each process channel.
    Variant packed;
    // Packs a copy, so the record in the set is not touched.
    if (const ProcessChannel* record = m_channels->processChannels.Find(entry.name))
        RETURN_HR_IF(E_FAIL, !ProcessChannel(*record).Pack(packed));
    return WriteVariantToStream(stream, packed);
}

HRESULT CxtFDT_ChannelContainerImpl::LoadChannelHeader(StreamReader& reader, ChannelSet& channels)
{
    // All of the header first, so that a class that is not ours fails the load before any object is created.
    const LONG count = reader.ReadVariantAs(VT_I4).lVal;
    std::vector<SChannelObjectEntry> entries;
    for (LONG i = 0; i < count; ++i)
    {
        SChannelObjectEntry entry{reader.ReadString(), {}};
        const Bstr classId = reader.ReadString();
        entry.text = reader.ReadString();
        entry.value = reader.ReadVariantAs(VT_UI4).ulVal;
        // The reads report no errors of their own. Testing after each channel stops a stream that
        // ends early at the first incomplete entry, before its class id is used.
        RETURN_IF_FAILED(reader.Result());

        RETURN_IF_FAILED(StringToGuid(classId, entry.classId));
        RETURN_HR_IF(ForeignChannelClass, !ChannelKindOf(entry.classId));
        entries.push_back(std::move(entry));
    }
    for (SChannelObjectEntry& entry : entries)
    {
        // The name is the key by which objects and records are found, so a second channel of the
        // same name fails the whole load.
        RETURN_HR_IF(E_FAIL, channels.Find(entry.name));
        RETURN_IF_FAILED(channels.Add(std::move(entry)));
    }
    // Also catches a failed read of the count when the loop had no rounds in which to notice it.
    return reader.Result();
}

HRESULT CxtFDT_ChannelContainerImpl::LoadChannelBody(IStream* stream, const SChannelObjectEntry& entry,
                                                     ChannelSet& channels)
{
    // Looks in the set being loaded, because m_channels still holds the old channels at this
    // point.
    const ComPtr<IUnknown> object = channels.ObjectOf(entry.name);
    if (entry.kind == ChannelKind::Object)
    {
        const auto persistent = object.As<IPersistStreamInit>();
        return persistent ? persistent->Load(stream) : S_OK;
    }

    Variant packed;
    RETURN_IF_FAILED(ReadVariantFromStream(stream, packed, StoredObjects{ChannelClasses()}));
    RETURN_HR_IF(S_OK, packed.vt == VT_EMPTY); // saved without a record
    ProcessChannel record;
    // The record must both unpack and be accepted by the new set before the object is initialized
    // with its name. Otherwise the load ends with E_FAIL and the channels held so far remain.
    RETURN_HR_IF(E_FAIL, !record.Unpack(packed) || !channels.processChannels.Add(record));
    return InitProcessChannel(object.get(), record.name);
}
