#pragma once

#include "interfaces/Toolkit.h"
#include "parameters/xtVAPacker.h"
#include "platform/ComPtr.h"

#include <optional>
#include <span>
#include <vector>

enum class ChannelKind
{
    Object = 1,
    Process = 2,
};

// The only classes that channels are made of. Class ids come from stored data sets and other instances' documents, and
// creating an object runs its class's code in the frame application's process.
std::span<const CLSID> ChannelClasses() noexcept;

// The kind of a channel of this class; none for a class that is not one of ChannelClasses.
std::optional<ChannelKind> ChannelKindOf(const CLSID& classId) noexcept;

// What refuses a class that is not one of ChannelClasses.
constexpr HRESULT ForeignChannelClass = CLASS_E_CLASSNOTAVAILABLE;

struct SChannelObjectEntry
{
    Bstr name;
    CLSID classId;
    Bstr text{};     // with `value`: what the object is initialised with; may be null
    ULONG value = 0; // of a process channel: its parameter's id
    // ChannelSet::Add sets it from the class.
    ChannelKind kind = ChannelKind::Object;
};

// What the DTM knows of its process channels beside their objects.
class CMinimalProcessChannelManagement
{
public:
    struct SMinProcChannel : CxtVAPacker
    {
        bool Serialize() override;

        Bstr name;
        Variant parameterId;
        Variant protocolData;
        bool keep = true;
    };

    // False when the name is taken.
    bool Add(const SMinProcChannel& channel);
    void Remove(TextView name);
    const SMinProcChannel* Find(TextView name) const;
    const std::vector<SMinProcChannel>& Records() const noexcept { return m_records; }

private:
    std::vector<SMinProcChannel> m_records;
};

// The channels of one data set. Their objects live in the toolkit's collection, under the entries' names.
// An object points at the DTM without a reference and may outlive it in a frame application's hands, so it is told to
// forget the DTM when it leaves the set, and when the set ends.
class ChannelSet
{
public:
    ChannelSet() = default;
    ChannelSet(const ChannelSet&) = delete;
    ChannelSet& operator=(const ChannelSet&) = delete;
    ~ChannelSet();

    // Unless there is one.
    HRESULT CreateCollection();
    const ComPtr<IxtFdtChannelCollection>& Collection() const noexcept { return m_collection; }

    // Creates the entry's object, in process. S_FALSE when the name is taken; E_FAIL without a collection;
    // ForeignChannelClass, with nothing created, for a class that is not one of ChannelClasses.
    HRESULT Add(SChannelObjectEntry entry);
    HRESULT Remove(TextView name);

    // Copies, because a call into a channel object can come back and change the set.
    std::vector<SChannelObjectEntry> Entries() const { return m_entries; }
    const SChannelObjectEntry* Find(TextView name) const;
    ComPtr<IUnknown> ObjectOf(TextView name) const;

    // The objects of ChannelKind::Object that have the interface.
    template <class I>
    std::vector<ComPtr<I>> ObjectsAs() const
    {
        std::vector<ComPtr<I>> objects;
        for (const SChannelObjectEntry& entry : m_entries)
        {
            if (auto object = ObjectOf(entry.name).As<I>(); object && entry.kind == ChannelKind::Object)
                objects.push_back(std::move(object));
        }
        return objects;
    }

    CMinimalProcessChannelManagement processChannels;

private:
    ComPtr<IxtFdtChannelCollection> m_collection;
    std::vector<SChannelObjectEntry> m_entries;
};
