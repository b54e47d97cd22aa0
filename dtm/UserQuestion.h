#pragma once

#include "foundation/DtmMixin.h"
#include "interfaces/ToolkitMessages.h"

// Asks through the frame application, with a message-box style. `answer` is unchanged when the DTM cannot ask.
HRESULT AskUser(DtmCore& dtm, ToolkitMessage question, ToolkitMessage caption, ULONG style, LONG& answer);
