#include "RecordLocation.h"

#include "record_folder.h"
#include "record_setting.h"
#include "settings.h"

#include <fcntl.h>
#include <unistd.h>

std::string recordFolder()
{
    elexs_record_config config;
    elexs_read_record_config(&config);
    return config.folder;
}

namespace {

// The folder's record files, listed by the library's own routine.
RecordHoldings listed(bool ownOnly)
{
    RecordHoldings holdings;
    const std::string folder = recordFolder();
    if (folder.empty())
        return holdings;
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return holdings;
    elexs_record_file *files = nullptr;
    const long count = elexs_record_list_files(fd, ownOnly ? 1 : 0, &files);
    ::close(fd);
    for (long i = 0; i < count; ++i) {
        holdings.files.push_back(folder + '/' + files[i].name);
        holdings.bytes += files[i].held;
    }
    elexs_record_free_files(files, count);
    return holdings;
}

} // namespace

std::vector<std::string> recordFiles()
{
    return listed(false).files;
}

RecordHoldings recordHoldings()
{
    return listed(true);
}
