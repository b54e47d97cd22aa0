#pragma once

#include "platform/ComObject.h"
#include "platform/Dialog.h"
#include "platform/OutsidePtr.h"

#include <vector>

// The resources of a property page: its dialog and three strings.
struct PropertyPageResources
{
    UINT dialog;
    UINT title;
    UINT helpFile;
    UINT docString;
};

// What every OLE property page does. Its window exists from Activate to Deactivate.
class CPropertyPage : public IPropertyPage, protected CDialog
{
public:
    using Interfaces = InterfaceList<IPropertyPage>;

    void FinalRelease() noexcept { Destroy(); }

    STDMETHODIMP SetPageSite(IPropertyPageSite* site) override;
    STDMETHODIMP Activate(HWND parent, const RECT* position, BOOL modal) override;
    STDMETHODIMP Deactivate() override;
    STDMETHODIMP GetPageInfo(PROPPAGEINFO* info) override;
    STDMETHODIMP SetObjects(ULONG count, IUnknown** objects) override;
    STDMETHODIMP Show(UINT command) override;
    STDMETHODIMP Move(const RECT* position) override;

    // Leaves it to the site, which has the help file from GetPageInfo.
    STDMETHODIMP Help(LPCOLESTR) override { return E_NOTIMPL; }

protected:
    explicit CPropertyPage(const PropertyPageResources& resources) noexcept : m_resources(resources) {}

    OutsidePtr<IPropertyPageSite> Site() const noexcept { return m_site; }

    MessageResult ProcessWindowMessage(const WindowMessage& message) override;
    IUnknown* WindowOwner() noexcept override { return this; }

private:
    PropertyPageResources m_resources;
    OutsidePtr<IPropertyPageSite> m_site;
    std::vector<OutsidePtr<IUnknown>> m_objects; // the site's
};

// Replaces a text of a PROPPAGEINFO, which may be null.
void SetPageInfoText(LPOLESTR& text, TextView replacement);
