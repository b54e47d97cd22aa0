#pragma once

// The documents that a frame application sends to a DTM.

#include "platform/Bstr.h"

namespace workbench
{

Bstr DeviceTypeDocument(TextView deviceTypeElement);
Bstr UserInformationDocument(TextView userLevel);
Bstr OperationPhaseDocument(TextView phase);
Bstr FunctionCallDocument(LONG functionId);
Bstr FrameVersionDocument(int major, int minor, int release);
Bstr SystemGuiLabelDocument(TextView label);
Bstr ItemWriteDocument(ULONG parameterId, ULONG value);

} // namespace workbench
