#include "workbench/ControlSite.h"

#include "workbench/StandIn.h"

namespace workbench
{

// The name of the host's site in what is noted.
struct ControlSite final
{
    static void NoteEntry(const char* method) noexcept { NoteEntryIfUnmarked(typeid(ControlSite), method); }
};

HRESULT CreateFrameControlHost(HWND parent, const RECT& position, IUnknown* control, HWND& host) noexcept
{
    return CreateControlHost(parent, position, control, host, &ControlSite::NoteEntry);
}

} // namespace workbench
