/*
 * Matches a whole text against the form of a port name and gives its number, with 0 for no match.
 * The public functions check the prefix, in capitals or in either case, and share one digit
 * parser, which relies on that check.
 */
#include "port_name.h"

#include <string.h>

static unsigned number_after_com(const char *name, size_t length)
{
    /* At most three digits: the value stays far from overflow whatever the input. */
    if (length < 4 || length > 6 || name[3] == '0')
        return 0;
    unsigned number = 0;
    for (size_t i = 3; i < length; ++i) {
        if (name[i] < '0' || name[i] > '9')
            return 0;
        number = number * 10 + (unsigned)(name[i] - '0');
    }
    /* COM255 gives 255, while COM256 gets through the digit loop and is refused here. */
    return number >= 1 && number <= ELEXS_MAX_PORT_NUMBER ? number : 0;
}

unsigned elexs_port_name_number(const char *name, size_t length)
{
    if (length < 3 || name[0] != 'C' || name[1] != 'O' || name[2] != 'M')
        return 0;
    return number_after_com(name, length);
}

static int is_letter(char c, char capital)
{
    return c == capital || c == capital + ('a' - 'A');
}

unsigned elexs_port_name_number_any_case(const char *name, size_t length)
{
    if (length < 3 || !is_letter(name[0], 'C') || !is_letter(name[1], 'O') || !is_letter(name[2], 'M'))
        return 0;
    return number_after_com(name, length);
}

unsigned elexs_port_device_number(const char *text, size_t length)
{
    /* The length test comes first, so memcmp reads only bytes the text has. */
    if (length > 4 && memcmp(text, "\\\\.\\", 4) == 0)
        return elexs_port_name_number_any_case(text + 4, length - 4);
    return elexs_port_name_number_any_case(text, length);
}
