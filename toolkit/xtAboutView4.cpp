/*
 * Fills one text item with the DTM's about page, converted from HTML, and keeps that item as large
 * as the window allows. The file is read anew at each refresh.
 */
#include "toolkit/xtAboutView4.h"

#include "platform/File.h"
#include "toolkit/HtmlText.h"
#include "toolkit/ResourceIds.h"

namespace
{

constexpr int Margin = 10; // pixels

HRESULT ReadAboutPage(const ComPtr<IxtFDT_AboutInformations>& dtm, std::vector<BYTE>& page)
{
    // A DTM without the about interface ends up here as null, and Refresh then shows the same
    // message as for an unreadable file.
    RETURN_HR_IF(E_NOINTERFACE, !dtm);
    Bstr path;
    RETURN_IF_FAILED(dtm->GetAboutFile(path.put()));
    return ReadWholeFile(path, page);
}

} // namespace

CxtAboutView4::CxtAboutView4() : CDtmFunctionControl(CLSID_xtAboutView4, IDD_ABOUT_VIEW) {}

void CxtAboutView4::Refresh()
{
    if (std::vector<BYTE> page; SUCCEEDED(ReadAboutPage(Dtm().As<IxtFDT_AboutInformations>(), page)))
        SetWindowTextW(Item(IDC_ABOUT_TEXT), TextOfHtmlPage(page).c_str());
    else
        ShowText(IDC_ABOUT_TEXT, ToolkitMessage::AboutFileMissing);
}

MessageResult CxtAboutView4::ProcessWindowMessage(const WindowMessage& message)
{
    if (message.id == WM_SIZE)
    {
        // A client area of 300 by 200 gives the edges 10, 10, 290 and 190.
        const auto [width, height] = ClientSize(Handle());
        PlaceWindow(Item(IDC_ABOUT_TEXT), {Margin, Margin, width - Margin, height - Margin});
    }

    // The dialog manager would select all of the text.
    if (message.id == WM_SETFOCUS || (message.id == WM_COMMAND && message.CommandCode() == EN_SETFOCUS))
        SendMessageW(Item(IDC_ABOUT_TEXT), EM_SETSEL, 0, 0);
    return CDtmFunctionControl::ProcessWindowMessage(message);
}
