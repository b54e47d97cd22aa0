#pragma once

#include "activex/xtFDT_BaseActiveXImpl.h"
#include "platform/PropertyPage.h"

// A dialog of parameter rows as a property page. Its site binds it to the DTM with InitPage, and it is then one of the
// DTM's open controls until PrepareToReleasePage.
class CxtFDT_BasePropertyPageImpl : public CPropertyPage,
                                    public CxtFDT_BaseActiveXImpl,
                                    public ToolkitDual<IxtFdtPropertyPageControl>
{
public:
    using Interfaces =
        InterfaceList<CPropertyPage::Interfaces, CxtFDT_BaseActiveXImpl::Interfaces, IxtFdtPropertyPageControl>;

    CxtFDT_BasePropertyPageImpl(REFCLSID clsid, const PropertyPageResources& resources,
                                std::vector<CActXParInfo> parameterMap);

    // IPropertyPage
    STDMETHODIMP Activate(HWND parent, const RECT* position, BOOL modal) override;
    STDMETHODIMP GetPageInfo(PROPPAGEINFO* info) override;
    STDMETHODIMP IsPageDirty() override;
    STDMETHODIMP Apply() override;
    STDMETHODIMP TranslateAccelerator(MSG* message) override;

    // IxtFdtPropertyPageControl
    STDMETHODIMP InitPage(BSTR functionCall, IUnknown* dtm, VARIANT_BOOL* result) override;
    STDMETHODIMP PrepareToReleasePage(VARIANT_BOOL* result) override;

protected:
    HWND DialogWindow() const noexcept override { return Handle(); }
    void SetModified(bool modified) override;
    bool WantsCyclicUpdates() const noexcept override { return !m_hidden; }
    HRESULT OnShowWindow(bool shown) override;
    MessageResult ProcessWindowMessage(const WindowMessage& message) override;

private:
    void TranslatePageInfo(PROPPAGEINFO& info);
    HRESULT RegisterAtDtm(TextView functionCall);

    // The keyboard: xtFDT_BasePropertyPageKeyboard.cpp. Each answers whether it has handled the message.
    MessageResult OnCommand(const WindowMessage& message);
    bool HandleKeyboardMessage(MSG& message);
    bool HandleMnemonic(wchar_t character);
    bool HandleKey(MSG& message, HWND focus, LRESULT dialogCode);
    void EnterByKeyboard(HWND control) noexcept;

    // True when the dialog manager is to get the Return key afterwards.
    bool ApplyFocusedControl(HWND control);

    CLSID m_clsid;
    Bstr m_registrationKey;
    ComPtr<IUnknown> m_dtm;
    bool m_hidden = true;
    bool m_keyboardEntry = false; // a button that gets the focus now becomes the default button
    HWND m_lastFocus = nullptr;
};
