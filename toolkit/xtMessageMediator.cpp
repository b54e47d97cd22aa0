#include "toolkit/xtMessageMediator.h"

#include "platform/Handles.h"
#include "platform/Lock.h"
#include "platform/Window.h"

#include <algorithm>
#include <vector>

namespace
{

// A hook procedure has no context of its own, so the running mediators of a thread share one hook.
struct ThreadHook
{
    Unique<HHOOK, UnhookWindowsHookEx> hook;
    std::vector<CxtMessageMediator*> mediators;
};

Lock g_hooksLock;
std::map<DWORD, ThreadHook> g_hooks;

std::vector<ComPtr<CxtMessageMediator>> RunningMediators()
{
    const std::lock_guard lock(g_hooksLock);
    const auto found = g_hooks.find(GetCurrentThreadId());
    if (found == g_hooks.end())
        return {};
    return {found->second.mediators.begin(), found->second.mediators.end()};
}

// An open menu, or a window being moved, takes the keys although the focus stays where it was.
bool SystemHasTheKeyboard() noexcept
{
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    return GetGUIThreadInfo(GetCurrentThreadId(), &info) && (info.flags & (GUI_INMENUMODE | GUI_INMOVESIZE));
}

} // namespace

STDMETHODIMP CxtMessageMediator::StartMediation()
try
{
    const std::lock_guard lock(g_hooksLock);
    ThreadHook& thread = g_hooks[GetCurrentThreadId()];
    if (!thread.hook)
        *thread.hook.put() = SetWindowsHookExW(WH_GETMESSAGE, HookProc, nullptr, GetCurrentThreadId());
    RETURN_HR_IF(LastErrorResult(), !thread.hook);
    if (std::ranges::count(thread.mediators, this) == 0)
        thread.mediators.push_back(this);
    return S_OK;
}
CATCH_RETURN()

STDMETHODIMP CxtMessageMediator::StopMediation()
try
{
    const std::lock_guard lock(g_hooksLock);
    for (auto& [id, thread] : g_hooks)
        std::erase(thread.mediators, this);
    std::erase_if(g_hooks, [](const auto& entry) { return entry.second.mediators.empty(); });
    return S_OK;
}
CATCH_RETURN()

LRESULT CALLBACK CxtMessageMediator::HookProc(int code, WPARAM removal, LPARAM message) noexcept
{
    // A sink can release the last object of this module.
    const ModuleLock lock;
    try
    {
        if (code == HC_ACTION && (removal & PM_REMOVE))
            Mediate(*reinterpret_cast<MSG*>(message));
    }
    CATCH_IGNORE()
    return CallNextHookEx(nullptr, code, removal, message);
}

void CxtMessageMediator::Mediate(MSG& message)
{
    if (IsKeyboardMessage(message.message) && SystemHasTheKeyboard())
        return;
    if (std::ranges::any_of(RunningMediators(), [&](const auto& mediator) { return mediator->Offer(message); }))
        message.message = WM_NULL;
}

bool CxtMessageMediator::Offer(MSG& message)
{
    const auto sinks = m_sinks;
    return std::ranges::any_of(sinks, [&](const auto& sink) { return sink.second->OnMessage(&message) == S_OK; });
}

STDMETHODIMP CxtMessageMediator::FindConnectionPoint(REFIID iid, IConnectionPoint** point)
{
    RETURN_HR_IF(E_POINTER, !point);
    *point = iid == __uuidof(_IMessageMediatorEvents) ? ComPtr<IConnectionPoint>(this).detach() : nullptr;
    return *point ? S_OK : CONNECT_E_NOCONNECTION;
}

STDMETHODIMP CxtMessageMediator::GetConnectionInterface(IID* iid)
{
    RETURN_HR_IF(E_POINTER, !iid);
    *iid = __uuidof(_IMessageMediatorEvents);
    return S_OK;
}

STDMETHODIMP CxtMessageMediator::GetConnectionPointContainer(IConnectionPointContainer** container)
{
    RETURN_HR_IF(E_POINTER, !container);
    *container = ComPtr<IConnectionPointContainer>(this).detach();
    return S_OK;
}

STDMETHODIMP CxtMessageMediator::Advise(IUnknown* sink, DWORD* cookie)
try
{
    RETURN_HR_IF(E_POINTER, !sink || !cookie);
    *cookie = 0;
    auto events = QueryAs<_IMessageMediatorEvents>(sink);
    RETURN_HR_IF(CONNECT_E_CANNOTCONNECT, !events);
    m_sinks[++m_lastCookie] = std::move(events);
    *cookie = m_lastCookie;
    return S_OK;
}
CATCH_RETURN()

STDMETHODIMP CxtMessageMediator::Unadvise(DWORD cookie)
{
    return m_sinks.extract(cookie) ? S_OK : CONNECT_E_NOCONNECTION;
}
