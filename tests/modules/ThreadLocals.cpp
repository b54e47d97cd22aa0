// A DLL with thread_local variables and exceptions of its own, linked with the module's own emulation of thread_local
// as each of the product's DLLs is.

#include <windows.h>

#include <stdexcept>

namespace
{

thread_local int t_calls = 10; // starts from a value of its own, which each thread copies

} // namespace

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
