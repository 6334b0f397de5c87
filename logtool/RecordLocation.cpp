// Stand-in until the record's own location code is merged: the default folder only.
#include "RecordLocation.h"

#include <dirent.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

std::string recordFolder()
{
    const char *state = std::getenv("XDG_STATE_HOME");
    if (state != nullptr && state[0] == '/')
        return std::string(state) + "/elexs";
    const char *home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/')
        return std::string(home) + "/.local/state/elexs";
    return "";
}

std::vector<std::string> recordFiles()
{
    std::vector<std::string> files;
    const std::string folder = recordFolder();
    DIR *dir = folder.empty() ? nullptr : opendir(folder.c_str());
    if (dir == nullptr)
        return files;
    while (const dirent *entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.rfind("record-", 0) == 0 && name.size() > 4 && name.compare(name.size() - 4, 4, ".log") == 0
            && entry->d_type == DT_REG)
            files.push_back(folder + "/" + name);
    }
    closedir(dir);
    std::sort(files.begin(), files.end());
    return files;
}
