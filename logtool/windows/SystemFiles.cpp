// velorin-log's files on Windows: wide paths from UTF-8 through the library's helper, "the same
// file" by volume serial number and file index, FlushFileBuffers, and MoveFileExW replacing the
// file and writing through; a console's Ctrl-C, Ctrl-Break or close removes the temporary file.
#include "SystemFiles.h"

#include "InterruptName.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cwchar>
#include <vector>

// The library's helpers are C; windows.h above is already in.
extern "C" {
#include "files.h"
#include "wide_path.h"
}

namespace systemfiles {

namespace {

std::vector<wchar_t> wide(const std::string &path)
{
    // UTF-8 never has fewer bytes than its UTF-16 has units.
    std::vector<wchar_t> text(path.size() + 1);
    if (elexs_wide_path(path.c_str(), text.data(), text.size()) != 0)
        text.assign(1, L'\0');
    return text;
}

int lastErrno()
{
    return elexs_errno_of_windows_error(GetLastError());
}

FileStatus statusOfHandle(HANDLE handle)
{
    FileStatus file;
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE)
        return file;
    file.exists = true;
    BY_HANDLE_FILE_INFORMATION information;
    // A console, a pipe or a device has no file index: it is no file to be the same as another.
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &information))
        return file;
    file.regular = !(information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    file.volume = information.dwVolumeSerialNumber;
    file.index = std::uint64_t(information.nFileIndexHigh) << 32 | information.nFileIndexLow;
    return file;
}

FileStatus statusOfStream(int fd)
{
    return statusOfHandle(reinterpret_cast<HANDLE>(_get_osfhandle(fd)));
}

// The temporary file being written, for the console's handler, which runs on a thread of its
// own: Ctrl-C while a long record is read must not leave it behind.
InterruptName<wchar_t, 32768> g_temporary;

BOOL WINAPI removeTemporaryOnInterrupt(DWORD)
{
    // The file was made shared for deletion: it goes once the process's handles close as it ends.
    if (const wchar_t *temporary = g_temporary.given())
        DeleteFileW(temporary);
    return FALSE;  // and the process ends as it would have
}

} // namespace

bool sameFile(const FileStatus &a, const FileStatus &b)
{
    return a.exists && b.exists && a.regular && b.regular && a.volume == b.volume && a.index == b.index;
}

FileStatus statusOf(const std::string &path)
{
    FileStatus file;
    char why[8];
    if (elexs_refused_file_name(path.c_str(), why, sizeof why)) {
        // NUL, CON, COM3: a device, whatever follows the dot; never opened just to look at it.
        file.exists = true;
        return file;
    }
    const std::vector<wchar_t> name = wide(path);
    if (name[0] == L'\0')
        return file;
    // No access asked beyond the attributes: a file another program holds open is looked at too.
    const HANDLE handle = CreateFileW(name.data(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD attributes = GetFileAttributesW(name.data());
        file.exists = attributes != INVALID_FILE_ATTRIBUTES;
        return file;
    }
    file = statusOfHandle(handle);
    CloseHandle(handle);
    return file;
}

FileStatus statusOfStandardInput()
{
    return statusOfStream(0);
}

FileStatus statusOfStandardOutput()
{
    return statusOfStream(1);
}

std::FILE *openFile(const std::string &path, const char *mode)
{
    const std::vector<wchar_t> name = wide(path);
    if (name[0] == L'\0') {
        errno = path.empty() ? ENOENT : EILSEQ;
        return nullptr;
    }
    wchar_t wideMode[8] = {};
    for (std::size_t i = 0; mode[i] != '\0' && i + 1 < sizeof wideMode / sizeof wideMode[0]; ++i)
        wideMode[i] = wchar_t(mode[i]);
    return _wfopen(name.data(), wideMode);
}

int mayReplace(const std::string &path)
{
    const DWORD attributes = GetFileAttributesW(wide(path).data());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        return EACCES;
    return 0;
}

int createTemporaryBeside(const std::string &target, std::string *temporary, std::FILE **stream)
{
    const std::size_t slash = target.find_last_of("\\/");
    std::size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
    // C:name is name in drive C's current folder.
    if (slash == std::string::npos && target.size() >= 2 && target[1] == ':')
        nameAt = 2;
    const std::string folder = target.substr(0, nameAt);
    const std::string name = target.substr(nameAt);
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    unsigned long long seed = std::uint64_t(now.QuadPart) ^ (std::uint64_t(GetCurrentProcessId()) << 32);
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string made = folder + "." + name + ".";
        for (int i = 0; i < 6; ++i) {
            seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
            made += kLetters[(seed >> 33) % (sizeof kLetters - 1)];
        }
        // New, never an existing name; shared for deletion, so that an interrupt can remove it
        // while it is open. The folder's permissions are the new file's, as for any file made
        // there.
        const HANDLE handle = CreateFileW(wide(made).data(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                          nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            if (GetLastError() == ERROR_FILE_EXISTS || GetLastError() == ERROR_ALREADY_EXISTS)
                continue;
            return lastErrno();
        }
        const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
        std::FILE *opened = fd >= 0 ? _fdopen(fd, "wb") : nullptr;
        if (opened == nullptr) {
            const int failure = errno != 0 ? errno : EIO;
            if (fd >= 0)
                _close(fd);
            else
                CloseHandle(handle);
            DeleteFileW(wide(made).data());
            return failure;
        }
        *temporary = made;
        *stream = opened;
        return 0;
    }
    return EEXIST;
}

int syncToDisk(std::FILE *stream)
{
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    return FlushFileBuffers(handle) ? 0 : lastErrno();
}

int replaceWith(const std::string &temporary, const std::string &target)
{
    if (MoveFileExW(wide(temporary).data(), wide(target).data(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return 0;
    return lastErrno();
}

void syncFolderOf(const std::string &)
{
}

void removeFile(const std::string &path)
{
    DeleteFileW(wide(path).data());
}

void removeOnInterrupt(const std::string &temporary)
{
    const std::vector<wchar_t> name = wide(temporary);
    if (!g_temporary.give(name.data(), std::wcslen(name.data())))
        return;
    SetConsoleCtrlHandler(removeTemporaryOnInterrupt, TRUE);
}

void forgetOnInterrupt()
{
    g_temporary.withdraw();
    SetConsoleCtrlHandler(removeTemporaryOnInterrupt, FALSE);
}

void letSizeLimitFailWrites()
{
    // Windows has no file-size limit of a process's own.
}

} // namespace systemfiles
