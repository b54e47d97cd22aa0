#pragma once

#include "communication/xtFDT_ChannelContainerImpl.h"

// The Profibus module configuration: an XML text in the parameter ModuleConfig, with one channel for each DP channel.
class CxtFDT_ModuleManagementImpl : public ToolkitDual<IxtFdtModuleManagement>, public virtual DtmMixin
{
public:
    using Interfaces = InterfaceList<IxtFdtModuleManagement>;

    STDMETHODIMP GetModuleConfiguration(BSTR* text) override;
    STDMETHODIMP SetModuleConfiguration(BSTR text) override;
    STDMETHODIMP GetModuleTopology(BSTR* references, BSTR* topology) override;

protected:
    virtual CxtFDT_ChannelContainerImpl& Channels() = 0;

private:
    HRESULT ReadConfiguration(Variant& value);
    HRESULT SelectModules(TextView configuration, XmlNodes& modules);
    void RemoveChannels();
    HRESULT CreateModuleChannels(const XmlNodes& modules);
    HRESULT CreateModuleChannel(LONG moduleIndex, TextView id, REFCLSID classId, const Bstr& document, ULONG value);
};
