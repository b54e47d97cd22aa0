#pragma once

#include "interfaces/FrameStatus.h"
#include "interfaces/ToolkitDisplay.h"
#include "interfaces/ToolkitMessages.h"
#include "platform/Dispatch.h"
#include "platform/OleControl.h"

#include <map>

// The status strip of the page frame: the connection, the source of the values shown and the state of the data set.
// It accepts the other items, and the styles, without showing them.
class CxtFrameControl : public Dual<IxtFdtFrameControl, LIBID_XTFDTDISPLAY4Lib>, public COleControl
{
public:
    using Interfaces = InterfaceList<IxtFdtFrameControl, IDispatch, COleControl::Interfaces>;

    CxtFrameControl();

    STDMETHODIMP SetState(LONG code, LONG value) override;
    STDMETHODIMP SetTranslation(IUnknown* translation, VARIANT_BOOL* ok) override;
    STDMETHODIMP SetStyleFlag1(LONG) override { return S_OK; }
    STDMETHODIMP SetStyleFlag2(LONG) override { return S_OK; }
    STDMETHODIMP SetStyleFlag3(LONG) override { return S_OK; }

    STDMETHODIMP Reserved7() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved8() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved10() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved11() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved12() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved13() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved14() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved16() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved18() override { return E_NOTIMPL; }

private:
    MessageResult ProcessWindowMessage(const WindowMessage& message) override;
    void LayOutFields();
    void ShowFields();
    std::wstring TextOf(StatusItem item) const;

    std::map<StatusItem, LONG> m_states;
    ComPtr<IUnknown> m_translation;
};
