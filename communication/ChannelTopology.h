#pragma once

#include "platform/Bstr.h"

#include <functional>
#include <map>
#include <vector>

inline constexpr LONG NoModule = -1;

// The module of a channel object; NoModule for a null object and for one that names none.
LONG ModuleIndexOf(IUnknown* channel);

struct ModuleDescription
{
    LONG typeId = 0;
    Bstr configurationData{};
    Bstr name{};
};

// Sorts channels into the two fragments of the parameter document that name them.
class ChannelTopology
{
public:
    void Add(TextView channelName, LONG moduleIndex);

    // The fdt:ChannelReferences element with the channels of no module; empty when there are none.
    Bstr References() const;

    // The InternalTopology element with the other channels, by module; empty when there are none.
    Bstr InternalTopology(const std::function<ModuleDescription(LONG moduleIndex)>& describe) const;

private:
    std::wstring m_references;
    std::map<LONG, std::vector<Bstr>> m_moduleReferences;
};
