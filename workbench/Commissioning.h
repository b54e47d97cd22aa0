#pragma once

#include "workbench/Device.h"

namespace workbench
{

// Commissions the simulated relay without a window: connect, upload, change a value, download, compare, save and load.
// Prints each step with its progress, checks what it should have done, and stops at the first that fails.
HRESULT RunCommissioningPass(Device& device, const std::function<void(TextView)>& print);

} // namespace workbench
