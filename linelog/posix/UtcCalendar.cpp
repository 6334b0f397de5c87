/*
 * Converts between seconds and UTC fields, untouched by the TZ setting.
 */
#include "UtcCalendar.h"

namespace linelog {

time_t utcTimeOf(struct tm *fields)
{
    return timegm(fields);
}

bool utcFieldsOf(time_t seconds, struct tm *fields)
{
    return gmtime_r(&seconds, fields) != nullptr;
}

} // namespace linelog
