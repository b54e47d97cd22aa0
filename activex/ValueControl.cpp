#include "activex/ValueControl.h"

#include "activex/ValueText.h"
#include "foundation/Enumerations.h"
#include "foundation/FdtVariant.h"
#include "platform/Handles.h"
#include "platform/Window.h"

#include <algorithm>

namespace
{

constexpr std::pair<const wchar_t*, ControlKind> ControlClasses[] = {
    {L"Static", ControlKind::Static},
    {L"Edit", ControlKind::Edit},
    {L"RichEdit", ControlKind::RichEdit},
    {L"ComboBox", ControlKind::ComboBox},
    {L"ListBox", ControlKind::ListBox},
    {L"Button", ControlKind::Button},
    {L"ScrollBar", ControlKind::ScrollBar},
    {L"SysListView32", ControlKind::ListView},
    {L"SysTreeView32", ControlKind::TreeView},
    {L"SysAnimate32", ControlKind::Animation},
    {L"SysHeader32", ControlKind::Header},
    {L"SysTabControl32", ControlKind::Tab},
    {L"SysMonthCal32", ControlKind::MonthCalendar},
    {L"SysDateTimePick32", ControlKind::DateTimePicker},
    {L"SysIPAddress32", ControlKind::IpAddress},
    {L"ComboBoxEx32", ControlKind::ComboBoxEx},
    {L"msctls_updown32", ControlKind::UpDown},
    {L"msctls_progress32", ControlKind::ProgressBar},
    {L"msctls_hotkey32", ControlKind::HotKey},
    {L"msctls_trackbar32", ControlKind::TrackBar},
};

// Combo boxes and list boxes do the same things with different messages.
struct ItemMessages
{
    UINT reset, add, getCount, setData, getData, getSelection, setSelection;
};

constexpr ItemMessages ComboBoxMessages{CB_RESETCONTENT, CB_ADDSTRING, CB_GETCOUNT, CB_SETITEMDATA,
                                        CB_GETITEMDATA,  CB_GETCURSEL, CB_SETCURSEL};
constexpr ItemMessages ListBoxMessages{LB_RESETCONTENT, LB_ADDSTRING, LB_GETCOUNT, LB_SETITEMDATA,
                                       LB_GETITEMDATA,  LB_GETCURSEL, LB_SETCURSEL};

const ItemMessages& MessagesOf(ControlKind kind) noexcept
{
    return kind == ControlKind::ComboBox ? ComboBoxMessages : ListBoxMessages;
}

constexpr int NoItem = -1;
constexpr int AllItems = -1;
constexpr std::wstring_view BitSeparator = L" | ";

bool HasAllBits(ULONG bits, ULONG wanted) noexcept
{
    return wanted != 0 && (bits & wanted) == wanted;
}

} // namespace

ControlKind GetControlKind(HWND window) noexcept
{
    wchar_t name[100];
    if (!window || GetClassNameW(window, name, std::size(name)) == 0)
        return ControlKind::Unknown;
    for (const auto& [className, kind] : ControlClasses)
    {
        if (_wcsicmp(name, className) == 0)
            return kind;
    }
    return ControlKind::Unknown;
}

bool ValueControl::IsCheckBox() const noexcept
{
    return m_kind == ControlKind::Button && (WindowStyle(m_window) & BS_CHECKBOX) != 0;
}

void ValueControl::SetEditable(bool editable) const noexcept
{
    const bool isEdit = m_kind == ControlKind::Edit || m_kind == ControlKind::RichEdit;
    const bool enable = editable || isEdit;
    if (enable != static_cast<bool>(IsWindowEnabled(m_window)))
        EnableWindow(m_window, enable);
    if (isEdit && editable == ((WindowStyle(m_window) & ES_READONLY) != 0))
        Send(EM_SETREADONLY, !editable);

    if (const HWND field = m_kind == ControlKind::ComboBox ? GetWindow(m_window, GW_CHILD) : nullptr)
    {
        EnableWindow(field, TRUE);
        SendMessageW(field, EM_SETREADONLY, !editable, 0);
    }
}

