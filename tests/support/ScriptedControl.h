/*
 * Takes the two calls that carry news, SetDtmState and OnActiveXMessage, through Receive, which
 * notes each as text in one list and then lets a replaceable reaction choose the HRESULT, so the
 * list also shows their order.
 */
#pragma once

// A control without a window. It records what the DTM tells it, and reacts as the test wishes.

#include "platform/ComObject.h"
#include "platform/Dispatch.h"
#include "tests/support/Documents.h"

namespace scripted
{

class Control : public ToolkitDual<IxtFdtActiveX4>, public ToolkitDual<IxtFdtActiveXInfo>
{
public:
    using Interfaces = InterfaceList<IxtFdtActiveX4, IxtFdtActiveXInfo>;

    explicit Control(TextView functionCall) : m_functionCall(functionCall) {}

    STDMETHODIMP SetDtmState(LONG state) override { return Receive(L"state " + std::to_wstring(state)); }
    STDMETHODIMP OnActiveXMessage(VARIANT message, VARIANT data) override
    {
        return Receive(std::to_wstring(message.ulVal) + L" " + Describe(data));
    }
    // Whatever is asked, the answer is the function call. detach hands the string over to the
    // caller, who has to free it.
    STDMETHODIMP GetInformation(VARIANT, VARIANT* answer) override
    {
        *answer = Variant(m_functionCall).detach();
        return S_OK;
    }
    STDMETHODIMP OutputMessage(BSTR) override { return E_NOTIMPL; }
    STDMETHODIMP OnDtmMessage(VARIANT, BSTR, VARIANT) override { return E_NOTIMPL; }
    STDMETHODIMP Init(IUnknown*, VARIANT_BOOL*) override { return E_NOTIMPL; }
    STDMETHODIMP PrepareToRelease(VARIANT_BOOL*) override { return E_NOTIMPL; }
    STDMETHODIMP SetInformation(VARIANT, VARIANT) override { return E_NOTIMPL; }
    STDMETHODIMP AttachContainer(IUnknown*) override { return E_NOTIMPL; }

    Texts received;
    // Must not be set empty: calling an empty std::function throws.
    std::function<HRESULT()> reaction = [] { return S_OK; };

private:
    // The entry is in the list before the reaction runs, so a reaction can already check it.
    HRESULT Receive(std::wstring what)
    {
        received.push_back(std::move(what));
        return reaction();
    }

    Bstr m_functionCall;
};

} // namespace scripted
