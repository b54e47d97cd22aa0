/*
 * Makes modeless dialogs from the module's templates, works out a template's size in pixels and
 * offers input to a dialog. Create passes the object to DialogProc as the creation parameter;
 * DialogProc attaches it at WM_INITDIALOG and turns the handlers' results into what the dialog
 * manager expects. DialogSize needs no window: it reads the template's bytes and measures its
 * font.
 */
#include "platform/Dialog.h"

#include "platform/ControlHost.h"
#include "platform/Handles.h"
#include "platform/Module.h"

namespace
{

// The messages that a dialog procedure answers itself instead of through DWLP_MSGRESULT.
bool IsAnsweredDirectly(UINT id) noexcept
{
    return id == WM_INITDIALOG || id == WM_CHARTOITEM || id == WM_COMPAREITEM || id == WM_VKEYTOITEM ||
           id == WM_QUERYDRAGICON || (id >= WM_CTLCOLORMSGBOX && id <= WM_CTLCOLORSTATIC);
}

// The layout of a DIALOGEX resource, which no header declares: the header, then menu, class and title, then the font.
#pragma pack(push, 2)
struct TemplateHeader
{
    // Packed to 2 bytes, this takes 26 bytes, as in the resource. Default packing would round it
    // up to 28, and the menu name read right behind it would start one character late.
    WORD version, signature;
    DWORD helpId, extendedStyle, style;
    WORD itemCount;
    short x, y, width, height;
};

struct TemplateFont
{
    WORD points, weight;
    BYTE italic, characterSet;
};
#pragma pack(pop)

constexpr WORD ExtendedSignature = 0xFFFF;
constexpr wchar_t OrdinalMark = 0xFFFF;
constexpr int PointsPerInch = 72;
constexpr SIZE DialogUnitsPerCharacter{4, 8};

const wchar_t* SkipName(const wchar_t* name) noexcept
{
    // An ordinal is the mark and one more WORD. A string ends with its null, so an empty name
    // still takes one character.
    return name + (*name == OrdinalMark ? 2 : wcslen(name) + 1);
}

// The size of an average character, measured as the dialog manager does.
SIZE BaseUnits(const TemplateHeader& header)
{
    // Only a template with DS_SETFONT has a font part; in any other, the bytes behind the title
    // belong to the items.
    if (!(header.style & DS_SETFONT))
        return {LOWORD(GetDialogBaseUnits()), HIWORD(GetDialogBaseUnits())};

    const auto* names = reinterpret_cast<const wchar_t*>(&header + 1);
    const auto* wanted = reinterpret_cast<const TemplateFont*>(SkipName(SkipName(SkipName(names))));
    const Unique<HDC, DeleteDC> dc(ThrowIfNull(CreateCompatibleDC(nullptr)));
    // A negative height asks for the character height without internal leading: 9 points at 96 dpi
    // give -12.
    const UniqueFont font(CreateFontW(-MulDiv(wanted->points, GetDeviceCaps(dc.get(), LOGPIXELSY), PointsPerInch), 0, 0,
                                      0, wanted->weight, wanted->italic, FALSE, FALSE, wanted->characterSet,
                                      OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH,
                                      reinterpret_cast<const wchar_t*>(wanted + 1)));

    constexpr std::wstring_view letters = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    SIZE extent{};
    const HGDIOBJ previous = SelectObject(dc.get(), font.get());
    GetTextExtentPoint32W(dc.get(), letters.data(), letters.size(), &extent);
    SelectObject(dc.get(), previous);
    // MulDiv rounds to the nearest: 390 pixels over the 52 letters give 8, where integer division
    // gives 7.
    return {MulDiv(extent.cx, 1, letters.size()), extent.cy};
}

} // namespace

HRESULT CDialog::Create(HWND parent, UINT dialogId) noexcept
{
    RETURN_HR_IF(E_UNEXPECTED, Handle());
    RegisterControlHostClass();
    const HWND window = CreateDialogParamW(ModuleInstance(), MAKEINTRESOURCEW(dialogId), parent, DialogProc,
                                           reinterpret_cast<LPARAM>(this));
    return window ? S_OK : LastErrorResult();
}

INT_PTR CALLBACK CDialog::DialogProc(HWND window, UINT id, WPARAM wParam, LPARAM lParam) noexcept
{
    const WindowMessage message{id, wParam, lParam};
    if (id == WM_INITDIALOG)
        message.Data<CDialog>().Attach(window);
    const MessageResult result = Dispatch(window, message);
    if (!result || IsAnsweredDirectly(id))
        return result.value_or(FALSE);
    // Set last, since a message that the dialog gets during the handler would overwrite it.
    SetWindowLongPtrW(window, DWLP_MSGRESULT, *result);
    return TRUE;
}

std::optional<SIZE> DialogSize(UINT dialogId)
{
    const std::string_view resource = ModuleResource(RT_DIALOG, dialogId);
    const auto* header = reinterpret_cast<const TemplateHeader*>(resource.data());
    if (resource.size() < sizeof(TemplateHeader) || header->signature != ExtendedSignature)
        return std::nullopt;
    const SIZE units = BaseUnits(*header);
    // With base units of 7 by 15, a template of 200 by 100 becomes 350 by 188.
    return SIZE{MulDiv(header->width, units.cx, DialogUnitsPerCharacter.cx),
                MulDiv(header->height, units.cy, DialogUnitsPerCharacter.cy)};
}

bool TranslateDialogMessage(HWND dialog, MSG& message) noexcept
{
    if (!dialog || !IsInputMessage(message.message))
        return false;
    // The control comes first, because IsDialogMessageW takes keys such as Tab for itself.
    return ForwardMessage(TopChild(dialog, GetFocus()), message) || IsDialogMessageW(dialog, &message);
}
