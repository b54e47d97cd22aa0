#pragma once

// Also read by the resource compiler.
#define IDR_COMPONENT 101
#define IDR_CONTROL 102
