#pragma once

#include "foundation/DtmMixin.h"

// Before the communication is released: ends the connections that run through the DTM's channels, and waits for that.
// False when there are some and the user wants to keep them.
bool CheckActiveConnections(DtmCore& dtm);
