/*
 * Packs a text, a percentage and a visibility flag in that fixed order, and stops at the first one
 * that cannot be written.
 */
#pragma once

#include "parameters/xtVAPacker.h"

// A progress report, as the argument of DtmEvent::Progress.
struct SProgressEvent : CxtVAPacker
{
    SProgressEvent() = default;
    SProgressEvent(TextView title, int percentDone, bool visible) : text(title), percent(percentDone), show(visible) {}

    Bstr text;
    int percent = 0;
    bool show = false;

private:
    bool Serialize() override { return SerializeBSTR(text) && SerializeInt(percent) && SerializeBool(show); }
};
