#pragma once

#include "platform/Result.h"

class CParamCollection;
class CxtFDT_ParameterHandlerImpl;

// Adds the DTM's own parameters and the relay's, and answers how many the collection then holds. An id that is there
// already keeps its record. There is one device type, so there is one table.
ULONG CreateDeviceParameters(CParamCollection& collection);

// Which of the relay's parameters are read, written and checked is a fact of the relay. A stored data set holds these
// flags too, and a damaged one would silently keep values out of a download: this takes them from the table again.
void RestoreDeviceAccess(CxtFDT_ParameterHandlerImpl& parameters);
