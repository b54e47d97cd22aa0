#pragma once

#include "foundation/DtmMixin.h"

class CxtVAPacker;

// Posts a command to the DTM thread with the record as its argument. E_FAIL, and nothing posted, when it does not pack.
HRESULT PostPackedRequest(DtmCore& dtm, DtmThreadCommand command, CxtVAPacker& record);
