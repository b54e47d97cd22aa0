// A program that ends while another of its threads is inside the thread-local code of ThreadLocals.dll and holds its
// lock. The end of the process stops that thread where it is; the DLL, loaded until then, must not wait for it.
// Exits with 0 once it has ended so, and with 1 where the thread could not be stopped there.

#include <windows.h>

namespace
{

using StopInsideThreadLocalCode = void (*)(HANDLE reached);

struct Stop
{
    StopInsideThreadLocalCode entry;
    HANDLE reached;
};

DWORD WINAPI StopThisThreadInside(void* context)
{
    const Stop stop = *static_cast<const Stop*>(context);
    stop.entry(stop.reached);
    return 0;
}

} // namespace

int main()
{
    constexpr DWORD Patience = 10'000;
    const HMODULE module = LoadLibraryW(L"ThreadLocals.dll");
    Stop stop{reinterpret_cast<StopInsideThreadLocalCode>(
                  reinterpret_cast<void*>(GetProcAddress(module, "StopInsideThreadLocalCode"))),
              CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    if (!stop.entry || !stop.reached || !CreateThread(nullptr, 0, StopThisThreadInside, &stop, 0, nullptr))
        return 1;
    return WaitForSingleObject(stop.reached, Patience) == WAIT_OBJECT_0 ? 0 : 1;
}
