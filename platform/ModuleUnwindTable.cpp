// The 32-bit compiler's exceptions unwind through the frame records of the module's .eh_frame section. The start-up
// code registers them when the module loads and takes them back when it unloads, and the unwinder asks the registry
// for the record of each function that an exception passes. The runtime's registry creates a semaphore for its lock
// and never closes it: a handle of the process at every load, for a frame application that frees unused libraries
// many times a day. This registry guards its list with a slim lock, which needs no handle, builds its table of
// functions at the first lookup and frees it when the records are taken back. As it defines every function of the
// runtime's registry that a module's link asks for, that registry is never linked in beside it.
//
// Each 32-bit DLL links this file as an object of its own. 64-bit code unwinds through the system's own tables.

#include "platform/Lock.h"

#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string_view>
#include <utility>

namespace
{

// How a pointer in the records is written: the low four bits give its form, the next three what it is relative to.
namespace Encoding
{
constexpr std::uint8_t FormBits = 0x0f;
constexpr std::uint8_t Pointer = 0x00;
constexpr std::uint8_t Unsigned128 = 0x01;
constexpr std::uint8_t Unsigned16 = 0x02;
constexpr std::uint8_t Unsigned32 = 0x03;
constexpr std::uint8_t Unsigned64 = 0x04;
constexpr std::uint8_t Signed128 = 0x09;
constexpr std::uint8_t Signed16 = 0x0a;
constexpr std::uint8_t Signed32 = 0x0b;
constexpr std::uint8_t Signed64 = 0x0c;

constexpr std::uint8_t BaseBits = 0x70;
constexpr std::uint8_t Absolute = 0x00;
constexpr std::uint8_t RelativeToItself = 0x10;
constexpr std::uint8_t RelativeToText = 0x20;
constexpr std::uint8_t RelativeToData = 0x30;
constexpr std::uint8_t AlignedPointer = 0x50;

constexpr std::uint8_t Indirect = 0x80; // the value is where the pointer is
} // namespace Encoding

// Reads the records forwards. They are the module's own, as the linker wrote them.
class RecordReader
{
public:
    explicit RecordReader(const std::byte* at) noexcept : m_at(at) {}

    const std::byte* At() const noexcept { return m_at; }

    template <class T>
    T Fixed() noexcept
    {
        T value;
        std::memcpy(&value, m_at, sizeof value);
        m_at += sizeof value;
        return value;
    }

    std::uint64_t Unsigned() noexcept { return VariableLength().value; }

    std::int64_t Signed() noexcept
    {
        auto [value, bits, lastByte] = VariableLength();
        if (bits < 64 && (lastByte & SignBit))
            value |= ~std::uint64_t{0} << bits;
        return static_cast<std::int64_t>(value);
    }

    std::string_view String() noexcept
    {
        const std::string_view text(reinterpret_cast<const char*>(m_at));
        m_at += text.size() + 1;
        return text;
    }

    // The value as it is written, in the given form, widened or cut to a pointer's size; nothing for a form that
    // this reader does not know.
    std::optional<std::uintptr_t> Stored(std::uint8_t encoding) noexcept
    {
        if ((encoding & Encoding::BaseBits) == Encoding::AlignedPointer)
            m_at += -reinterpret_cast<std::uintptr_t>(m_at) % sizeof(void*);
        switch (encoding & Encoding::FormBits)
        {
        case Encoding::Pointer:
            return Fixed<std::uintptr_t>();
        case Encoding::Unsigned128:
            return static_cast<std::uintptr_t>(Unsigned());
        case Encoding::Unsigned16:
            return Fixed<std::uint16_t>();
        case Encoding::Unsigned32:
            return Fixed<std::uint32_t>();
        case Encoding::Unsigned64:
            return static_cast<std::uintptr_t>(Fixed<std::uint64_t>());
        case Encoding::Signed128:
            return static_cast<std::uintptr_t>(Signed());
        case Encoding::Signed16:
            return static_cast<std::uintptr_t>(Fixed<std::int16_t>());
        case Encoding::Signed32:
            return static_cast<std::uintptr_t>(Fixed<std::int32_t>());
        case Encoding::Signed64:
            return static_cast<std::uintptr_t>(Fixed<std::int64_t>());
        default:
            return std::nullopt;
        }
    }

private:
    // A number in groups of seven bits, the lowest first, each in a byte whose top bit says that another follows.
    struct Groups
    {
        std::uint64_t value;
        unsigned bits;
        std::uint8_t lastByte;
    };

    static constexpr std::uint8_t MoreFollow = 0x80;
    static constexpr std::uint8_t SignBit = 0x40; // of the last group of a signed number

