// Questions for the user. The DTM shows no message box: the frame application does, from an FDTUserMessage document.

#include "dtm/xtFDT_FunctionContainerImpl.h"

#include "foundation/FdtVariant.h"
#include "foundation/Text.h"

#include <algorithm>

namespace
{

struct Button
{
    LONG id;
    const wchar_t* name;
};

constexpr Button Ok{IDOK, L"buttonOk"};
constexpr Button Cancel{IDCANCEL, L"buttonCancel"};
constexpr Button Abort{IDABORT, L"buttonAbort"};
constexpr Button Retry{IDRETRY, L"buttonRetry"};
constexpr Button Ignore{IDIGNORE, L"buttonIgnore"};
constexpr Button Yes{IDYES, L"buttonYes"};
constexpr Button No{IDNO, L"buttonNo"};
constexpr Button Buttons[] = {Ok, Cancel, Abort, Retry, Ignore, Yes, No};

constexpr LONG UnknownAnswer = 0;

// Where a set has fewer than three buttons, its first stands in.
struct ButtonSet
{
    ULONG style;
    const wchar_t* name;
    Button first, second, third;
};

constexpr ButtonSet ButtonSets[] = {
    {MB_OK, L"buttonsOk", Ok, Ok, Ok},
    {MB_OKCANCEL, L"buttonsOkCancel", Ok, Cancel, Ok},
    {MB_ABORTRETRYIGNORE, L"buttonsAbortRetryIgnore", Abort, Retry, Ignore},
    {MB_YESNOCANCEL, L"buttonsYesNoCancel", Yes, No, Cancel},
    {MB_YESNO, L"buttonsYesNo", Yes, No, Yes},
    {MB_RETRYCANCEL, L"buttonsRetryCancel", Retry, Cancel, Retry},
};

const ButtonSet& ButtonSetOf(ULONG style)
{
    const ButtonSet* set = std::ranges::find(ButtonSets, style & MB_TYPEMASK, &ButtonSet::style);
    return set != std::end(ButtonSets) ? *set : ButtonSets[0];
}

Button DefaultButtonOf(ULONG style)
{
    switch (style & MB_DEFMASK)
    {
    case MB_DEFBUTTON2:
        return ButtonSetOf(style).second;
    case MB_DEFBUTTON3:
        return ButtonSetOf(style).third;
    default:
        return ButtonSetOf(style).first;
    }
}

TextView MessageTypeOf(ULONG style)
{
    switch (style & MB_ICONMASK)
    {
    case MB_ICONSTOP:
        return L"messageStop";
    case MB_ICONQUESTION:
        return L"messageQuestion";
    case MB_ICONEXCLAMATION:
        return L"messageExclamation";
    default:
        return L"messageInformation";
    }
}

LONG GetDefaultMessageBoxResult(ULONG style)
{
    return DefaultButtonOf(style).id;
}

Bstr BuildUserMessageDocument(TextView text, TextView caption, ULONG style)
{
    return FormatBSTR(L"<?xml version=\"1.0\"?> <FDT \txmlns=\"x-schema:FDTUserMessageSchema.xml\" "
                      L"\txmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\"> \t<FDTUserMessage \t\tmessageType=\"%s\" "
                      L"\t\tmessageButtons=\"%s\" \t\tmessageDefault=\"%s\" \t\ttitle=\"%s\"> "
                      L"\t\t\t<TextLine fdt:string=\"%s\"/> \t</FDTUserMessage> </FDT>",
                      MessageTypeOf(style), ButtonSetOf(style).name, DefaultButtonOf(style).name,
                      EscapeXMLAttribute(caption), EscapeXMLAttribute(text));
}

LONG ParseUserMessageResult(std::wstring_view name)
{
    const Button* button = std::ranges::find(Buttons, name, &Button::name);
    return button != std::end(Buttons) ? button->id : UnknownAnswer;
}

HRESULT AskFrame(DtmCore& dtm, const Bstr& question, Bstr& buttonName)
{
    const auto dialog = dtm.Container().As<IFdtDialog>();
    RETURN_HR_IF(E_NOINTERFACE, !dialog);
    Bstr reply;
    RETURN_IF_FAILED(dialog->UserDialog(dtm.SystemTag().get(), question.get(), reply.put()));
    XmlDocument document;
    RETURN_IF_FAILED(dtm.Xml().LoadXMLDocument(reply, document));
    return ReadXPathBSTR(document.get(), L".//@resultMessage", buttonName);
}

} // namespace

STDMETHODIMP CxtFDT_FunctionContainerImpl::ShowUserMessage(BSTR text, BSTR caption, VARIANT style, LONG* answer)
try
{
    RETURN_HR_IF(E_POINTER, !answer);
    ULONG flags = 0;
    RETURN_IF_FAILED(VariantToULONG(style, flags));
    *answer = GetDefaultMessageBoxResult(flags);

    Bstr buttonName;
    RETURN_HR_IF(S_FALSE, FAILED(AskFrame(Dtm(), BuildUserMessageDocument(text, caption, flags), buttonName)));
    *answer = ParseUserMessageResult(buttonName);
    return S_OK;
}
CATCH_RETURN()
