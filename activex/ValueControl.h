#pragma once

// What each kind of Windows control can show, read and enable. Nothing here knows of the DTM.

#include "platform/Variant.h"

#include <optional>
#include <vector>

enum class ControlKind
{
    Unknown,
    Static,
    Edit,
    RichEdit,
    ComboBox,
    ListBox,
    Button,
    ScrollBar,
    ListView,
    TreeView,
    Animation,
    Header,
    Tab,
    MonthCalendar,
    DateTimePicker,
    IpAddress,
    ComboBoxEx,
    UpDown,
    ProgressBar,
    HotKey,
    TrackBar,
};

// By window class; Unknown for no window.
ControlKind GetControlKind(HWND window) noexcept;

// What the user can change in a control. The entries chosen in a list are kept by their values: a list filled again
// may hold them at other places.
struct ControlContent
{
    std::wstring text;
    std::vector<LONG> chosenValues;
    bool checked = false;
};

// The control that holds a row's value. It does not own the window. A `list` is an enumeration list.
class ValueControl
{
public:
    explicit ValueControl(HWND window) noexcept : m_window(window), m_kind(GetControlKind(window)) {}

    ControlKind Kind() const noexcept { return m_kind; }
    bool HasItems() const noexcept { return m_kind == ControlKind::ComboBox || m_kind == ControlKind::ListBox; }
    bool IsCheckBox() const noexcept;

    // An edit control stays enabled, so that its text can be copied.
    void SetEditable(bool editable) const noexcept;
    void FocusAndSelect() const noexcept;

    // Makes the list of a combo box as wide as its longest entry.
    void FitDroppedList() const;

    // A bit list leaves out an entry of value 0.
    HRESULT Fill(const VARIANT& list, bool isBitList) const;

    void ShowValue(const VARIANT& value, TextView format) const;
    HRESULT ShowEntry(const VARIANT& list, std::optional<LONG> value) const;

    // Without a value, a list box shows no entries at all.
    HRESULT ShowBits(const VARIANT& list, std::optional<ULONG> bits) const;

    HRESULT ReadValue(VARTYPE type, TextView format, Variant& value) const;

    // Nothing when the control shows no entry, or is of a kind that cannot.
    std::optional<LONG> ReadEntry(const VARIANT& list) const;
    std::optional<ULONG> ReadBits(const VARIANT& list) const;

    // Nothing for a kind that the user cannot edit.
    std::optional<ControlContent> SaveContent() const;
    void RestoreContent(const ControlContent& content) const;

private:
    bool ShowsText() const noexcept { return m_kind == ControlKind::Static || m_kind == ControlKind::Edit; }
    bool IsChecked() const noexcept { return Send(BM_GETCHECK) != BST_UNCHECKED; }
    void SetChecked(bool checked) const noexcept { Send(BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED); }
    bool IsMultipleChoice() const noexcept;
    HRESULT SelectBits(const VARIANT& list, ULONG bits) const;
    std::vector<int> Selection() const;
    void Select(const std::vector<int>& items) const noexcept;
    std::vector<int> ItemsOf(const std::vector<LONG>& values) const;
    LONG ItemValue(int item) const noexcept;

    LRESULT Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const noexcept
    {
        return SendMessageW(m_window, message, wParam, lParam);
    }

    HWND m_window;
    ControlKind m_kind;
};
