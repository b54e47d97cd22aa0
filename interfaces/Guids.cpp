// The one place where the GUIDs of our IDL files get their storage.

#include <windows.h>

#include <ocidl.h>
#include <ole2.h>

#include <initguid.h>

#include "interfaces/Fdt.h"
#include "interfaces/Module.h"
#include "interfaces/Toolkit.h"
#include "interfaces/ToolkitDialogs.h"
#include "interfaces/ToolkitDisplay.h"
