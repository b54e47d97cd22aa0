// The 32-bit compiler's exceptions unwind through the frame records of the module's .eh_frame section: the unwinder
// asks the registry for the record of each function that an exception passes. The runtime's registry creates a
// semaphore for its lock and never closes it: a handle of the process at every load, for a frame application that frees
// unused libraries many times a day. As this file defines every function of the runtime's registry that a module's
// link asks for, that registry is never linked in beside it.
//
// The module finds its own records itself, through the image's section headers, and builds its table of their
// functions at the first lookup. The start-up code registers them too, but not always here: where the process holds
// the compiler's shared runtime already, as a frame application with a plug-in built against it does, the start-up code
// registers them there, and this registry would hold nothing that the module's exceptions pass. Records that others
// register are kept in a list under a slim lock, which needs no handle.
//
// Each 32-bit DLL links this file as an object of its own. 64-bit code unwinds through the system's own tables.

#include "platform/Lock.h"
#include "platform/ModuleEntry.h"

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

static_assert(__GNUC__ == 12, "The room that the start-up code sets aside for the registry, and what the lookup tells "
                              "the unwinder, are laid out as GCC 12's unwinder has them (struct object and struct "
                              "dwarf_eh_bases of libgcc's unwind-dw2-fde.h): check both before building with another "
                              "compiler.");

extern "C" IMAGE_DOS_HEADER __ImageBase;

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

