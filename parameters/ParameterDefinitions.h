#pragma once

// From a definition to a record in a collection. `parameter` brings everything but the limits and the values. A faulty
// definition is added all the same, marked in its flags.

#include "parameters/DeviceTable.h"
#include "parameters/ParamCollection.h"

// For parameters whose address and unit are numbers rather than texts.
struct AddressAndUnit
{
    static constexpr ULONG NoAddress = 0xFFFFFFFF;
    static constexpr ULONG NoUnit = 0;

    ULONG address = NoAddress;
    ULONG unit = NoUnit;
};

void AddRangeParameter(CParamCollection& collection, ParInfo parameter, const RangeDefinition& range);
void AddIntegerParameter(CParamCollection& collection, ParInfo parameter, const RangeDefinition& range,
                         AddressAndUnit numbers = {});
void AddEnumParameter(CParamCollection& collection, ParInfo parameter, const ListDefinition& list);
void AddByteEnumParameter(CParamCollection& collection, ParInfo parameter, const ListDefinition& list,
                          AddressAndUnit numbers = {});

// Equal limits n ask for 2n hexadecimal digits: when the default or the value has fewer, both become zeros.
void AddStringParameter(CParamCollection& collection, ParInfo parameter, const TextDefinition& texts,
                        AddressAndUnit numbers = {});

// These put the limits and values, in the parameter's VARTYPE, into the parameter. A faulty range marks it Invalid;
// texts that do not convert mark it Disabled.
void CheckRangeDefinition(const RangeDefinition& range, ParInfo& parameter);
void CheckTextDefinition(const TextDefinition& texts, ParInfo& parameter);

// `result` is VT_EMPTY on failure.
bool ConvertDoubleToVariant(double number, VARTYPE type, Variant& result);
bool ConvertTextToVariant(TextView text, VARTYPE type, Variant& result);