void ValueControl::FocusAndSelect() const noexcept
{
    SetFocus(m_window);
    Send(EM_SETSEL, 0, -1);
}

void ValueControl::FitDroppedList() const
{
    if (m_kind != ControlKind::ComboBox)
        return;
    const Unique<HDC, DeleteDC> dc(ThrowIfNull(CreateCompatibleDC(nullptr)));
    SelectObject(dc.get(), reinterpret_cast<HFONT>(Send(WM_GETFONT)));
    LONG widest = 0;
    for (int item = 0, count = Send(CB_GETCOUNT); item < count; ++item)
    {
        std::wstring label(Send(CB_GETLBTEXTLEN, item), L'\0');
        Send(CB_GETLBTEXT, item, reinterpret_cast<LPARAM>(label.data()));
        SIZE extent{};
        GetTextExtentPoint32W(dc.get(), label.c_str(), static_cast<int>(label.size()), &extent);
        widest = std::max(widest, extent.cx);
    }
    Send(CB_SETDROPPEDWIDTH, widest + GetSystemMetrics(SM_CXVSCROLL) + 2 * GetSystemMetrics(SM_CXEDGE));
}

HRESULT ValueControl::Fill(const VARIANT& list, bool isBitList) const
{
    UINT count = 0;
    RETURN_HR_IF(S_OK, !HasItems() || FAILED(GetEnumerationEntryCount(list, count)));
    const ItemMessages& messages = MessagesOf(m_kind);
    Send(messages.reset);
    for (UINT index = 0; index < count; ++index)
    {
        EnumerationEntry entry;
        RETURN_IF_FAILED(GetEnumerationEntry(list, index, entry));
        if (isBitList && entry.value == 0)
            continue;
        if (const LRESULT item = Send(messages.add, 0, reinterpret_cast<LPARAM>(entry.label.c_str())); item >= 0)
            Send(messages.setData, item, entry.value);
    }
    return S_OK;
}

void ValueControl::ShowValue(const VARIANT& value, TextView format) const
{
    if (IsCheckBox())
    {
        Variant checked;
        SetChecked(SUCCEEDED(ChangeVariantType(checked, value, VT_BOOL)) && checked.boolVal);
    }
    else if (const auto text = FormatValue(value, format))
        SetWindowTextW(m_window, text->c_str());
}

HRESULT ValueControl::ShowEntry(const VARIANT& list, std::optional<LONG> value) const
{
    const auto entry = value ? FindEnumerationEntryByValue(list, *value) : std::nullopt;
    if (ShowsText())
    {
        UINT count = 0;
        RETURN_IF_FAILED(GetEnumerationEntryCount(list, count));
        SetWindowTextW(m_window, entry ? entry->label.c_str() : value ? L"<Out of Range>" : L"");
    }
    else if (HasItems())
        Send(MessagesOf(m_kind).setSelection, entry ? static_cast<int>(entry->index) : NoItem);
    else if (m_kind == ControlKind::Button)
        SetChecked(value.value_or(0) != 0);
    return S_OK;
}

HRESULT ValueControl::ShowBits(const VARIANT& list, std::optional<ULONG> bits) const
{
    if (ShowsText())
    {
        std::vector<EnumerationEntry> entries;
        RETURN_IF_FAILED(GetEnumerationEntries(list, entries));
        std::wstring text;
        for (const EnumerationEntry& entry : entries)
        {
            if (HasAllBits(bits.value_or(0), entry.value))
                text.append(text.empty() ? L"" : BitSeparator).append(entry.label);
        }
        SetWindowTextW(m_window, text.c_str());
    }
    else if (m_kind == ControlKind::ListBox && bits)
        return SelectBits(list, *bits);
    else if (m_kind == ControlKind::ListBox)
        Send(LB_RESETCONTENT);
    else if (m_kind == ControlKind::Button)
        SetChecked(bits.value_or(0) & 1);
    return S_OK;
}

