// Apart from the rest, so that a build can speak another version by linking a file of its own in place of this one.

#include "platform/CooperativeWork.h"

extern const ULONG CooperativeWorkVersion = 4;
