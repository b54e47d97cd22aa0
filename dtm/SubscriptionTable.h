#pragma once

#include "interfaces/DtmEvents.h"
#include "parameters/ParamUpdateInfo.h"

#include <map>

// For each open control, the parameters that it wants read from the device again and again.
class SubscriptionTable
{
public:
    struct Change
    {
        DtmThreadCommand command;
        SParamUpdateInfo subscription;
    };

    // Takes the control's new list, and answers what the DTM thread must be told, in order.
    std::vector<Change> Apply(TextView clientKey, std::span<const SParamUpdateInfo> wanted);

private:
    std::map<std::wstring, std::vector<SParamUpdateInfo>> m_lists;
};
