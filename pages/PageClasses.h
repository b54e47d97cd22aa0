#pragma once

// The device pages as COM classes.

#include "pages/PageTable.h"
#include "parameters/ActXParInfo.h"
#include "platform/ComServer.h"

CLSID PageClassId(const PageDefinition& page);

// In the order in which the frame shows the pages.
std::vector<CLSID> PageClassIds();

// Their rows of the module's class table, in registration order.
std::vector<ClassEntry> PageClassEntries();

// The display format of a number row whose parameter has no decimal places.
inline constexpr const wchar_t* WholeNumberFormat = L"%d";

// The rows with which an object of the page's class starts.
std::vector<CActXParInfo> GetParameterMap(const PageDefinition& page);
