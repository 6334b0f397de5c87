/*
 * Finds which other processes hold a device by matching its inode against the kernel's lock table
 * and against the open descriptors of each process it can look into. Both searches add to one
 * caller-supplied array through holder_for, so a process that has the device open and locked
 * appears once with both flags set. Anything that cannot be read is skipped silently, which means
 * an empty result is no proof that the device is unused.
 */
#include "holders.h"

#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

/* The holder entry for pid, made (with the program's name) the first time pid is seen; NULL once
 * capacity holders are found. */
static struct holder *holder_for(pid_t pid, struct holder *holders, size_t *count,
                                 size_t capacity)
{
    /* Looked up before the capacity check, so a process already listed can still gain its second
       flag when the array is full. */
    for (size_t i = 0; i < *count; ++i) {
        if (holders[i].pid == pid)
            return &holders[i];
    }
    if (*count == capacity)
        return NULL;
    struct holder *holder = &holders[(*count)++];
    memset(holder, 0, sizeof *holder);
    holder->pid = pid;
    char comm[64];
    snprintf(comm, sizeof comm, "/proc/%d/comm", (int)pid);
    FILE *file = fopen(comm, "re");
    if (file != NULL) {
        if (fgets(holder->name, sizeof holder->name, file) == NULL)
            holder->name[0] = '\0';
        /* The kernel ends the name with a newline, which is cut here; if the file cannot be
           opened, the name stays empty from the memset. */
        holder->name[strcspn(holder->name, "\n")] = '\0';
        fclose(file);
    }
    return holder;
}

/* Lines like "1: FLOCK  ADVISORY  WRITE 812 00:05:87 0 EOF": the lock's file is
 * <major>:<minor>:<inode> of the file system that holds the node, major and minor in hex.
 * Lines of programs waiting for a lock ("1: -> FLOCK ...") hold nothing. */
static void find_locks(const struct stat *node, struct holder *holders, size_t *count,
                       size_t capacity)
{
    FILE *locks = fopen("/proc/locks", "re");
    if (locks == NULL)
        return;
    char line[256];
    while (fgets(line, sizeof line, locks) != NULL) {
        char kind[16];
        int pid = 0;
        unsigned major_number = 0, minor_number = 0;
        unsigned long inode = 0;
        /* The starred fields are not counted, so a full match gives 5. In a waiting line "->"
           lands in kind and "WRITE" meets %d, so the match stops at 1 and the line is dropped. */
        if (sscanf(line, "%*d: %15s %*s %*s %d %x:%x:%lu", kind, &pid, &major_number,
                   &minor_number, &inode) != 5
            || strcmp(kind, "FLOCK") != 0)
            continue;
        /* Compares st_dev, the file system the node lies on, not st_rdev, the device it stands
           for, because the lock table identifies files by inode. */
        if (major_number != major(node->st_dev) || minor_number != minor(node->st_dev)
            || inode != node->st_ino || pid == getpid())
            continue;
        struct holder *holder = holder_for(pid, holders, count, capacity);
        if (holder != NULL)
            holder->locked = 1;
    }
    fclose(locks);
}

static int is_number(const char *text)
{
    /* Picks out the process folders in /proc and the descriptors in fd, leaving out names such as
       "self", "." and "..". */
    return text[0] != '\0' && text[strspn(text, "0123456789")] == '\0';
}

/* stat() of /proc/<pid>/fd/<n> gives the file the descriptor stands for without opening it. */
static int has_open(const char *pid, const struct stat *node)
{
    char folder_path[300];
    snprintf(folder_path, sizeof folder_path, "/proc/%s/fd", pid);
    DIR *folder = opendir(folder_path);
    if (folder == NULL)
        return 0;
    int found = 0;
    const struct dirent *entry;
    while (!found && (entry = readdir(folder)) != NULL) {
        if (!is_number(entry->d_name))
            continue;
        char link[600];
        struct stat file;
        snprintf(link, sizeof link, "%s/%s", folder_path, entry->d_name);
        /* Device and inode together identify the file, so a program that opened it through a
           symbolic link is found too. */
        found = stat(link, &file) == 0 && file.st_dev == node->st_dev
                && file.st_ino == node->st_ino;
    }
    closedir(folder);
    return found;
}

static void find_open_files(const struct stat *node, struct holder *holders, size_t *count,
                            size_t capacity)
{
    DIR *proc = opendir("/proc");
    if (proc == NULL)
        return;
    const pid_t self = getpid();
    const struct dirent *entry;
    while ((entry = readdir(proc)) != NULL) {
        if (!is_number(entry->d_name) || atoi(entry->d_name) == self)
            continue;
        if (!has_open(entry->d_name, node))
            continue;
        /* Full capacity does not end the scan: later processes may already be in the array from
           the lock search and still need their open flag. */
        struct holder *holder = holder_for(atoi(entry->d_name), holders, count, capacity);
        if (holder != NULL)
            holder->open = 1;
    }
    closedir(proc);
}

size_t find_holders(const char *path, struct holder *holders, size_t capacity)
{
    struct stat node;
    /* Follows links, so a stable alias leads to the node that programs really have open. */
    if (stat(path, &node) != 0)
        return 0;
    size_t count = 0;
    find_locks(&node, holders, &count, capacity);
    find_open_files(&node, holders, &count, capacity);
    return count;
}

void describe_holders(const struct holder *holders, size_t count, char *text, size_t capacity)
{
    size_t length = 0;
    text[0] = '\0';
    for (size_t i = 0; i < count && length < capacity; ++i) {
        /* A holder without a name comes out as "(pid 812)", one with a name as "velorin (pid
           812)". */
        const int n = snprintf(text + length, capacity - length, "%s%s%spid %d%s)",
                               i > 0 ? ", " : "", holders[i].name,
                               holders[i].name[0] != '\0' ? " (" : "(", (int)holders[i].pid,
                               holders[i].locked ? ", locked" : "");
        if (n < 0)
            break;
        /* snprintf returns the length the whole text needed, so after truncation length reaches or
           passes capacity. The loop condition then stops before capacity - length could wrap
           around. */
        length += (size_t)n;
    }
}
