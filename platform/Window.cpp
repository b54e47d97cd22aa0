#include "platform/Window.h"

#include "platform/Module.h"

#include <algorithm>

WindowClass::WindowClass(const wchar_t* name, WNDPROC procedure) noexcept : m_name(name)
{
    WNDCLASSW description{};
    description.lpfnWndProc = procedure;
    description.hInstance = ModuleInstance();
    description.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    description.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    description.lpszClassName = name;
    RegisterClassW(&description);
}

WindowClass::~WindowClass()
{
    UnregisterClassW(m_name, ModuleInstance());
}

CWindow::~CWindow()
{
    if (const HWND window = m_window)
    {
        Detach();
        DestroyWindow(window);
    }
}

HRESULT CWindow::Create(HWND parent, const WindowOptions& options) noexcept
{
    RETURN_HR_IF(E_UNEXPECTED, m_window);
    static const WindowClass windowClass(L"xtWindow", WindowProc);
    return CreateWindowOfClass(windowClass.Name(), parent, options, this) ? S_OK : LastErrorResult();
}

void CWindow::Destroy() noexcept
{
    if (m_window)
        DestroyWindow(m_window);
}

void CWindow::Attach(HWND window) noexcept
{
    m_window = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

void CWindow::Detach() noexcept
{
    SetWindowLongPtrW(std::exchange(m_window, nullptr), GWLP_USERDATA, 0);
}

MessageResult CWindow::Dispatch(HWND window, const WindowMessage& message) noexcept
try
{
    auto* object = reinterpret_cast<CWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!object)
        return NotHandled;
    const ComPtr<IUnknown> owner = object->WindowOwner();
    if (message.id == WM_NCDESTROY)
        object->Detach();
    return object->ProcessWindowMessage(message);
}
catch (...)
{
    return NotHandled;
}

LRESULT CALLBACK CWindow::WindowProc(HWND window, UINT id, WPARAM wParam, LPARAM lParam) noexcept
{
    const WindowMessage message{id, wParam, lParam};
    if (id == WM_NCCREATE)
        static_cast<CWindow*>(message.Data<CREATESTRUCTW>().lpCreateParams)->Attach(window);
    const MessageResult result = Dispatch(window, message);
    return result ? *result : DefWindowProcW(window, id, wParam, lParam);
}

HWND CreateWindowOfClass(const wchar_t* className, HWND parent, const WindowOptions& options,
                         void* creationData) noexcept
{
    const auto [width, height] = SizeOf(options.position);
    return CreateWindowExW(options.extendedStyle, className, options.text, options.style, options.position.left,
                           options.position.top, width, height, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(options.id)), ModuleInstance(), creationData);
}

std::wstring WindowText(HWND window)
{
    std::wstring text(GetWindowTextLengthW(window), L'\0');
    text.resize(GetWindowTextW(window, text.data(), static_cast<int>(text.size()) + 1));
    return text;
}

bool HasWindowClass(HWND window, TextView className) noexcept
{
    wchar_t name[64];
    return GetClassNameW(window, name, std::size(name)) > 0 && _wcsicmp(name, className.c_str()) == 0;
}

bool IsSelfOrChild(HWND parent, HWND window) noexcept
{
    return window && (window == parent || IsChild(parent, window));
}

HWND TopChild(HWND parent, HWND window) noexcept
{
    if (!IsChild(parent, window))
        return nullptr;
    while (GetParent(window) != parent)
        window = GetParent(window);
    return window;
}

DWORD WindowStyle(HWND window) noexcept
{
    return GetWindowLongW(window, GWL_STYLE);
}

void ModifyStyle(HWND window, DWORD remove, DWORD add) noexcept
{
    const DWORD style = WindowStyle(window);
    if (const DWORD wanted = (style & ~remove) | add; wanted != style)
        SetWindowLongW(window, GWL_STYLE, wanted);
}

void AddExtendedStyle(HWND window, DWORD style) noexcept
{
    SetWindowLongW(window, GWL_EXSTYLE, GetWindowLongW(window, GWL_EXSTYLE) | style);
}

SIZE WindowSize(HWND window) noexcept
{
    RECT rect{};
    GetWindowRect(window, &rect);
    return SizeOf(rect);
}

SIZE ClientSize(HWND window) noexcept
{
    RECT rect{};
    GetClientRect(window, &rect);
    return SizeOf(rect);
}

RECT WindowPosition(HWND window) noexcept
{
    RECT rect{};
    GetWindowRect(window, &rect);
    MapWindowPoints(HWND_DESKTOP, GetParent(window), reinterpret_cast<POINT*>(&rect), sizeof(RECT) / sizeof(POINT));
    return rect;
}

void PlaceWindow(HWND window, const RECT& position) noexcept
{
    const auto [width, height] = SizeOf(position);
    SetWindowPos(window, nullptr, position.left, position.top, std::max(width, 0L), std::max(height, 0L),
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

void PlaceWindowIf(bool visible, HWND window, const RECT& position) noexcept
{
    if (visible)
    {
        PlaceWindow(window, position);
        InvalidateRect(window, nullptr, TRUE);
    }
    ShowWindow(window, visible ? SW_SHOWNA : SW_HIDE);
}

void ResizeClientArea(HWND window, SIZE size) noexcept
{
    const SIZE outer = WindowSize(window);
    const SIZE inner = ClientSize(window);
    SetWindowPos(window, nullptr, 0, 0, size.cx + outer.cx - inner.cx, size.cy + outer.cy - inner.cy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void RedrawNow(HWND window) noexcept
{
    // A null window would be the whole desktop.
    if (window)
        RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}
