#pragma once

// Parameters as the fdt:DtmVariable elements of a DTMParameter document.

#include "foundation/Xml.h"
#include "parameters/ParamCollection.h"

// The ExportedVariables element; empty when no parameter has a variable. It relies on the document's namespaces.
std::wstring WriteExportedVariables(const CParamCollection& parameters);

struct ImportedValue
{
    ULONG id;
    Variant value;
};

// The values that a document holds for writable parameters, in the parameters' order and not yet validated. A variable
// without a value is passed over; one whose value is none of its parameter's type fails the call.
HRESULT ReadExportedVariables(IXMLDOMNode* document, const CParamCollection& parameters,
                              std::vector<ImportedValue>& values);
