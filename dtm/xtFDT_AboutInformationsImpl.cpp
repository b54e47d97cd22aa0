/*
 * Looks the file name up among the localized texts, uses a default when that text is missing or
 * empty, and returns the resolved path as a BSTR that the caller must free.
 */
#include "dtm/xtFDT_AboutInformationsImpl.h"

#include "dtm/DeviceIdentity.h"
#include "foundation/LocalizedText.h"
#include "foundation/Paths.h"

STDMETHODIMP CxtFDT_AboutInformationsImpl::GetAboutFile(BSTR* path)
try
{
    RETURN_HR_IF(E_POINTER, !path);
    *path = nullptr;
    std::wstring name = FindLocalizedText(Dtm().GetUnknown(), L"localization/StringList/AboutFile").value_or(L"");
    if (name.empty())
        name = DefaultAboutFileName;
    *path = Bstr(ResolveFilePath(GetDtmFilesPath() + name, true)).detach();
    return S_OK;
}
CATCH_RETURN()
