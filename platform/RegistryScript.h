#pragma once

// The processor for registry scripts (.rgs):
//
//     HKCR
//     {
//         NoRemove CLSID
//         {
//             ForceRemove '%CLSID%' = s 'Example Class'
//             {
//                 InprocServer32 = s '%MODULE%' { val ThreadingModel = s 'Apartment' }
//             }
//         }
//     }
//
// A ForceRemove key is emptied before it is written, and removed with everything in it. A NoRemove key is never
// removed. Any other key is removed unless someone else has put a subkey into it.

#include "platform/Result.h"

#include <map>
#include <string>
#include <string_view>

// What stands for each %NAME%. It is put in after parsing, so a path may hold quotes and percent signs.
using ScriptVariables = std::map<std::wstring, std::wstring, std::less<>>;

// E_INVALIDARG, with the registry untouched, for a script that does not parse.
HRESULT RunRegistryScript(std::wstring_view script, const ScriptVariables& variables, bool registering) noexcept;
