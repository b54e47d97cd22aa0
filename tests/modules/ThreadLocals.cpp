// A DLL with thread_local variables and exceptions of its own, linked with the module's own emulation of thread_local
// as each of the product's DLLs is.

#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <stdexcept>

namespace
{

thread_local int t_calls = 10; // starts from a value of its own, which each thread copies

DWORD g_stoppingThread = 0; // the thread that stops in its next calloc
HANDLE g_stopReached = nullptr;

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
