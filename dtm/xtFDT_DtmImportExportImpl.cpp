#include "dtm/xtFDT_DtmImportExportImpl.h"

#include "communication/OnlineRequests.h"
#include "foundation/Streams.h"
#include "parameters/xtFDT_ParameterHandlerImpl.h"

namespace
{

bool MayImportOrExport(const DtmCore& dtm)
{
    return dtm.State() == DtmState::Configured && IsUserAboveObserver(dtm);
}

} // namespace

STDMETHODIMP CxtFDT_DtmImportExportImpl::Import(IStream* stream, VARIANT_BOOL* result)
try
{
    RETURN_HR_IF(E_POINTER, !result);
    *result = VARIANT_FALSE;
    RETURN_HR_IF(S_FALSE, !stream || !MayImportOrExport(Dtm()));

    StreamReader reader(stream);
    const Bstr text = reader.ReadString();
    RETURN_HR_IF(S_FALSE, !reader.Ok() || FAILED(Parameters().ImportParametersWithProgress(text)));
    const HRESULT rebuilt = RebuildModuleChannels();
    *result = ToVariantBool(rebuilt == S_OK);
    return rebuilt;
}
CATCH_RETURN()

// S_FALSE when the channels could not be built.
HRESULT CxtFDT_DtmImportExportImpl::RebuildModuleChannels()
{
    const ParInfo* configuration = Parameters().FindParameter(ParameterId::ModuleConfig);
    if (!configuration)
        return S_OK;
    RETURN_HR_IF(E_INVALIDARG, configuration->value.vt != VT_BSTR);
    const Bstr text(TextOf(configuration->value));
    const auto modules = Dtm().Query<IxtFdtModuleManagement>();
    return modules && FAILED(modules->SetModuleConfiguration(text.get())) ? S_FALSE : S_OK;
}

STDMETHODIMP CxtFDT_DtmImportExportImpl::Export(IStream* stream, VARIANT_BOOL* result)
try
{
    RETURN_HR_IF(E_POINTER, !result);
    *result = VARIANT_FALSE;
    RETURN_HR_IF(S_FALSE, !stream || !MayImportOrExport(Dtm()));

    Bstr text;
    RETURN_HR_IF(S_FALSE, FAILED(BuildExportDocument(text)));
    StreamWriter writer(stream);
    writer.WriteString(text);
    RETURN_HR_IF(S_FALSE, !writer.Ok());
    *result = VARIANT_TRUE;
    return S_OK;
}
CATCH_RETURN()

HRESULT CxtFDT_DtmImportExportImpl::BuildExportDocument(Bstr& text)
{
    Bstr dump;
    RETURN_IF_FAILED(Parameters().DumpParameters(L"Export", DumpSelection::Persistent, dump));
    text = Bstr(L"<?xml version=\"1.0\"?> \r\n" + dump.str());
    return S_OK;
}