    Groups VariableLength() noexcept
    {
        Groups groups{0, 0, MoreFollow};
        while (groups.lastByte & MoreFollow)
        {
            groups.lastByte = Fixed<std::uint8_t>();
            if (groups.bits < 64)
                groups.value |= std::uint64_t{groups.lastByte & 0x7fu} << groups.bits;
            groups.bits += 7;
        }
        return groups;
    }

    const std::byte* m_at;
};

// Where a stored pointer points; nothing for one relative to what the records do not say. The start-up code
// registers no bases for pointers relative to the module's code or data: they count from 0, as the lookup tells the
// unwinder.
std::optional<std::uintptr_t> Resolved(std::uintptr_t stored, std::uint8_t encoding, const std::byte* field) noexcept
{
    if (encoding & Encoding::Indirect)
        return std::nullopt; // the start of a function is never written so
    switch (encoding & Encoding::BaseBits)
    {
    case Encoding::Absolute:
    case Encoding::AlignedPointer:
    case Encoding::RelativeToText:
    case Encoding::RelativeToData:
        return stored;
    case Encoding::RelativeToItself:
        return stored + reinterpret_cast<std::uintptr_t>(field);
    default:
        return std::nullopt;
    }
}

// One record of the section: a CIE, which says what the FDEs that point at it have in common, or an FDE, which
// describes one function.
struct Record
{
    const std::byte* start;
    const std::byte* end;
    const std::byte* idField;
    std::uint32_t id; // 0 for a CIE; for an FDE, how far before its id field its CIE starts
    const std::byte* content;

