#pragma once

#include "interfaces/ToolkitDisplay.h"
#include "platform/Dispatch.h"
#include "platform/OleControl.h"
#include "platform/Variant.h"

// The header strip of the page frame: a line with a text and a value for each parameter that its owner gives it.
class CxtParamGroupDisplay : public Dual<IxtFDTParamGroupDisplay, LIBID_XTFDTDISPLAY4Lib>,
                             public ToolkitDual<IxtFdtTranslationEvent>,
                             public COleControl
{
public:
    using Interfaces = InterfaceList<IxtFDTParamGroupDisplay, Via<IDispatch, IxtFDTParamGroupDisplay>,
                                     IxtFdtTranslationEvent, COleControl::Interfaces>;

    CxtParamGroupDisplay();

    STDMETHODIMP Init(IUnknown* handler, VARIANT_BOOL* ok) override;
    STDMETHODIMP SetContainer(LONG controlId, IUnknown* owner, VARIANT_BOOL* ok) override;
    STDMETHODIMP SetParameter(LONG paramId, BSTR text, BSTR displayFormat, VARIANT_BOOL* ok) override;
    STDMETHODIMP ShowValue(LONG paramId, VARIANT value) override;
    STDMETHODIMP SetState(LONG paramId, LONG rowState) override;
    STDMETHODIMP GetValue(LONG paramId, VARIANT* value) override;
    STDMETHODIMP FocusParameter(LONG mode, VARIANT paramId, VARIANT_BOOL* ok) override;
    STDMETHODIMP PrepareToRelease(VARIANT_BOOL* ok) override;

    STDMETHODIMP Reserved9() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved10() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved16() override { return E_NOTIMPL; }

    // Its owner loads no row into a control without this interface. It has no texts of its own.
    STDMETHODIMP OnLanguageChanged(ULONG) override { return S_OK; }

private:
    struct Line
    {
        LONG paramId;
        HWND label;
        HWND value;
    };

    MessageResult ProcessWindowMessage(const WindowMessage& message) override;
    std::optional<Line> FindLine(LONG paramId) const noexcept;
    Line AddLine(LONG paramId);
    void LayOutLines();
    void ReportEntry(HWND control);

    std::vector<Line> m_lines;
    ComPtr<IxtFDTParamGroupDisplayEvent> m_owner;
    LONG m_controlId = 0;
    bool m_showing = false;
};
