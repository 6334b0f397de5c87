/* Room for one more item at the end of a list that grows by doubling: velorin-ports' lists of
 * ports and devices, the record folder's files. */
#ifndef ELEXS_LIST_ROOM_H
#define ELEXS_LIST_ROOM_H

#include <stdlib.h>

/* Makes *items (count used of *capacity, each item_size bytes) hold one more; 0, or -1 when
 * memory is short, with the list as it was. */
static inline int list_room_for_one(void **items, size_t *capacity, size_t count, size_t item_size)
{
    if (count < *capacity)
        return 0;
    const size_t grown = *capacity == 0 ? 8 : *capacity * 2;
    void *more = realloc(*items, grown * item_size);
    if (more == NULL)
        return -1;
    *items = more;
    *capacity = grown;
    return 0;
}

#endif
