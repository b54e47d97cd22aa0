#pragma once

// A stored data set says how it is laid out in a text that looks like a GUID: {LLLLLLLL-VVVV-VVVV-0000-0000tttttttt},
// with the layout bits, the data-set version, and a tail that marks the text as ours.

#include "parameters/xtFDT_ParameterHandlerImpl.h"

struct DataSetVersionId
{
    ParameterStreamLayout layout;
    ULONG version = 0;
};

Bstr FormatDataSetVersionId(const DataSetVersionId& id);

// Nothing for a text of another length or tail.
std::optional<DataSetVersionId> ParseDataSetVersionId(std::wstring_view text);
