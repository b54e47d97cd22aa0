// The entry point of each DLL, which the runtime's own calls before it destroys the module's static objects. It turns
// none of the system's notices off: the module's TLS callbacks need that of every thread that ends.
//
// Each DLL links this file as an object of its own.

#include "platform/ModuleEntry.h"

#include <windows.h>

namespace
{

bool g_processEnds = false;

} // namespace

bool ProcessEnds() noexcept
{
    return g_processEnds;
}

// The system passes `reserved` at a detach when the process ends, and null when the module is freed.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, void* reserved)
{
    if (reason == DLL_PROCESS_DETACH && reserved)
        g_processEnds = true;
    return TRUE;
}
