// On 32 bits each DLL finds the functions that its exceptions unwind through in a registry of frame records of its own.
// Records written by hand, in each form that a compiler may write them in, are registered beside the small DLL's own
// and looked up there.

#include "platform/Handles.h"
#include "tests/support/Testing.h"

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

namespace
{

using Bytes = std::vector<std::uint8_t>;

template <class T>
Bytes LittleEndian(T value)
{
    Bytes bytes;
    for (std::size_t i = 0; i < sizeof value; ++i)
        bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint64_t>(value) >> (8 * i)));
    return bytes;
}

Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes joined;
    for (const Bytes& part : parts)
        joined.insert(joined.end(), part.begin(), part.end());
    return joined;
}

// The encodings of pointers in the records.
constexpr std::uint8_t Pointer = 0x00, Unsigned128 = 0x01, Unsigned16 = 0x02, Unsigned32 = 0x03, Unsigned64 = 0x04,
                       Signed128 = 0x09, Signed16 = 0x0a, Signed32 = 0x0b, Signed64 = 0x0c, RelativeToItself = 0x10,
                       Indirect = 0x80;

constexpr std::uint32_t Size = 0x20; // of each function

enum class StartIs
{
    Absolute,
    AfterItsField,
};

enum class Lookup
{
    FindsIt,
    FindsNothing,
};

struct Form
{
    const char* name;
    std::string_view augmentation;
    Bytes augmentationData;
    Bytes startAndSize;
    std::uintptr_t start;
    StartIs startIs = StartIs::Absolute;
    Lookup lookup = Lookup::FindsIt;
    std::uint8_t cieVersion = 1;
};

template <class T>
Bytes StartAndSize(T start, T size = Size)
{
    return Join({LittleEndian(start), LittleEndian(size)});
}

const Form forms[] = {
    {"absolute pointer", "zR", {Pointer}, StartAndSize<std::uint32_t>(0x1000), 0x1000},
    {"no augmentation", "", {}, StartAndSize<std::uint32_t>(0x1100), 0x1100},
    {"unsigned 16 bits", "zR", {Unsigned16}, StartAndSize<std::uint16_t>(0x1200), 0x1200},
    {"signed 16 bits", "zR", {Signed16}, StartAndSize<std::int16_t>(0x1300), 0x1300},
    {"unsigned 32 bits", "zR", {Unsigned32}, StartAndSize<std::uint32_t>(0x1400), 0x1400},
    {"unsigned 64 bits", "zR", {Unsigned64}, StartAndSize<std::uint64_t>(0x1500), 0x1500},
    {"signed 64 bits", "zR", {Signed64}, StartAndSize<std::int64_t>(0x1600), 0x1600},
    {"unsigned groups of 7 bits", "zR", {Unsigned128}, {0x80, 0x2e, Size}, 0x1700},
    // The second group of 0x2000 has its top bit set, which would make it negative: a third group of 0 follows.
    {"signed groups of 7 bits", "zR", {Signed128}, {0x80, 0xc0, 0x00, Size}, 0x2000},
    {"relative to itself",
     "zR",
     {RelativeToItself | Signed32},
     StartAndSize<std::int32_t>(0x100000),
     0x100000,
     StartIs::AfterItsField},
    {"relative to itself, backwards",
     "zR",
     {RelativeToItself | Signed32},
     StartAndSize<std::int32_t>(-0x100000),
     static_cast<std::uintptr_t>(-0x100000),
     StartIs::AfterItsField},
    {"relative to itself, backwards in signed groups",
     "zR",
     {RelativeToItself | Signed128},
     {0x80, 0x80, 0x80, 0x7f, Size},
     static_cast<std::uintptr_t>(-0x200000),
     StartIs::AfterItsField},
    // As the compiler writes a CIE of functions with handlers: personality, data of the handlers, then the encoding.
    {"after a personality and data of the handlers",
     "zPLR",
     {Indirect | RelativeToItself | Signed32, 0x12, 0x34, 0x56, 0x78, RelativeToItself | Signed32, Unsigned32},
     StartAndSize<std::uint32_t>(0x1900),
     0x1900},
    {"after a personality in groups of 7 bits",
     "zPR",
     {Unsigned128, 0xff, 0xff, 0x03, Unsigned32},
     StartAndSize<std::uint32_t>(0x1a00),
     0x1a00},
    {"of a signal frame", "zSR", {Unsigned32}, StartAndSize<std::uint32_t>(0x1b00), 0x1b00},
    {"of a CIE of version 3",
     "zR",
     {Unsigned32},
     StartAndSize<std::uint32_t>(0x1c00),
     0x1c00,
     StartIs::Absolute,
     Lookup::FindsIt,
     3},
    {"of code that the linker dropped",
     "zR",
     {Pointer},
     StartAndSize<std::uint32_t>(0),
     0,
     StartIs::Absolute,
     Lookup::FindsNothing},
    {"of code that the linker dropped, relative to itself",
     "zR",
     {RelativeToItself | Signed32},
     StartAndSize<std::int32_t>(0),
     0,
     StartIs::AfterItsField,
     Lookup::FindsNothing},
    {"of no code",
     "zR",
     {Pointer},
     StartAndSize<std::uint32_t>(0x1d00, 0),
     0x1d00,
     StartIs::Absolute,
     Lookup::FindsNothing},
    {"of an augmentation of unknown letters",
     "zXR",
     {Unsigned32},
     StartAndSize<std::uint32_t>(0x1e00),
     0x1e00,
     StartIs::Absolute,
     Lookup::FindsNothing},
    {"after all others", "zR", {Pointer}, StartAndSize<std::uint32_t>(0x1f00), 0x1f00},
};

