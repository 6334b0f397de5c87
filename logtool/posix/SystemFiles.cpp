// velorin-log's files on POSIX: stat's device and inode, mkostemp beside the file, fsync and
// rename; signals remove the temporary file.
#include "SystemFiles.h"

#include "InterruptName.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>

namespace systemfiles {

namespace {

// The temporary file being written, for the signal handler: Ctrl-C while a long record is read
// must not leave it behind.
InterruptName<char, PATH_MAX + 1> g_temporary;

// Runs as a signal handler, so it keeps to calls POSIX allows there: unlink, signal and raise.
void removeTemporaryAndDie(int signal)
{
    if (const char *temporary = g_temporary.given())
        ::unlink(temporary);
    // The default action must be back before the signal is raised again, or this handler would be
    // entered once more; the command then dies of the signal itself, which its parent can see in
    // the wait status.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// got is what stat or fstat returned; on failure the defaults stand, so exists is false and the
// ids are 0.
FileStatus fromStat(int got, const struct stat &status)
{
    FileStatus file;
    if (got != 0)
        return file;
    file.exists = true;
    file.regular = S_ISREG(status.st_mode);
    file.volume = static_cast<std::uint64_t>(status.st_dev);
    file.index = static_cast<std::uint64_t>(status.st_ino);
    return file;
}

mode_t newFileMode()
{
    // umask tells the mask only by replacing it, so it is set to 0 and put straight back. A mask
    // of 022 gives 0666 & ~022 = 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

bool sameFile(const FileStatus &a, const FileStatus &b)
{
    // Two missing files both have volume 0 and index 0; without the exists tests they would pass
    // for one file.
    return a.exists && b.exists && a.volume == b.volume && a.index == b.index;
}

FileStatus statusOf(const std::string &path)
{
    struct stat status {};
    // status goes in by reference, so fromStat reads it after stat has filled it, whichever
    // argument is evaluated first.
    return fromStat(::stat(path.c_str(), &status), status);
}

FileStatus statusOfStandardInput()
{
    struct stat status {};
    return fromStat(::fstat(STDIN_FILENO, &status), status);
}

FileStatus statusOfStandardOutput()
{
    struct stat status {};
    return fromStat(::fstat(STDOUT_FILENO, &status), status);
}

std::FILE *openFile(const std::string &path, const char *mode)
{
    return std::fopen(path.c_str(), mode);
}

int mayReplace(const std::string &path)
{
    // rename asks for write permission on the folder, not on the file it replaces, so a read-only
    // target has to be caught here. A missing path gives ENOENT.
    return ::access(path.c_str(), W_OK) == 0 ? 0 : errno;
}

int createTemporaryBeside(const std::string &target, std::string *temporary, std::FILE **stream)
{
    struct stat old {};
    const bool existed = ::stat(target.c_str(), &old) == 0;
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    // "out/table.csv" gives "out/.table.csv.XXXXXX": in the same folder, because rename cannot
    // cross file systems.
    std::string made = folder + "." + name + ".XXXXXX";
    // mkostemp writes the letters it chose over the X's in made itself, which from here on is the
    // real name.
    const int fd = ::mkostemp(made.data(), O_CLOEXEC);
    if (fd < 0)
        return errno;
    // The mode the file had, or the one a new file gets, rather than mkstemp's 0600.
    int failure = ::fchmod(fd, existed ? (old.st_mode & 07777) : newFileMode()) == 0 ? 0 : errno;
    std::FILE *opened = failure == 0 ? ::fdopen(fd, "wb") : nullptr;
    // Null after a failed fchmod as well as a failed fdopen. The errno value is saved before close
    // and unlink, which may change it.
    if (opened == nullptr) {
        if (failure == 0)
            failure = errno;
        ::close(fd);
        ::unlink(made.c_str());
        return failure;
    }
    *temporary = made;
    *stream = opened;
    return 0;
}

int syncToDisk(std::FILE *stream)
{
    return ::fsync(::fileno(stream)) == 0 ? 0 : errno;
}

int replaceWith(const std::string &temporary, const std::string &target)
{
    return ::rename(temporary.c_str(), target.c_str()) == 0 ? 0 : errno;
}

void syncFolderOf(const std::string &file)
{
    const std::size_t slash = file.rfind('/');
    // The slash is kept, so that "/table.csv" gives "/" rather than an empty name.
    const std::string folder = slash == std::string::npos ? std::string(".") : file.substr(0, slash + 1);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

void removeFile(const std::string &path)
{
    ::unlink(path.c_str());
}

void removeOnInterrupt(const std::string &temporary)
{
    // The name is stored before any handler is installed, so a handler that runs finds it; if it
    // is not taken, the signals are left as they were.
    if (!g_temporary.give(temporary.c_str(), temporary.size()))
        return;
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction current {};
        // A signal ignored by whoever started the command (nohup) stays ignored.
        if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler != SIG_IGN)
            std::signal(signal, removeTemporaryAndDie);
    }
}

void forgetOnInterrupt()
{
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction current {};
        // Only signals still set to this file's handler are reset, so one that was ignored from
        // the start stays ignored.
        if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == removeTemporaryAndDie)
            std::signal(signal, SIG_DFL);
    }
    // Withdrawn last: a signal arriving during the loop above may still need the name.
    g_temporary.withdraw();
}

void letSizeLimitFailWrites()
{
    // With the signal ignored, a write past the limit returns EFBIG.
    std::signal(SIGXFSZ, SIG_IGN);
}

} // namespace systemfiles
