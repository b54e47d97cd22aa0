#pragma once

#include "platform/Bstr.h"

#include <optional>
#include <span>
#include <vector>

// For files that fit in memory with ease; a larger one is an error.
HRESULT ReadWholeFile(TextView path, std::vector<BYTE>& content);

// A file that is already there stays as it is unless all of the new content could be written.
HRESULT WriteWholeFile(TextView path, std::span<const BYTE> content);

bool FileExists(TextView path) noexcept;

enum class FileUse
{
    Open,
    Save, // asks before it lets the user choose a file that exists
    OpenOrSave,
};

// The system's file dialog, for files such as "*.<extension>". Nothing when the user cancels.
std::optional<std::wstring> ChooseFile(HWND owner, FileUse use, TextView extension, TextView proposal);
