/*
 * Opens a folder, refusing anything else, and leaves the descriptor open for the caller.
 */
#include "RecordFolderListing.h"

#include <fcntl.h>
#include <unistd.h>

elexs_folder openRecordFolderForListing(const std::string &folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return fd < 0 ? ELEXS_NO_FOLDER : elexs_folder(fd);
}
