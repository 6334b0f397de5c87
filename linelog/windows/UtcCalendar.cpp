/*
 * Converts both ways in UTC; Microsoft's gmtime_s takes the destination first.
 */
#include "UtcCalendar.h"

namespace linelog {

time_t utcTimeOf(struct tm *fields)
{
    return _mkgmtime(fields);
}

bool utcFieldsOf(time_t seconds, struct tm *fields)
{
    return gmtime_s(fields, &seconds) == 0;
}

} // namespace linelog
