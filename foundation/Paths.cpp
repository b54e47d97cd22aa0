#include "foundation/Paths.h"

#include "platform/Module.h"
#include "platform/Registry.h"

namespace
{

// Where the file name begins.
std::size_t NameOffset(TextView path) noexcept
{
    const std::size_t separator = path.find_last_of(L"\\/");
    return separator == path.npos ? 0 : separator + 1;
}

} // namespace

std::wstring GetModuleFilePath()
{
    const std::wstring path = ModuleFileName();
    std::wstring longPath(MAX_PATH, L'\0');
    const DWORD length = GetLongPathNameW(path.c_str(), longPath.data(), MAX_PATH);
    return length > 0 && length < MAX_PATH ? longPath.substr(0, length) : path;
}

std::wstring GetDirectoryPart(TextView path)
{
    return std::wstring(path.substr(0, NameOffset(path)));
}

std::wstring GetFileNamePart(TextView path)
{
    return std::wstring(path.substr(NameOffset(path)));
}

std::wstring WithBackslash(TextView folder)
{
    return std::wstring(folder) + (folder.ends_with(L'\\') ? L"" : L"\\");
}

bool IsRelativePath(TextView path)
{
    // ":/" also covers the URL schemes. A network path has no colon, but is no less absolute.
    return path.find(L":\\") == path.npos && path.find(L":/") == path.npos && !path.starts_with(L"\\\\");
}

std::wstring MakeAbsolutePath(TextView path)
{
    return (IsRelativePath(path) ? GetDirectoryPart(GetModuleFilePath()) : std::wstring()).append(path);
}

std::wstring ResolveFilePath(TextView path, bool mustExist)
{
    std::wstring absolute = MakeAbsolutePath(path);
    if (mustExist && GetFileAttributesW(absolute.c_str()) == INVALID_FILE_ATTRIBUTES)
        return GetDirectoryPart(GetModuleFilePath()) + GetFileNamePart(path);
    return absolute;
}

bool DirectoryExists(TextView path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring GetDtmFilesPath()
{
    const auto configured =
        ReadRegistryString(HKEY_LOCAL_MACHINE, L"Software\\ZOL\\DTM_QMR07_R20A\\Files", L"TranslationPath", MAX_PATH);
    return configured && !configured->empty() ? WithBackslash(*configured) : GetDefaultFilesPath();
}

std::wstring GetDefaultFilesPath()
{
    return MakeAbsolutePath(L".\\htm\\");
}

std::vector<FolderEntry> FindEntries(TextView pattern)
{
    WIN32_FIND_DATAW found;
    const HANDLE first = FindFirstFileW(pattern.c_str(), &found);
    if (first == INVALID_HANDLE_VALUE)
        return {};

    const Unique<HANDLE, FindClose> search(first);
    std::vector<FolderEntry> entries;
    do
    {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..")
            entries.push_back({name, found.dwFileAttributes});
    } while (FindNextFileW(search.get(), &found));
    return entries;
}
