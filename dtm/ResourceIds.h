#pragma once

// Also read by the resource compiler.
#define IDR_MYDTM 103
