/*
 * Finds the record's files: the library's configuration names the folder, the library lists it,
 * and the bare names become full paths. Both public listings share one routine and differ in whose
 * files they ask for.
 */
#include "RecordLocation.h"
#include "RecordFolderListing.h"

#include "files.h"
#include "record_folder.h"
#include "record_setting.h"
#include "settings.h"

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
    const elexs_folder opened = openRecordFolderForListing(folder);
    // A folder that cannot be opened gives empty holdings, the same as an empty one.
    if (opened == ELEXS_NO_FOLDER)
        return holdings;
    elexs_record_file *files = nullptr;
    const long count = elexs_record_list_files(opened, ownOnly ? 1 : 0, &files);
    elexs_folder_close(opened);
    for (long i = 0; i < count; ++i) {
        holdings.files.push_back(folder + elexs_separator + files[i].name);
        holdings.bytes += files[i].held;
    }
    // Names and sizes have been copied into holdings by now, so the library's list can go.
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
