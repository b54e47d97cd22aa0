#pragma once

#include "platform/Bstr.h"

#include <span>

// What a simple page in UTF-8 or the ANSI code page says, with an empty line between its paragraphs.
std::wstring TextOfHtmlPage(std::span<const BYTE> page);
