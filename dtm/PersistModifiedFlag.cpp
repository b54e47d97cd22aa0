// CxtFDT_PersistXXXImpl: the modified flag, and what the frame application hears when it rises and falls.

#include "dtm/xtFDT_PersistXXXImpl.h"

#include "communication/xtFDT_ChannelContainerImpl.h"
#include "foundation/Text.h"
#include "parameters/xtFDT_ParameterHandlerImpl.h"

namespace
{

constexpr wchar_t ParameterChangedDocument[] =
    L"<?xml version=\"1.0\"?> \r\n<OnParameterChangedDocument> \r\n\t%s%s \r\n</OnParameterChangedDocument> \r\n";

} // namespace

// Raising the flag asks for a save. Lowering it posts what has changed, clears the change marks
// and releases the data set lock.
STDMETHODIMP CxtFDT_PersistXXXImpl::SetModified(LONG modified)
try
{
    // While the flag is down and the DTM is not configured, nothing happens for either value, so
    // the marks and the lock stay as they are.
    RETURN_HR_IF(S_OK, !m_modified && !IsConfigured());
    m_modified = modified != FALSE;
    if (m_modified)
    {
        RequestSave();
        return S_OK;
    }
    // Without a container the flag has fallen, but the marks and the lock stay.
    RETURN_HR_IF(S_OK, !Dtm().Container());

    // The marks go before the post: an edit that comes in during it belongs to the next document.
    Bstr document = BuildParameterChangedDocument();
    ClearChangeMarks();
    if (!document.empty())
        Dtm().PostCommand(DtmThreadCommand::ParameterChanged, Variant(std::move(document)));
    ReleaseDataSetLock();
    return S_OK;
}
CATCH_RETURN()

STDMETHODIMP CxtFDT_PersistXXXImpl::IsModified(LONG* modified)
{
    RETURN_HR_IF(E_INVALIDARG, !modified);
    *modified = m_modified;
    return S_OK;
}

// Batches nest: after begin, begin, end, end the count runs 1, 2, 1, 0, and only the last end asks
// for a save, if the flag is up then. An end without a begin is ignored.
HRESULT CxtFDT_PersistXXXImpl::SetModificationBatch(bool begin)
{
    if (begin)
        ++m_openBatches;
    else if (m_openBatches > 0 && --m_openBatches == 0 && m_modified)
        RequestSave();
    return S_OK;
}

void CxtFDT_PersistXXXImpl::RequestSave()
{
    // A request that meets no container, or a state before Initialized, is dropped rather than
    // kept. One inside a batch is made up for by SetModificationBatch.
    const OutsidePtr<IFdtContainer> container = Dtm().Container();
    VARIANT_BOOL saved = VARIANT_FALSE;
    if (container && m_openBatches == 0 && Dtm().State() >= DtmState::Initialized)
        container->SaveRequest(Dtm().SystemTag().get(), &saved);
}

// Null when nothing has changed since the last save.
Bstr CxtFDT_PersistXXXImpl::BuildParameterChangedDocument()
{
    Bstr parameters;
    Parameters().DumpParameters({}, DumpSelection::PersistentAndChanged, parameters);

    Bstr channels;
    if (FAILED(Channels().SaveChannelCollection(channels.put())))
        return {};
    return parameters.empty() && channels.empty() ? Bstr() : FormatBSTR(ParameterChangedDocument, parameters, channels);
}

void CxtFDT_PersistXXXImpl::ClearChangeMarks()
{
    // Only the ChangedInDtm bit is taken away; the parameter's other flags are written back
    // unchanged.
    for (const ParInfo& parameter : Parameters().Collection())
        if (parameter.HasFlags(ParameterFlags::ChangedInDtm))
            Parameters().SetAttributes(parameter.id, ParInfoAttribute::Flags,
                                       {.flags = parameter.flags & ~ParameterFlags::ChangedInDtm});
    Channels().SetChannelPersistFlag(VARIANT_FALSE);
}
