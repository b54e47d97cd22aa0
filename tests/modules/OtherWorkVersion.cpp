// Linked in place of the platform's own, this makes the toolkit a build that speaks another version of the work it
// shares with the DTM, as a toolkit registered by another product's setup can be.

#include "platform/CooperativeWork.h"

extern const ULONG CooperativeWorkVersion = 2;
