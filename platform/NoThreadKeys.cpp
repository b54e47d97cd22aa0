// A key of the C++ library's threads cannot be part of a DLL of this system. The runtime keeps the destructor of each
// key in a list under a critical section, which its TLS callback enters when the process ends: a thread that the end
// stopped while it created or deleted a key would hold that section for good, and the process would never end. The
// callback enters it at each thread's end as well, but there the system holds its loader lock, without which no
// module's end runs at all. Nothing of this system creates a key; its thread-local state lives in the module's own
// thread_local variables (ModuleThreadLocals.cpp).
//
// Each DLL links this file beside NoThreadLocalDestructors.cpp, as a member of the same library: a DLL whose code
// creates a key gets this definition, whose reference to a function that nothing defines fails the link and says why.

#include <cerrno>

// After a header of the C++ library, which brings the library's configuration: the declarations follow it.
#include <bits/gthr.h>

extern "C" void a_thread_key_cannot_be_part_of_a_DLL();

extern "C" int __gthr_win32_key_create(__gthread_key_t*, void (*)(void*))
{
    a_thread_key_cannot_be_part_of_a_DLL();
    return EINVAL;
}
