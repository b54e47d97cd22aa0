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

    // IOleObject
    STDMETHODIMP Close(DWORD saveOption) override;

private:
    // The texts are those of the windows, and kept here while there are none.
    struct Line
    {
        LONG paramId;
        HWND label = nullptr;
        HWND value = nullptr;
        std::wstring labelText{};
        std::wstring valueText{};
        LONG rowState = 0;
    };

    MessageResult ProcessWindowMessage(const WindowMessage& message) override;
    Line* FindLine(LONG paramId) noexcept;
    Line& AddLine(LONG paramId);
    void CreateLineWindows(Line& line);
    void ShowState(const Line& line);
    void KeepLines();
    void LayOutLines();
    void ReportEntry(HWND control);

    std::vector<Line> m_lines;
    ComPtr<IxtFDTParamGroupDisplayEvent> m_owner;
    LONG m_controlId = 0;
    bool m_showing = false;
};
