// The C library's UTC calendar, as each system names it (posix/, windows/): timegm and gmtime_r
// on POSIX, _mkgmtime and gmtime_s on Windows.
#pragma once

#include <ctime>

namespace linelog {

// The time of fields taken as UTC, fields made whole (a day past its month's end moves on into
// the next month, as timegm does); -1 when it cannot be.
time_t utcTimeOf(struct tm *fields);

// The UTC fields of seconds; false when the calendar has none for it.
bool utcFieldsOf(time_t seconds, struct tm *fields);

} // namespace linelog
