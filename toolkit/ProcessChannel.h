#pragma once

#include "toolkit/ChannelBase.h"

// The channel of one parameter. It keeps nothing: the DTM writes and reads its documents.
class CProcessChannel : public CChannelBase, public ToolkitDual<IxtFdtProcessChannel>
{
public:
    using Interfaces = InterfaceList<CChannelBase::Interfaces, IxtFdtProcessChannel>;

    // IFdtChannel
    STDMETHODIMP GetChannelParameters(BSTR parameterPath, BSTR protocolId, BSTR* document) override;
    STDMETHODIMP SetChannelParameters(BSTR parameterPath, BSTR protocolId, BSTR document,
                                      VARIANT_BOOL* result) override;

    // IxtFdtProcessChannel
    STDMETHODIMP Init(BSTR name, IUnknown* dtm) override;
};
