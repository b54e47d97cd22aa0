#pragma once

#include "platform/Bstr.h"
#include "platform/ComPtr.h"

#include <optional>

struct WindowMessage
{
    UINT id;
    WPARAM wParam;
    LPARAM lParam;

    // Of WM_COMMAND.
    int CommandId() const noexcept { return LOWORD(wParam); }
    UINT CommandCode() const noexcept { return HIWORD(wParam); }

    // Of WM_COMMAND, the WM_CTLCOLOR messages and the scroll messages.
    HWND Control() const noexcept { return reinterpret_cast<HWND>(lParam); }

    // What lParam points to.
    template <class T>
    T& Data() const noexcept
    {
        return *reinterpret_cast<T*>(lParam);
    }
};

// The answer to a message, or NotHandled to leave it to the next handler and at last to Windows.
using MessageResult = std::optional<LRESULT>;
inline constexpr std::nullopt_t NotHandled = std::nullopt;

// A window class of this module. As a static variable it is unregistered when the module unloads.
class WindowClass
{
public:
    WindowClass(const wchar_t* name, WNDPROC procedure) noexcept;
    WindowClass(const WindowClass&) = delete;
    ~WindowClass();

    const wchar_t* Name() const noexcept { return m_name; }

private:
    const wchar_t* m_name;
};

struct WindowOptions
{
    DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
    DWORD extendedStyle = 0;
    int id = 0;
    RECT position{};
    const wchar_t* text = L"";
};

// An object that owns a window and handles its messages. A handler that throws counts as NotHandled.
//
// A COM object names itself in WindowOwner, so that it outlives the message in which its last reference goes, and
// calls Destroy in its FinalRelease, so that no message reaches it half destroyed.
class CWindow
{
public:
    CWindow() noexcept = default;
    CWindow(const CWindow&) = delete;
    CWindow& operator=(const CWindow&) = delete;
    virtual ~CWindow();

    // Null before the window is created and from WM_NCDESTROY on.
    HWND Handle() const noexcept { return m_window; }

    HRESULT Create(HWND parent, const WindowOptions& options = {}) noexcept;
    void Destroy() noexcept;

protected:
    virtual MessageResult ProcessWindowMessage(const WindowMessage&) { return NotHandled; }
    virtual IUnknown* WindowOwner() noexcept { return nullptr; }

    // For window procedures.
    void Attach(HWND window) noexcept;
    static MessageResult Dispatch(HWND window, const WindowMessage& message) noexcept;

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT id, WPARAM wParam, LPARAM lParam) noexcept;
    void Detach() noexcept;

    HWND m_window = nullptr;
};

// A window of a class that handles its messages itself, such as "STATIC". Null when it cannot be created.
HWND CreateWindowOfClass(const wchar_t* className, HWND parent, const WindowOptions& options = {},
                         void* creationData = nullptr) noexcept;

std::wstring WindowText(HWND window);
bool HasWindowClass(HWND window, TextView className) noexcept;
bool IsSelfOrChild(HWND parent, HWND window) noexcept;

// The child of `parent` that is `window` or contains it; null when there is none.
HWND TopChild(HWND parent, HWND window) noexcept;

DWORD WindowStyle(HWND window) noexcept;
void ModifyStyle(HWND window, DWORD remove, DWORD add) noexcept;
void AddExtendedStyle(HWND window, DWORD style) noexcept;

SIZE WindowSize(HWND window) noexcept;
SIZE ClientSize(HWND window) noexcept;

// In the client coordinates of its parent.
RECT WindowPosition(HWND window) noexcept;
void PlaceWindow(HWND window, const RECT& position) noexcept;

// Shows the window at that position, or hides it.
void PlaceWindowIf(bool visible, HWND window, const RECT& position) noexcept;
void ResizeClientArea(HWND window, SIZE size) noexcept;
void RedrawNow(HWND window) noexcept;

constexpr RECT RectAt(LONG x, LONG y, LONG width, LONG height) noexcept
{
    return {x, y, x + width, y + height};
}

constexpr SIZE SizeOf(const RECT& rect) noexcept
{
    return {rect.right - rect.left, rect.bottom - rect.top};
}

inline bool IsKeyDown(int virtualKey) noexcept
{
    return GetKeyState(virtualKey) < 0;
}

constexpr bool IsKeyboardMessage(UINT id) noexcept
{
    return id >= WM_KEYFIRST && id <= WM_KEYLAST;
}

constexpr bool IsInputMessage(UINT id) noexcept
{
    return IsKeyboardMessage(id) || (id >= WM_MOUSEFIRST && id <= WM_MOUSEWHEEL);
}
