#include "platform/PropertyPage.h"

#include "platform/Handles.h"

#include <algorithm>

namespace
{

TaskMemory<wchar_t> CopyToTaskMemory(TextView text)
{
    const std::size_t length = text.size() + 1;
    TaskMemory<wchar_t> copy(static_cast<wchar_t*>(ThrowIfNull(CoTaskMemAlloc(length * sizeof(wchar_t)))));
    std::copy_n(text.c_str(), length, copy.get());
    return copy;
}

} // namespace

void SetPageInfoText(LPOLESTR& text, TextView replacement)
{
    CoTaskMemFree(std::exchange(text, CopyToTaskMemory(replacement).detach()));
}

STDMETHODIMP CPropertyPage::SetPageSite(IPropertyPageSite* site)
{
    RETURN_HR_IF(E_UNEXPECTED, site && m_site);
    m_site = OutsidePtr<IPropertyPageSite>(site);
    return S_OK;
}

STDMETHODIMP CPropertyPage::Activate(HWND parent, const RECT* position, BOOL)
{
    RETURN_HR_IF(E_POINTER, !position);
    if (!Handle())
        RETURN_IF_FAILED(Create(parent, m_resources.dialog));
    return Move(position);
}

STDMETHODIMP CPropertyPage::Deactivate()
{
    Destroy();
    return S_OK;
}

STDMETHODIMP CPropertyPage::GetPageInfo(PROPPAGEINFO* info)
try
{
    RETURN_HR_IF(E_POINTER, !info);
    const auto size = DialogSize(m_resources.dialog);
    RETURN_HR_IF(E_UNEXPECTED, !size);
    auto title = CopyToTaskMemory(ModuleString(m_resources.title));
    auto docString = CopyToTaskMemory(ModuleString(m_resources.docString));
    auto helpFile = CopyToTaskMemory(ModuleString(m_resources.helpFile));
    *info = {sizeof(PROPPAGEINFO), title.detach(), *size, docString.detach(), helpFile.detach(), 0};
    return S_OK;
}
CATCH_RETURN()

STDMETHODIMP CPropertyPage::SetObjects(ULONG count, IUnknown** objects)
try
{
    RETURN_HR_IF(E_POINTER, count > 0 && !objects);
    m_objects = std::vector<OutsidePtr<IUnknown>>(objects, objects + count);
    return S_OK;
}
CATCH_RETURN()

STDMETHODIMP CPropertyPage::Show(UINT command)
{
    RETURN_HR_IF(E_UNEXPECTED, !Handle());
    ShowWindow(Handle(), command);
    return S_OK;
}

STDMETHODIMP CPropertyPage::Move(const RECT* position)
{
    RETURN_HR_IF(E_UNEXPECTED, !Handle());
    RETURN_HR_IF(E_POINTER, !position);
    PlaceWindow(Handle(), *position);
    return S_OK;
}

// The site's dialog manager reaches the page's controls only as long as the page is a control parent.
MessageResult CPropertyPage::ProcessWindowMessage(const WindowMessage& message)
{
    if (message.id != WM_STYLECHANGING)
        return NotHandled;
    if (static_cast<int>(message.wParam) != GWL_EXSTYLE)
        return 1;
    message.Data<STYLESTRUCT>().styleNew |= WS_EX_CONTROLPARENT;
    return 0;
}