HRESULT ValueControl::SelectBits(const VARIANT& list, ULONG bits) const
{
    if (Send(LB_GETCOUNT) == 0)
        RETURN_IF_FAILED(Fill(list, true));
    std::vector<int> items;
    for (int item = 0, count = Send(LB_GETCOUNT); item < count; ++item)
    {
        if (HasAllBits(bits, ItemValue(item)))
            items.push_back(item);
    }
    Select(items);
    return S_OK;
}

HRESULT ValueControl::ReadValue(VARTYPE type, TextView format, Variant& value) const
{
    if (!IsCheckBox())
        return ParseValue(WindowText(m_window), type, format, value);
    value = Variant(IsChecked());
    ChangeVariantType(value, value, type); // where it fails, the DTM gets the boolean to judge
    return S_OK;
}

std::optional<LONG> ValueControl::ReadEntry(const VARIANT& list) const
{
    if (ShowsText())
    {
        if (const auto entry = FindEnumerationEntryByLabel(list, WindowText(m_window)))
            return entry->value;
    }
    else if (HasItems())
    {
        if (const int item = Send(MessagesOf(m_kind).getSelection); item != NoItem)
            return ItemValue(item);
    }
    else if (m_kind == ControlKind::Button)
        return IsChecked();
    return std::nullopt;
}

std::optional<ULONG> ValueControl::ReadBits(const VARIANT& list) const
{
    ULONG bits = 0;
    std::vector<EnumerationEntry> entries;
    if (ShowsText() && SUCCEEDED(GetEnumerationEntries(list, entries)))
    {
        const std::wstring text = WindowText(m_window);
        for (const EnumerationEntry& entry : entries)
            bits |= text.find(entry.label) != std::wstring::npos ? entry.value : 0;
    }
    else if (m_kind == ControlKind::ListBox && Send(LB_GETCOUNT) > 0)
    {
        for (const int item : Selection())
            bits |= ItemValue(item);
    }
    else if (m_kind == ControlKind::Button)
        bits = IsChecked();
    else
        return std::nullopt;
    return bits;
}

std::optional<ControlContent> ValueControl::SaveContent() const
{
    ControlContent content;
    if (m_kind == ControlKind::Edit)
        content.text = WindowText(m_window);
    else if (HasItems())
        std::ranges::transform(Selection(), std::back_inserter(content.chosenValues),
                               [this](int item) { return ItemValue(item); });
    else if (m_kind == ControlKind::Button)
        content.checked = IsChecked();
    else
        return std::nullopt;
    return content;
}

void ValueControl::RestoreContent(const ControlContent& content) const
{
    if (m_kind == ControlKind::Edit)
        SetWindowTextW(m_window, content.text.c_str());
    else if (HasItems())
        Select(ItemsOf(content.chosenValues));
    else if (m_kind == ControlKind::Button)
        SetChecked(content.checked);
}

std::vector<int> ValueControl::ItemsOf(const std::vector<LONG>& values) const
{
    std::vector<int> items;
    for (int item = 0, count = Send(MessagesOf(m_kind).getCount); item < count; ++item)
    {
        if (std::ranges::find(values, ItemValue(item)) != values.end())
            items.push_back(item);
    }
    return items;
}

bool ValueControl::IsMultipleChoice() const noexcept
{
    return m_kind == ControlKind::ListBox && (WindowStyle(m_window) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0;
}

std::vector<int> ValueControl::Selection() const
{
    if (!IsMultipleChoice())
    {
        const int item = Send(MessagesOf(m_kind).getSelection);
        return item == NoItem ? std::vector<int>() : std::vector{item};
    }
    std::vector<int> items(Send(LB_GETSELCOUNT));
    Send(LB_GETSELITEMS, items.size(), reinterpret_cast<LPARAM>(items.data()));
    return items;
}

void ValueControl::Select(const std::vector<int>& items) const noexcept
{
    if (!IsMultipleChoice())
    {
        Send(MessagesOf(m_kind).setSelection, items.empty() ? NoItem : items.front());
        return;
    }
    Send(LB_SETSEL, FALSE, AllItems);
    for (const int item : items)
        Send(LB_SETSEL, TRUE, item);
}

LONG ValueControl::ItemValue(int item) const noexcept
{
    return static_cast<LONG>(Send(MessagesOf(m_kind).getData, item));
}