    bool IsCie() const noexcept { return id == 0; }
    const std::byte* Cie() const noexcept { return idField - id; }
};

// Nothing at the zero length that ends the records.
std::optional<Record> RecordAt(const std::byte* start) noexcept
{
    constexpr std::uint32_t LongLength = 0xffffffff; // the length follows in 64 bits
    RecordReader reader(start);
    std::uint64_t length = reader.Fixed<std::uint32_t>();
    if (length == LongLength)
        length = reader.Fixed<std::uint64_t>();
    if (length == 0)
        return std::nullopt;
    const std::byte* const idField = reader.At();
    const auto id = reader.Fixed<std::uint32_t>();
    return Record{start, idField + length, idField, id, reader.At()};
}

// How the FDEs of a CIE write the start and size of their function; nothing where the CIE says it in a way that this
// file does not read.
std::optional<std::uint8_t> FunctionEncodingOf(const Record& cie) noexcept
{
    RecordReader reader(cie.content);
    const auto version = reader.Fixed<std::uint8_t>();
    const std::string_view augmentation = reader.String();
    reader.Unsigned(); // code alignment
    reader.Signed();   // data alignment
    if (version == 1)
        reader.Fixed<std::uint8_t>(); // the return address's register
    else
        reader.Unsigned();
    if (augmentation.empty())
        return Encoding::Pointer;
    if (augmentation.front() != 'z')
        return std::nullopt;
    reader.Unsigned(); // the size of the augmentation's data, which follows in the order of its letters
    for (const char letter : augmentation.substr(1))
    {
        switch (letter)
        {
        case 'R': // the encoding sought
            return reader.Fixed<std::uint8_t>();
        case 'P': // the personality routine: its encoding, then its pointer
            if (!reader.Stored(reader.Fixed<std::uint8_t>()))
                return std::nullopt;
            break;
        case 'L': // the encoding of the FDEs' pointer to their language-specific data
            reader.Fixed<std::uint8_t>();
            break;
        case 'S': // a signal frame
            break;
        default:
            return std::nullopt;
        }
    }
    return Encoding::Pointer;
}

// A function's code, and the FDE that tells how to unwind it.
struct FunctionFrame
{
    std::uintptr_t begin;
    std::uintptr_t end;
    const std::byte* fde;
};

// Nothing for an FDE of code that the linker dropped, which it leaves with a start of 0, or of no code at all.
std::optional<FunctionFrame> FrameOf(const Record& fde) noexcept
{
    const auto cie = RecordAt(fde.Cie());
    const auto encoding = cie ? FunctionEncodingOf(*cie) : std::nullopt;
    if (!encoding)
        return std::nullopt;
    RecordReader reader(fde.content);
    const std::byte* const field = reader.At();
    const auto stored = reader.Stored(*encoding);
    const auto size = reader.Stored(*encoding & Encoding::FormBits);
    if (!stored || !*stored || !size || !*size)
        return std::nullopt;
    const auto begin = Resolved(*stored, *encoding, field);
    if (!begin || !*begin)
        return std::nullopt;
    return FunctionFrame{*begin, *begin + *size, fde.start};
}

template <class Visit>
void ForEachFunction(const std::byte* records, Visit visit)
{
    for (auto record = RecordAt(records); record; record = RecordAt(record->end))
    {
        if (record->IsCie())
            continue;
        if (const auto frame = FrameOf(*record))
            visit(*frame);
    }
}

// What the start-up code registers, in room that it sets aside for the registry and leaves alone until it takes the
// records back.
struct RegisteredFrames
{
    const std::byte* records;
    RegisteredFrames* next = nullptr;
    bool indexed = false;           // from the first lookup on
    FunctionFrame* table = nullptr; // sorted by begin; null where there was no memory for it
    std::size_t count = 0;
};

constexpr std::size_t StartUpCodesRoom = 6 * sizeof(void*);
static_assert(sizeof(RegisteredFrames) <= StartUpCodesRoom && alignof(RegisteredFrames) <= alignof(void*));

constinit Lock g_lock;
RegisteredFrames* g_registered = nullptr;

// Under the exclusive lock.
void Index(RegisteredFrames& frames) noexcept
{
    std::size_t count = 0;
    ForEachFunction(frames.records, [&](const FunctionFrame&) { ++count; });
    if (auto* const table =
            static_cast<FunctionFrame*>(std::malloc(std::max<std::size_t>(count, 1) * sizeof(FunctionFrame))))
    {
        std::size_t filled = 0;
        ForEachFunction(frames.records, [&](const FunctionFrame& frame) { table[filled++] = frame; });
        std::sort(table, table + count,
                  [](const FunctionFrame& a, const FunctionFrame& b) { return a.begin < b.begin; });
        frames.table = table;
        frames.count = count;
    }
    frames.indexed = true;
}

std::optional<FunctionFrame> FrameAt(const RegisteredFrames& frames, std::uintptr_t pc) noexcept
{
    std::optional<FunctionFrame> found;
    if (!frames.table) // with no memory for the table, the records are read one by one
    {
        ForEachFunction(frames.records, [&](const FunctionFrame& frame) {
            if (frame.begin <= pc && pc < frame.end)
                found = frame;
        });
        return found;
    }
    const std::span table(frames.table, frames.count);
    const auto after = std::upper_bound(table.begin(), table.end(), pc,
                                        [](std::uintptr_t pc, const FunctionFrame& frame) { return pc < frame.begin; });
    if (after != table.begin() && pc < std::prev(after)->end)
        found = *std::prev(after);
    return found;
}

// Under either lock.
std::optional<FunctionFrame> RegisteredFrameAt(std::uintptr_t pc) noexcept
{
    for (const RegisteredFrames* frames = g_registered; frames; frames = frames->next)
        if (const auto found = FrameAt(*frames, pc))
            return found;
    return std::nullopt;
}

bool AllIndexed() noexcept
{
    for (const RegisteredFrames* frames = g_registered; frames; frames = frames->next)
        if (!frames->indexed)
            return false;
    return true;
}

std::optional<FunctionFrame> FrameAt(std::uintptr_t pc) noexcept
{
    {
        const std::shared_lock shared(g_lock);
        if (AllIndexed())
            return RegisteredFrameAt(pc);
    }
    const std::lock_guard exclusive(g_lock);
    for (RegisteredFrames* frames = g_registered; frames; frames = frames->next)
        if (!frames->indexed)
            Index(*frames);
    return RegisteredFrameAt(pc);
}

// What the lookup tells the unwinder beside the FDE; the layout is the unwinder's.
struct UnwindBases
{
    void* text;
    void* data;
    void* function;
};

} // namespace

extern "C"
{

    // The start-up code calls these two with the start of the module's records, which a zero length ends.
    void __register_frame_info(const void* records, void* startUpCodesRoom) noexcept
    {
        auto* const frames = new (startUpCodesRoom) RegisteredFrames{static_cast<const std::byte*>(records)};
        const std::lock_guard exclusive(g_lock);
        frames->next = std::exchange(g_registered, frames);
    }

    void* __deregister_frame_info(const void* records) noexcept
    {
        const std::lock_guard exclusive(g_lock);
        for (RegisteredFrames** link = &g_registered; *link; link = &(*link)->next)
        {
            if ((*link)->records != records)
                continue;
            RegisteredFrames* const frames = std::exchange(*link, (*link)->next);
            std::free(frames->table);
            return frames;
        }
        return nullptr;
    }

    // The FDE of the function whose code holds pc, or null where the module has none.
    const void* _Unwind_Find_FDE(void* pc, UnwindBases* bases) noexcept
    {
        const auto frame = FrameAt(reinterpret_cast<std::uintptr_t>(pc));
        if (!frame)
            return nullptr;
        *bases = {nullptr, nullptr, reinterpret_cast<void*>(frame->begin)};
        return frame->fde;
    }

} // extern "C"
