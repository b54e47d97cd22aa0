#include "dtm/ControlMessenger.h"

STDMETHODIMP CControlMessenger::GetFunctionList(BSTR* list)
{
    return Forward(&IxtFdtActiveXContainer::GetFunctionList, list);
}

STDMETHODIMP CControlMessenger::SetFunctionOpen(BSTR key, IUnknown* control)
{
    return Forward(&IxtFdtActiveXContainer::SetFunctionOpen, key, control);
}

STDMETHODIMP CControlMessenger::SetControlsState(long state)
{
    return Forward(&IxtFdtActiveXContainer::SetControlsState, state);
}

STDMETHODIMP CControlMessenger::SendMessageToControls(VARIANT code, BSTR text, VARIANT argument)
{
    return Forward(&IxtFdtActiveXContainer::SendMessageToControls, code, text, argument);
}

STDMETHODIMP CControlMessenger::SendActiveXMessage(VARIANT message, VARIANT data)
{
    return Forward(&IxtFdtActiveXContainer::SendActiveXMessage, message, data);
}

STDMETHODIMP CControlMessenger::RequestCloseControl(BSTR key, VARIANT_BOOL* closed)
{
    return Forward(&IxtFdtActiveXContainer::RequestCloseControl, key, closed);
}

STDMETHODIMP CControlMessenger::RequestOpenFunction(long functionId, VARIANT_BOOL* opened)
{
    return Forward(&IxtFdtActiveXContainer::RequestOpenFunction, functionId, opened);
}

STDMETHODIMP CControlMessenger::EnableFunction(long functionId, long enable)
{
    return Forward(&IxtFdtActiveXContainer::EnableFunction, functionId, enable);
}

STDMETHODIMP CControlMessenger::ShowUserMessage(BSTR text, BSTR caption, VARIANT style, long* answer)
{
    return Forward(&IxtFdtActiveXContainer::ShowUserMessage, text, caption, style, answer);
}
