#include "settings.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

int elexs_parse_read_timeout(const char *text, int *ms)
{
    if (text == NULL || *text == '\0')
        return 0;
    long value = 0;
    for (const char *p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9')
            return 0;
        value = value * 10 + (*p - '0');
        if (value > ELEXS_MAX_READ_TIMEOUT_MS)
            return 0; /* also stops the sum long before it could overflow */
    }
    if (value < 1)
        return 0;
    *ms = (int)value;
    return 1;
}

void elexs_port_variable(unsigned port, char *name, size_t capacity)
{
    snprintf(name, capacity, "ELEXS_COM%u", port);
}

int elexs_device_path(unsigned port, const char *value, char *path, size_t capacity)
{
    int needed;
    if (value != NULL && *value != '\0')
        needed = snprintf(path, capacity, "%s", value);
    else
        needed = snprintf(path, capacity, "/dev/ttyS%u", port > 0 ? port - 1 : 0);
    if (needed < 0 || (size_t)needed >= capacity) {
        if (capacity > 0)
            path[0] = '\0';
        return ENAMETOOLONG;
    }
    return 0;
}
