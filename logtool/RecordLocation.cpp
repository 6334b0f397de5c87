#include "RecordLocation.h"

#include "record_folder.h"
#include "record_setting.h"
#include "settings.h"

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::string recordFolder()
{
    elexs_record_config config;
    elexs_read_record_config(&config);
    return config.folder;
}

std::vector<std::string> recordFiles()
{
    struct Found {
        std::string name;
        timespec written;
    };
    std::vector<Found> found;
    std::vector<std::string> files;
    const std::string folder = recordFolder();
    if (folder.empty())
        return files;
    DIR *listing = opendir(folder.c_str());
    if (listing == nullptr)
        return files;
    const int fd = dirfd(listing);
    for (dirent *entry = readdir(listing); entry != nullptr; entry = readdir(listing)) {
        struct stat info {};
        if (elexs_is_record_file_name(entry->d_name)
            && fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode))
            found.push_back({entry->d_name, info.st_mtim});
    }
    closedir(listing);
    std::sort(found.begin(), found.end(), [](const Found &a, const Found &b) {
        return elexs_record_file_order(&a.written, a.name.c_str(), &b.written, b.name.c_str()) < 0;
    });
    for (const Found &file : found)
        files.push_back(folder + '/' + file.name);
    return files;
}
