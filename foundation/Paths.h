#pragma once

#include "platform/Bstr.h"

#include <vector>

// The long path of this DLL.
std::wstring GetModuleFilePath();

// Up to and including the last separator, and what follows it.
std::wstring GetDirectoryPart(TextView path);
std::wstring GetFileNamePart(TextView path);

// The folder with a final backslash.
std::wstring WithBackslash(TextView folder);

bool IsRelativePath(TextView path);

// A relative path is taken from the DLL's folder.
std::wstring MakeAbsolutePath(TextView path);

// The same, but a file that must exist and does not is looked for beside the DLL.
std::wstring ResolveFilePath(TextView path, bool mustExist);

bool DirectoryExists(TextView path);

// The data folder, with a final backslash: translation files, icon, GSD file and about page.
std::wstring GetDtmFilesPath();

// The data folder beside the DLL, which is the one unless the registry names another.
std::wstring GetDefaultFilesPath();

struct FolderEntry
{
    std::wstring name;
    DWORD attributes;

    // A folder that is not hidden, read-only, a link or anything else besides.
    bool IsPlainFolder() const noexcept { return attributes == FILE_ATTRIBUTE_DIRECTORY || attributes == 0; }
};

// The entries that match a path with wildcards, in the system's order, without "." and "..".
std::vector<FolderEntry> FindEntries(TextView pattern);
