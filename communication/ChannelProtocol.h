#pragma once

#include "communication/ChannelSet.h"
#include "foundation/Xml.h"

// What a bus protocol must do to give parameters process channels. The relay's protocol has none.
class ChannelProtocol
{
public:
    using Channel = CMinimalProcessChannelManagement::SMinProcChannel;

    // From the protocol's element of a parameter's AddressInformation. False when the parameter gets no channel.
    virtual bool DescribeChannel(IXMLDOMNode* address, Variant& protocolData) = 0;

    virtual HRESULT GetChannelParameters(const Channel& channel, Bstr& document) = 0;

    // S_FALSE when it refuses the document.
    virtual HRESULT SetChannelParameters(const Channel& channel, TextView document) = 0;

protected:
    ~ChannelProtocol() = default;
};

enum class ProcessChannelDirection
{
    None = 0,
    Output = 1,
    Input = 2,
};

// From a parameter's private properties.
ProcessChannelDirection GetProcessChannelDirection(TextView privateProperties);
