/*
 * Fetches texts from the module's resources as a Bstr, and turns an empty result into E_FAIL, so
 * that callers need not test for it.
 */
#include "dtm/Resources.h"

#include "foundation/Text.h"
#include "platform/Module.h"

HRESULT LoadResourceString(TextOrId idOrText, Bstr& text)
{
    RETURN_HR_IF(E_INVALIDARG, !idOrText.text && idOrText.id == 0);
    // A text wins over an id when both are given.
    if (idOrText.text)
    {
        text = Bstr(idOrText.text);
        return S_OK;
    }
    const std::wstring loaded = ModuleString(idOrText.id);
    RETURN_HR_IF(E_FAIL, loaded.empty());
    text = Bstr(loaded);
    return S_OK;
}

HRESULT LoadHtmlResource(UINT id, Bstr& text)
{
    const std::string_view bytes = ModuleResource(RT_HTML, id);
    RETURN_HR_IF(E_FAIL, bytes.empty());
    text = Bstr(FromAnsi(bytes));
    return S_OK;
}
