#include "communication/ChannelSet.h"

#include "interfaces/Fdt.h"

#include <algorithm>

namespace
{

template <class Record>
const Record* FindByName(const std::vector<Record>& records, TextView name)
{
    const auto found = std::ranges::find_if(records, [&](const Record& record) { return record.name.view() == name; });
    return found != records.end() ? &*found : nullptr;
}

template <class Record>
void RemoveByName(std::vector<Record>& records, TextView name)
{
    std::erase_if(records, [&](const Record& record) { return record.name.view() == name; });
}

void DetachFromDtm(const ComPtr<IUnknown>& object, TextView name)
{
    if (const auto channel = object.As<IxtFdtChannelObject>())
        channel->SetDtm(nullptr);
    if (const auto channel = object.As<IxtFdtProcessChannel>())
        channel->Init(Bstr(name).get(), nullptr);
}

} // namespace

std::span<const CLSID> ChannelClasses() noexcept
{
    static const CLSID classes[] = {CLSID_xtDpChannel, CLSID_xtProcessChannel};
    return classes;
}

std::optional<ChannelKind> ChannelKindOf(const CLSID& classId) noexcept
{
    if (std::ranges::find(ChannelClasses(), classId) == ChannelClasses().end())
        return std::nullopt;
    return classId == CLSID_xtProcessChannel ? ChannelKind::Process : ChannelKind::Object;
}

bool CMinimalProcessChannelManagement::SMinProcChannel::Serialize()
{
    return SerializeBSTR(name) && SerializeVariant(parameterId) && SerializeVariant(protocolData) &&
           SerializeBool(keep);
}

bool CMinimalProcessChannelManagement::Add(const SMinProcChannel& channel)
{
    if (Find(channel.name))
        return false;
    m_records.push_back(channel);
    return true;
}

void CMinimalProcessChannelManagement::Remove(TextView name)
{
    RemoveByName(m_records, name);
}

auto CMinimalProcessChannelManagement::Find(TextView name) const -> const SMinProcChannel*
{
    return FindByName(m_records, name);
}

ChannelSet::~ChannelSet()
{
    try
    {
        for (const SChannelObjectEntry& entry : m_entries)
            DetachFromDtm(ObjectOf(entry.name), entry.name);
    }
    CATCH_IGNORE()
}

HRESULT ChannelSet::CreateCollection()
{
    if (!m_collection)
        RETURN_IF_FAILED(CreateInstance(CLSID_xtChannelCollection, m_collection, CLSCTX_ALL));
    return m_collection ? S_OK : E_FAIL;
}

HRESULT ChannelSet::Add(SChannelObjectEntry entry)
{
    RETURN_HR_IF(S_FALSE, Find(entry.name));
    RETURN_HR_IF(E_FAIL, !m_collection);
    const std::optional<ChannelKind> kind = ChannelKindOf(entry.classId);
    RETURN_HR_IF(ForeignChannelClass, !kind);
    entry.kind = *kind;
    if (entry.kind == ChannelKind::Process)
        entry.text.reset(); // it is initialised from its record, never from a text

    ComPtr<IUnknown> object;
    RETURN_IF_FAILED(CreateInstance(entry.classId, object));
    RETURN_HR_IF(E_FAIL, !object.As<IFdtChannel>());
    Variant key(entry.name);
    RETURN_IF_FAILED(m_collection->Add(object.get(), &key));
    m_entries.push_back(std::move(entry));
    return S_OK;
}

HRESULT ChannelSet::Remove(TextView name)
{
    RETURN_HR_IF(E_FAIL, !m_collection);
    const ComPtr<IUnknown> object = ObjectOf(name);
    Variant key(name);
    RETURN_IF_FAILED(m_collection->Remove(&key));
    RemoveByName(m_entries, TextOf(key));
    DetachFromDtm(object, TextOf(key));
    return S_OK;
}

const SChannelObjectEntry* ChannelSet::Find(TextView name) const
{
    return FindByName(m_entries, name);
}

ComPtr<IUnknown> ChannelSet::ObjectOf(TextView name) const
{
    ComPtr<IUnknown> object;
    Variant key(name);
    if (m_collection)
        m_collection->GetItem(&key, object.put());
    return object;
}
