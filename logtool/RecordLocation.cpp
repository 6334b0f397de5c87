#include "RecordLocation.h"

#include "record_config.h"
#include "record_setting.h"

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
            files.push_back(folder + '/' + entry->d_name);
    }
    closedir(listing);
    std::sort(files.begin(), files.end());
    return files;
}