// Nothing at the zero length that ends the records, or where a record would pass the end of a section that holds them;
// a null end is none.
std::optional<Record> RecordAt(const std::byte* start, const std::byte* end = nullptr) noexcept
{
    constexpr std::uint32_t LongLength = 0xffffffff; // the length follows in 64 bits
    constexpr std::size_t Smallest = 2 * sizeof(std::uint32_t);
    const auto room = [&](std::uint64_t size) { return !end || (start <= end && size <= std::uint64_t(end - start)); };
    if (!room(Smallest))
        return std::nullopt;
    RecordReader reader(start);
    std::uint64_t length = reader.Fixed<std::uint32_t>();
    if (length == LongLength)
        length = room(Smallest + sizeof(std::uint64_t)) ? reader.Fixed<std::uint64_t>() : 0;
    const std::uint64_t size = static_cast<std::uint64_t>(reader.At() - start) + length;
    if (length < sizeof(std::uint32_t) || !room(size))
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
void ForEachFunction(const std::byte* records, const std::byte* end, Visit visit)
{
    for (auto record = RecordAt(records, end); record; record = RecordAt(record->end, end))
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
    const std::byte* end = nullptr; // of the section that holds them; null where a zero length alone ends them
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
    ForEachFunction(frames.records, frames.end, [&](const FunctionFrame&) { ++count; });
    if (auto* const table =
            static_cast<FunctionFrame*>(std::malloc(std::max<std::size_t>(count, 1) * sizeof(FunctionFrame))))
    {
        std::size_t filled = 0;
        ForEachFunction(frames.records, frames.end, [&](const FunctionFrame& frame) { table[filled++] = frame; });
        std::sort(table, table + count,
                  [](const FunctionFrame& a, const FunctionFrame& b) { return a.begin < b.begin; });
        frames.table = table;
        frames.count = count;
    }
    __atomic_store_n(&frames.indexed, true, __ATOMIC_RELEASE);
}

std::optional<FunctionFrame> FrameAt(const RegisteredFrames& frames, std::uintptr_t pc) noexcept
{
    std::optional<FunctionFrame> found;
    if (!frames.table) // with no memory for the table, the records are read one by one
    {
        ForEachFunction(frames.records, frames.end, [&](const FunctionFrame& frame) {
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

std::optional<FunctionFrame> FrameRegisteredAt(std::uintptr_t pc) noexcept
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

// A record of no function among the module's own, by which this file tells their section from the image's others: the
// headers name a section with a name as long as .eh_frame's only by a place outside the image. Version 1, no
// augmentation, code alignment 1, data alignment -4, the return address in register 8, then no rules.
struct RecordOfNoFunction
{
    std::uint32_t length;
    std::uint32_t id;
    std::uint8_t content[8];
};

[[gnu::section(".eh_frame"), gnu::used, gnu::aligned(4)]] constexpr RecordOfNoFunction ownRecordsMark = {
    sizeof(RecordOfNoFunction) - sizeof(std::uint32_t), 0, {1, 0, 1, 0x7c, 8, 0, 0, 0}};

// The section of the image that holds the module's own records; empty where none holds the mark.
std::span<const std::byte> OwnRecordsSection() noexcept
{
    const auto* const image = reinterpret_cast<const std::byte*>(&__ImageBase);
    const auto* const headers = reinterpret_cast<const IMAGE_NT_HEADERS*>(image + __ImageBase.e_lfanew);
    const auto* const mark = reinterpret_cast<const std::byte*>(&ownRecordsMark);
    for (const IMAGE_SECTION_HEADER& section :
         std::span(IMAGE_FIRST_SECTION(headers), headers->FileHeader.NumberOfSections))
    {
        const std::span content(image + section.VirtualAddress, section.Misc.VirtualSize);
        if (content.data() <= mark && mark < content.data() + content.size())
            return content;
    }
    return {};
}

bool IsOwn(const void* records) noexcept
{
    const std::span section = OwnRecordsSection();
    const auto* const at = static_cast<const std::byte*>(records);
    return section.data() <= at && at < section.data() + section.size();
}

// Indexed at the first lookup, and read without the lock from then on: nothing changes them until the module ends.
constinit RegisteredFrames g_own{nullptr};

std::optional<FunctionFrame> OwnFrameAt(std::uintptr_t pc) noexcept
{
    if (!__atomic_load_n(&g_own.indexed, __ATOMIC_ACQUIRE))
    {
        const std::span section = OwnRecordsSection();
        if (section.empty())
            return std::nullopt;
        if (ProcessEnds()) // a thread that the end stopped may hold the lock: the records are read one by one
            return FrameAt(RegisteredFrames{section.data(), section.data() + section.size()}, pc);
        const std::lock_guard exclusive(g_lock);
        if (!g_own.indexed)
        {
            g_own.records = section.data();
            g_own.end = section.data() + section.size();
            Index(g_own);
        }
    }
    return FrameAt(g_own, pc);
}

std::optional<FunctionFrame> FrameAt(std::uintptr_t pc) noexcept
{
    if (const auto own = OwnFrameAt(pc))
        return own;
    if (ProcessEnds())
        return std::nullopt; // the records of others go with the process
    return FrameRegisteredAt(pc);
}

// Destroyed with the module's last static objects, after all that could throw. The lookups that come after, as from the
// start-up code's own end, read the records one by one. Where the process ends, the table goes with it.
struct OwnTableEnd
{
    ~OwnTableEnd()
    {
        if (ProcessEnds())
            return;
        std::free(std::exchange(g_own.table, nullptr));
        g_own.count = 0;
    }
};

const OwnTableEnd ownTableEnd __attribute__((init_priority(101)));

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

    // The start-up code calls these two with the start of the module's records, which a zero length ends. The
    // module finds those itself; records of others join the list.
    void __register_frame_info(const void* records, void* startUpCodesRoom) noexcept
    {
        if (IsOwn(records))
            return;
        auto* const frames = new (startUpCodesRoom) RegisteredFrames{static_cast<const std::byte*>(records)};
        const std::lock_guard exclusive(g_lock);
        frames->next = std::exchange(g_registered, frames);
    }

    // The start-up code calls this one when the process ends too, whose end may have stopped a thread that holds the
    // lock: the list goes with the process then.
    void* __deregister_frame_info(const void* records) noexcept
    {
        if (IsOwn(records) || ProcessEnds())
            return nullptr;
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
