/* Which libELEXS.so the system's loader hands out for the bare name, the search that follows the
 * program's own folders: its path on standard output, nothing when there is none. Run it with the
 * environment of the search in question, LD_LIBRARY_PATH included. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <link.h>
#include <stdio.h>

int main(void)
{
    void *library = dlopen("libELEXS.so", RTLD_LAZY | RTLD_LOCAL);
    if (library == NULL)
        return 0;
    struct link_map *map = NULL;
    if (dlinfo(library, RTLD_DI_LINKMAP, &map) == 0 && map != NULL && map->l_name[0] != '\0')
        printf("%s\n", map->l_name);
    else
        printf("libELEXS.so\n");
    return 0;
}
