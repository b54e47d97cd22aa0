#include "platform/File.h"

#include "platform/Handles.h"

#include <commdlg.h>

namespace
{

constexpr LONGLONG LargestFile = 64 << 20;
constexpr std::size_t LongestPath = 1024;

// The file dialog's library is loaded only while a dialog shows. It brings the print spooler's client with it, and
// under Wine each load of either keeps a handle for good: a DLL that imported it would keep one more at each of its own
// loads, for a dialog that is almost never opened. The build refuses a DLL that imports it (RefuseKeptHandles.cmake).
// It is one of the system's known DLLs, which the system loads from its own folder only.
using FileDialog = BOOL(WINAPI*)(OPENFILENAMEW*);

bool ShowFileDialog(FileUse use, OPENFILENAMEW& dialog)
{
    const Unique<HMODULE, FreeLibrary> library(LoadLibraryW(L"comdlg32.dll"));
    const char* const name = use == FileUse::Save ? "GetSaveFileNameW" : "GetOpenFileNameW";
    const auto show =
        library ? reinterpret_cast<FileDialog>(reinterpret_cast<void*>(GetProcAddress(library.get(), name))) : nullptr;
    return show && show(&dialog);
}

HRESULT Open(TextView path, DWORD access, DWORD disposition, UniqueHandle& file)
{
    const HANDLE opened = CreateFileW(path.c_str(), access, FILE_SHARE_READ, nullptr, disposition, 0, nullptr);
    RETURN_HR_IF(LastErrorResult(), opened == INVALID_HANDLE_VALUE);
    file = UniqueHandle(opened);
    return S_OK;
}

HRESULT WriteAndClose(UniqueHandle file, std::span<const BYTE> content)
{
    DWORD written = 0;
    RETURN_HR_IF(LastErrorResult(), !WriteFile(file.get(), content.data(), content.size(), &written, nullptr));
    RETURN_HR_IF(STG_E_MEDIUMFULL, written != content.size());
    return FlushFileBuffers(file.get()) ? S_OK : LastErrorResult();
}

} // namespace

HRESULT ReadWholeFile(TextView path, std::vector<BYTE>& content)
{
    UniqueHandle file;
    LARGE_INTEGER size;
    RETURN_IF_FAILED(Open(path, GENERIC_READ, OPEN_EXISTING, file));
    RETURN_HR_IF(LastErrorResult(), !GetFileSizeEx(file.get(), &size));
    RETURN_HR_IF(HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE), size.QuadPart > LargestFile);

    std::vector<BYTE> bytes(size.LowPart);
    DWORD read = 0;
    RETURN_HR_IF(LastErrorResult(), !ReadFile(file.get(), bytes.data(), size.LowPart, &read, nullptr));
    bytes.resize(read);
    content = std::move(bytes);
    return S_OK;
}

HRESULT WriteWholeFile(TextView path, std::span<const BYTE> content)
{
    const std::wstring draft = std::wstring(path) + L'.' + std::to_wstring(GetTickCount64()) + L".tmp";
    UniqueHandle file;
    RETURN_IF_FAILED(Open(draft, GENERIC_WRITE, CREATE_NEW, file));
    HRESULT result = WriteAndClose(std::move(file), content);
    if (SUCCEEDED(result) && !MoveFileExW(draft.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING))
        result = LastErrorResult();
    if (FAILED(result))
        DeleteFileW(draft.c_str());
    return result;
}

bool FileExists(TextView path) noexcept
{
    // INVALID_FILE_ATTRIBUTES has this bit too.
    return !(GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_DIRECTORY);
}

std::optional<std::wstring> ChooseFile(HWND owner, FileUse use, TextView extension, TextView proposal)
{
    // Each kind of file is its name and its pattern, both terminated.
    std::wstring filter;
    for (const std::wstring& pattern : {L"*." + std::wstring(extension), std::wstring(L"*.*")})
        filter += pattern + L'\0' + pattern + L'\0';
    std::wstring path(proposal);
    path.resize(path.size() + LongestPath);

    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = filter.c_str();
    dialog.lpstrFile = path.data();
    dialog.nMaxFile = path.size();
    dialog.lpstrDefExt = extension.c_str();
    dialog.Flags = OFN_NOCHANGEDIR | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST;
    dialog.Flags |= use == FileUse::Open ? OFN_FILEMUSTEXIST : use == FileUse::Save ? OFN_OVERWRITEPROMPT : 0;
    if (!ShowFileDialog(use, dialog))
        return std::nullopt;
    return path.c_str();
}
