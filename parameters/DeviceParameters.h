#pragma once

#include "platform/Result.h"

class CParamCollection;

// Adds the DTM's own parameters and the relay's, and answers how many the collection then holds. An id that is there
// already keeps its record. There is one device type, so there is one table.
ULONG CreateDeviceParameters(CParamCollection& collection);
