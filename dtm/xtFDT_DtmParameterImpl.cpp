#include "dtm/xtFDT_DtmParameterImpl.h"

#include "communication/OnlineRequests.h"
#include "dtm/DtmVariables.h"
#include "foundation/LocalizedText.h"
#include "foundation/ScopedDataSetLock.h"
#include "foundation/Text.h"
#include "parameters/ParameterAccess.h"
#include "parameters/xtFDT_ParameterHandlerImpl.h"
#include "platform/Answer.h"

namespace
{

constexpr wchar_t DocumentEnd[] = L"</DtmDevice> </FDT>";

TextView GetStorageStateName(bool modified)
{
    return modified ? L"transient" : L"persistent";
}

// Null for any other number, which a stored data set can hold.
const wchar_t* GetDataSetStateName(DataSetState state)
{
    switch (state)
    {
    case DataSetState::Default:
        return L"default";
    case DataSetState::ValidModified:
        return L"validModified";
    case DataSetState::InvalidModified:
        return L"invalidModified";
    case DataSetState::AllDataLoaded:
        return L"allDataLoaded";
    }
    return nullptr;
}

HRESULT ImportBusInformation(DtmCore& dtm, IUnknown* document)
{
    const auto protocol = dtm.Query<IxtFdtCommClientParameterProtocol>();
    if (!protocol)
        return S_OK;
    VARIANT_BOOL accepted = VARIANT_FALSE;
    RETURN_IF_FAILED(protocol->SetBusInformation(document, &accepted));
    return accepted ? S_OK : E_FAIL;
}

} // namespace

STDMETHODIMP CxtFDT_DtmParameterImpl::GetParameters(BSTR, BSTR* result)
try
{
    RETURN_HR_IF(E_INVALIDARG, !result);
    *result = nullptr;
    RETURN_HR_IF(S_FALSE, Dtm().State() < DtmState::Configured);

    std::wstring text;
    RETURN_IF_FAILED(WriteDocumentStart(text));
    RETURN_IF_FAILED(WriteDeviceContent(text));
    // What the schemas refuse is reported, and goes out as it is, without variables.
    if (XmlDocument checked; SUCCEEDED(Dtm().Xml().LoadXMLDocument(text + DocumentEnd, checked)))
        text += WriteExportedVariables(Parameters().Collection());
    *result = Bstr(text + DocumentEnd).detach();
    return S_OK;
}
CATCH_RETURN()

// Up to and including the start tag of DtmDevice.
HRESULT CxtFDT_DtmParameterImpl::WriteDocumentStart(std::wstring& text)
{
    Variant tag;
    RETURN_IF_FAILED(Parameters().GetValue(ParameterId::Tag, tag));
    RETURN_HR_IF(E_INVALIDARG, tag.vt != VT_BSTR);
    const wchar_t* dataSetState = GetDataSetStateName(Parameters().GetDataCounter());
    RETURN_HR_IF(E_FAIL, !dataSetState);

    text +=
        FormatBSTR(L"<?xml version=\"1.0\"?> <FDT xmlns=\"x-schema:DTMParameterSchema.xml\" "
                   L"xmlns:fdt=\"x-schema:FDTDataTypesSchema.xml\" fdt:storageState=\"%s\" fdt:dataSetState=\"%s\"> ",
                   GetStorageStateName(IsDataSetModified()), dataSetState);
    text += DeviceTypeText();
    text += FormatBSTR(L" <DtmDevice fdt:tag=\"%s\"> ", TextOf(tag).empty() ? L" " : EscapeXMLAttribute(TextOf(tag)));
    return S_OK;
}

HRESULT CxtFDT_DtmParameterImpl::WriteDeviceContent(std::wstring& text)
{
    Bstr channelReferences, topology, busInformation;
    if (const auto modules = Dtm().Query<IxtFdtModuleManagement>())
        RETURN_IF_FAILED(modules->GetModuleTopology(channelReferences.put(), topology.put()));
    VARIANT_BOOL present = VARIANT_FALSE;
    if (const auto protocol = Dtm().Query<IxtFdtCommClientParameterProtocol>())
        RETURN_IF_FAILED(protocol->GetBusInformation(busInformation.put(), &present));
    text.append(channelReferences).append(L" ").append(busInformation).append(topology);
    return S_OK;
}

STDMETHODIMP CxtFDT_DtmParameterImpl::SetParameters(BSTR, BSTR document, VARIANT_BOOL* result)
try
{
    RETURN_IF_FAILED(ClearAnswer(result));
    RETURN_HR_IF(S_FALSE, Dtm().State() < DtmState::Configured || !IsUserAboveObserver(Dtm()));
    XmlDocument parsed;
    RETURN_HR_IF(S_FALSE, FAILED(Dtm().Xml().LoadXMLDocument(document, parsed)));

    const ScopedDataSetLock lock(Dtm());
    RETURN_HR_IF(S_FALSE, !lock.IsHeld());

    const ModificationBatch batch(Dtm());
    const HRESULT imported = ImportDtmDevice(*parsed);
    Parameters().SetDataCounter(DataSetState::ValidModified);
    if (FAILED(imported))
    {
        Dtm().ReportMessage(LocalizedMessage(Dtm().GetUnknown(), ToolkitMessage::SetParametersFailed));
        return S_FALSE;
    }
    *result = VARIANT_TRUE;
    return S_OK;
}
CATCH_RETURN()

// Everything that the document can get wrong comes before the first change. The bus information is the last such thing:
// the protocol takes it whole or not at all.
HRESULT CxtFDT_DtmParameterImpl::ImportDtmDevice(IXMLDOMDocument2& document)
{
    Bstr tag;
    std::vector<ImportedValue> values;
    RETURN_IF_FAILED(ReadXPathBSTR(&document, L"FDT/DtmDevice/@fdt:tag", tag));
    RETURN_IF_FAILED(ReadExportedVariables(&document, Parameters().Collection(), values));
    for (const auto& [id, value] : values)
        RETURN_HR_IF(E_FAIL, !IsValidValue(Dtm().GetUnknown(), id, value));
    RETURN_IF_FAILED(ImportBusInformation(Dtm(), &document));

    RETURN_IF_FAILED(Parameters().ChangeParameterValue(Variant(ParameterId::Tag), Variant(tag)));
    for (const auto& [id, value] : values)
        RETURN_IF_FAILED(Parameters().ChangeParameterValue(Variant(id), value));
    return S_OK;
}

HRESULT CxtFDT_DtmParameterImpl::ApplyParameterChangedDocument(TextView document)
{
    XmlDocument parsed;
    if (const HRESULT loaded = Dtm().Xml().LoadXMLDocument(document, parsed); FAILED(loaded))
        return loaded == E_FAIL ? S_FALSE : loaded;

    Bstr xml;
    if (const XmlNode part = SelectNode(parsed.get(), L"OnParameterChangedDocument/PARAMETERS"))
        RETURN_HR_IF(S_FALSE, FAILED(GetNodeXML(part.get(), xml)) || FAILED(Parameters().ApplyChangedParameters(xml)));

    const XmlNode part = SelectNode(parsed.get(), L"OnParameterChangedDocument/ChannelCollection");
    if (const auto channels = Dtm().Query<IxtFdtChannelPersist>(); part && channels)
        RETURN_HR_IF(S_FALSE,
                     FAILED(GetNodeXML(part.get(), xml)) || FAILED(channels->LoadChannelCollection(xml.get())));
    return S_OK;
}