// The records of a module's .eh_frame section, each CIE with one FDE, which a zero length ends.
class Records
{
public:
    explicit Records(std::span<const Form> forms)
    {
        for (const Form& form : forms)
            m_startFields.push_back(AppendFde(AppendCie(form), form.startAndSize));
        Append(LittleEndian(0u));
    }

    const std::uint8_t* Data() const { return m_bytes.data(); }
    const std::uint8_t* Fde(std::size_t index) const { return Data() + m_fdes[index]; }
    std::uintptr_t StartField(std::size_t index) const
    {
        return reinterpret_cast<std::uintptr_t>(Data() + m_startFields[index]);
    }

private:
    void Append(const Bytes& bytes) { m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end()); }

    // Starts a record with room for its length, and its id.
    std::size_t Start(std::uint32_t id)
    {
        const std::size_t start = m_bytes.size();
        Append(LittleEndian(0u));
        Append(LittleEndian(id));
        return start;
    }

    void End(std::size_t start)
    {
        const Bytes length = LittleEndian(static_cast<std::uint32_t>(m_bytes.size() - start - 4));
        std::copy(length.begin(), length.end(), m_bytes.begin() + static_cast<std::ptrdiff_t>(start));
    }

    std::size_t AppendCie(const Form& form)
    {
        const std::size_t start = Start(0);
        Append({form.cieVersion});
        Append(Bytes(form.augmentation.begin(), form.augmentation.end()));
        Append({0});
        Append({0x01, 0x7c});                                           // code alignment 1, data alignment -4
        Append(form.cieVersion == 1 ? Bytes{0x08} : Bytes{0x88, 0x01}); // the return address's register
        if (!form.augmentation.empty())
        {
            Append({static_cast<std::uint8_t>(form.augmentationData.size())});
            Append(form.augmentationData);
        }
        Append({0x0c, 0x04, 0x04}); // the rules of the frame, which the registry does not read
        End(start);
        return start;
    }

    // Returns where the start of the function is written.
    std::size_t AppendFde(std::size_t cie, const Bytes& startAndSize)
    {
        const std::size_t start = Start(0);
        const std::size_t idField = start + 4;
        m_fdes.push_back(start);
        const Bytes cieDistance = LittleEndian(static_cast<std::uint32_t>(idField - cie));
        std::copy(cieDistance.begin(), cieDistance.end(), m_bytes.begin() + static_cast<std::ptrdiff_t>(idField));
        const std::size_t startField = m_bytes.size();
        Append(startAndSize);
        Append({0, 0x0e, 0x08}); // no augmentation data, and a rule
        End(start);
        return startField;
    }

    Bytes m_bytes;
    std::vector<std::size_t> m_fdes;
    std::vector<std::size_t> m_startFields;
};

class FrameRegistry
{
public:
    FrameRegistry() : m_module(LoadLibraryW(L"ThreadLocals.dll")) {}

    bool Loaded() const { return Entry<void (*)()>("FindFrameRecord") != nullptr; }

    void Register(const Records& records)
    {
        Entry<void (*)(const void*, void*)>("RegisterFrameRecords")(records.Data(), m_room);
    }
    bool Deregister(const Records& records) const
    {
        return Entry<BOOL (*)(const void*)>("DeregisterFrameRecords")(records.Data());
    }

    // The FDE found for pc, and where its function starts.
    std::pair<const void*, std::uintptr_t> Find(std::uintptr_t pc) const
    {
        std::uintptr_t function = 0;
        const void* const fde =
            Entry<const void* (*)(std::uintptr_t, std::uintptr_t*)>("FindFrameRecord")(pc, &function);
        return {fde, function};
    }

private:
    template <class Function>
    Function Entry(const char* name) const
    {
        return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(m_module.get(), name)));
    }

    Unique<HMODULE, FreeLibrary> m_module;
    void* m_room[6] = {}; // as much as the start-up code sets aside for the registry
};

TEST(ModuleUnwindTable, FindsTheFunctionOfEachFormOfRecordBetweenItsFirstAndLastByte)
{
    if (sizeof(void*) != 4)
        GTEST_SKIP() << "64-bit code unwinds through the system's tables";
    FrameRegistry registry;
    ASSERT_TRUE(registry.Loaded());
    const Records records(forms);
    registry.Register(records);
    for (std::size_t i = 0; i < std::size(forms); ++i)
    {
        const Form& form = forms[i];
        SCOPED_TRACE(form.name);
        const std::uintptr_t start =
            form.startIs == StartIs::AfterItsField ? records.StartField(i) + form.start : form.start;
        const auto expected = form.lookup == Lookup::FindsIt
                                  ? std::pair<const void*, std::uintptr_t>{records.Fde(i), start}
                                  : std::pair<const void*, std::uintptr_t>{nullptr, 0};
        EXPECT_EQ(expected, registry.Find(start));
        EXPECT_EQ(expected, registry.Find(start + Size - 1));
        EXPECT_EQ(nullptr, registry.Find(start + Size).first);
        EXPECT_EQ(nullptr, registry.Find(start - 1).first);
    }
    EXPECT_TRUE(registry.Deregister(records));
    EXPECT_EQ(nullptr, registry.Find(forms[0].start).first);
    EXPECT_FALSE(registry.Deregister(records));
}

} // namespace
