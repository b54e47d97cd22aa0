// A thread_local object with a destructor cannot be part of a DLL of this system. The C++ library has the end of each
// thread destroy it, through what it keeps beyond the module's life: the DLL stays loaded after its last release, and a
// thread that ends afterwards destroys the object twice, and crashes. State of a thread that needs freeing belongs to
// an owner that frees it; a thread_local pointer to it is fine.
//
// The compiler registers such a destructor through __cxa_thread_atexit. Each DLL links this file, as a library of its
// own, after all of its own code and before the C++ library: a DLL with such an object gets this definition, whose
// reference to a function that nothing defines fails the link and says why. Linking with
// -Wl,--trace-symbol=__cxa_thread_atexit tells which object file refers to it.

extern "C" void a_thread_local_object_with_a_destructor_cannot_be_part_of_a_DLL();

extern "C" int __cxa_thread_atexit(void (*)(void*), void*, void*)
{
    a_thread_local_object_with_a_destructor_cannot_be_part_of_a_DLL();
    return -1;
}
