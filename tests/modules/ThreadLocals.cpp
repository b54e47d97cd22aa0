// A DLL with thread_local variables and exceptions of its own, linked with the module's own emulation of thread_local
// and, on 32 bits, its own registry of frame records, as each of the product's DLLs is.

#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <stdexcept>

namespace
{

thread_local int t_calls = 10; // starts from a value of its own, which each thread copies

DWORD g_stoppingThread = 0; // the thread that stops in its next calloc
HANDLE g_stopReached = nullptr;

// Counts the objects that an exception destroyed on its way.
struct Unwound
{
    int& count;
    ~Unwound() { ++count; }
};

[[gnu::noinline]] void ThrowFromDeepest()
{
    throw std::out_of_range("thrown three calls deep");
}

// Catches another kind only: the exception goes on through.
[[gnu::noinline]] void CatchOtherKind(int& unwound)
{
    const Unwound passed{unwound};
    try
    {
        ThrowFromDeepest();
    }
    catch (const std::runtime_error&)
    {
        unwound = -100;
    }
}

[[gnu::noinline]] void PassThrough(int& unwound)
{
    const Unwound passed{unwound};
    CatchOtherKind(unwound);
}

} // namespace

// Stands in for the C library's, which the module's thread-local code calls with its lock held when a thread first uses
// a variable. The thread that StopInsideThreadLocalCode names stops there for good, as one that the end of the process
// stops in the middle of its work would.
extern "C" void* calloc(std::size_t count, std::size_t size)
{
    if (GetCurrentThreadId() == g_stoppingThread)
    {
        SetEvent(g_stopReached);
        Sleep(INFINITE);
    }
    if (size && count > SIZE_MAX / size)
        return nullptr;
    // A memset here would become a call of calloc again.
    void* const block = std::malloc(count * size);
    if (block)
        SecureZeroMemory(block, count * size);
    return block;
}

// The calls on the calling thread so far, this one included, counted from 10.
extern "C" __declspec(dllexport) int CountCallOnThisThread()
{
    return ++t_calls;
}

// True once an exception thrown here is caught here: what the C++ library keeps of it is a thread_local variable.
extern "C" __declspec(dllexport) BOOL CatchOwnException()
{
    try
    {
        throw std::runtime_error("thrown inside the module");
    }
    catch (const std::runtime_error&)
    {
        return TRUE;
    }
}

// Never returns. The calling thread, which has not used the module's variables yet, sets `reached` when it is inside
// the module's thread-local code with its lock held, and stays there.
extern "C" __declspec(dllexport) void StopInsideThreadLocalCode(HANDLE reached)
{
    g_stopReached = reached;
    g_stoppingThread = GetCurrentThreadId();
    CountCallOnThisThread();
}

// The objects destroyed on the way of an exception through three calls, each with one, the middle one with a handler
// of another kind; -1 where it was not caught where it should be.
extern "C" __declspec(dllexport) int UnwindThroughThreeCalls()
{
    int unwound = 0;
    try
    {
        PassThrough(unwound);
    }
    catch (const std::logic_error&)
    {
        return unwound;
    }
    return -1;
}

#if defined(__i386__)

// The module's registry of frame records, in which its exceptions find the functions that they unwind through.
extern "C" void __register_frame_info(const void* records, void* room);
extern "C" void* __deregister_frame_info(const void* records);
extern "C" const void* _Unwind_Find_FDE(void* pc, void* bases);

// Records of the caller's, in the same registry as the module's own.
extern "C" __declspec(dllexport) void RegisterFrameRecords(const void* records, void* room)
{
    __register_frame_info(records, room);
}

extern "C" __declspec(dllexport) BOOL DeregisterFrameRecords(const void* records)
{
    return __deregister_frame_info(records) != nullptr;
}

// The FDE of the function that holds pc, or null, and where that function starts.
extern "C" __declspec(dllexport) const void* FindFrameRecord(std::uintptr_t pc, std::uintptr_t* function)
{
    void* bases[3] = {}; // the bases of text and data, then the function
    const void* const fde = _Unwind_Find_FDE(reinterpret_cast<void*>(pc), bases);
    *function = reinterpret_cast<std::uintptr_t>(bases[2]);
    return fde;
}

#endif
