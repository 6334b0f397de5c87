/*
 * Makes and removes the symbolic link to the terminal; a new link is built under a temporary name
 * and then renamed over the old one.
 */
#include "StableLink.h"

#include <cerrno>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace devsim {

void pointLink(const std::string &path, const std::string &target)
{
    struct stat existing{};
    if (::lstat(path.c_str(), &existing) == 0 && !S_ISLNK(existing.st_mode))
        throw std::system_error(EEXIST, std::generic_category(),
                                path + " exists and is not a symbolic link; not replacing it");

    // The process id keeps two simulators' temporary names apart; a leftover of the same name
    // would make symlink fail.
    const std::string temporary = path + ".new." + std::to_string(::getpid());
    ::unlink(temporary.c_str());
    if (::symlink(target.c_str(), temporary.c_str()) != 0)
        throw std::system_error(errno, std::generic_category(), "cannot create link " + path);
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        // The unlink below may overwrite errno.
        const int error = errno;
        ::unlink(temporary.c_str());
        throw std::system_error(error, std::generic_category(), "cannot create link " + path);
    }
}

void removeLink(const std::string &path, const std::string &target)
{
    // readlink writes no terminating null, so n gives the length; a target too long for the buffer
    // comes back cut, does not match, and the link stays.
    char pointed[4096];
    const ssize_t n = ::readlink(path.c_str(), pointed, sizeof pointed - 1);
    if (n < 0)
        return;
    if (std::string(pointed, static_cast<size_t>(n)) == target)
        ::unlink(path.c_str());
}

} // namespace devsim
