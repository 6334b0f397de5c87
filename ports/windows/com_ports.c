/*
 * Gathers the COM ports into one growing array, first from the devices' entries under Enum, then
 * from the device map, then from the object manager's links. The order matters: read_entry adds a
 * port for an entry with a usable PortName, and mark_device_map looks among those before it adds
 * one of its own, so a mapped port keeps the names and key already read. Ports still unmarked are
 * asked of QueryDosDevice, and sorting comes last. A key or value that cannot be read is passed
 * over, so a survey reports no failure.
 */
#include "com_ports.h"

#include "list_room.h"
#include "port_name.h"

#include <windows.h>

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

static const wchar_t device_map[] = L"HARDWARE\\DEVICEMAP\\SERIALCOMM";
static const wchar_t devices[] = L"SYSTEM\\CurrentControlSet\\Enum";

unsigned com_port_number(const char *name)
{
    return elexs_port_device_number(name, strlen(name));
}

/* Stops at the first character that is no hex digit, the terminating zero among them, so a key cut
   short after VID_ is not read past its end. */
static int hex4(const char *text)
{
    for (int i = 0; i < 4; ++i) {
        if (!isxdigit((unsigned char)text[i]))
            return 0;
    }
    return 1;
}

void usb_identity_of_key(const char *key, char *usb_id, size_t id_capacity, char *serial,
                         size_t serial_capacity)
{
    usb_id[0] = '\0';
    serial[0] = '\0';
    const char *vid = strstr(key, "VID_");
    const char *pid = vid != NULL ? strstr(vid, "PID_") : NULL;
    if (vid == NULL || pid == NULL || !hex4(vid + 4) || !hex4(pid + 4))
        return;
    snprintf(usb_id, id_capacity, "%c%c%c%c:%c%c%c%c", tolower((unsigned char)vid[4]),
             tolower((unsigned char)vid[5]), tolower((unsigned char)vid[6]),
             tolower((unsigned char)vid[7]), tolower((unsigned char)pid[4]),
             tolower((unsigned char)pid[5]), tolower((unsigned char)pid[6]),
             tolower((unsigned char)pid[7]));
    /* PID_ and its four digits take eight characters, so this is what follows the product: '+' in
       an FTDIBUS key, a backslash in a plain USB key. Anything else, such as an '&' before a
       further part, leaves the serial empty and the vendor and product filled in. */
    const char *after = pid + 8;
    const char *found = NULL;
    size_t length = 0;
    if (*after == '+') {
        /* FTDIBUS\VID_0403+PID_6001+<serial><port letter>\0000 */
        found = after + 1;
        length = strcspn(found, "\\");
    } else if (*after == '\\') {
        found = after + 1;
        length = strcspn(found, "\\");
        if (memchr(found, '&', length) != NULL)
            length = 0;
    }
    if (found != NULL && length > 0)
        snprintf(serial, serial_capacity, "%.*s", (int)length, found);
}

/* The -1 has the terminating zero converted too. Text that does not fit becomes empty, not cut. */
static void utf8_of(const wchar_t *wide, char *text, size_t capacity)
{
    if (WideCharToMultiByte(CP_UTF8, 0, wide, -1, text, (int)capacity, NULL, NULL) <= 0)
        text[0] = '\0';
}

/* A REG_SZ value, zero-terminated whatever the registry holds, in UTF-8; 1 when it is there. */
static int text_value(HKEY key, const wchar_t *name, char *text, size_t capacity)
{
    wchar_t wide[COM_PORT_TEXT * 2];
    /* One wide character is held back from the registry for the zero written below; a value that
       needs more room fails and counts as not there. */
    DWORD type = 0, size = sizeof wide - sizeof(wchar_t);
    text[0] = '\0';
    if (RegQueryValueExW(key, name, NULL, &type, (BYTE *)wide, &size) != ERROR_SUCCESS
        || (type != REG_SZ && type != REG_EXPAND_SZ))
        return 0;
    wide[size / sizeof(wchar_t)] = L'\0';
    utf8_of(wide, text, capacity);
    return 1;
}

/* Growing may move the array, so a port pointer taken before this call must not be used after it.
   The new port starts with empty texts, not present and without a latency; callers fill in what
   they find. */
static struct com_port *add_port(struct com_ports *list, unsigned number)
{
    void *ports = list->ports;
    if (list_room_for_one(&ports, &list->capacity, list->count, sizeof *list->ports) != 0)
        return NULL;
    list->ports = ports;
    struct com_port *port = &list->ports[list->count++];
    memset(port, 0, sizeof *port);
    port->number = number;
    port->latency_ms = COM_PORT_NO_LATENCY;
    return port;
}

/* A device's entry under Enum (enumerator\hardware\instance) that names a COM port. */
static void read_entry(HKEY entry, const wchar_t *key_name, struct com_ports *list)
{
    HKEY parameters;
    if (RegOpenKeyExW(entry, L"Device Parameters", 0, KEY_READ, &parameters) != ERROR_SUCCESS)
        return;
    char name[COM_PORT_TEXT];
    const unsigned number =
        text_value(parameters, L"PortName", name, sizeof name) ? com_port_number(name) : 0;
    struct com_port *port = number != 0 ? add_port(list, number) : NULL;
    if (port != NULL) {
        DWORD latency = 0, type = 0, size = sizeof latency;
        /* Anything but a REG_DWORD leaves COM_PORT_NO_LATENCY, which set_latency takes as a driver
           without the timer. */
        if (RegQueryValueExW(parameters, L"LatencyTimer", NULL, &type, (BYTE *)&latency, &size)
                == ERROR_SUCCESS
            && type == REG_DWORD)
            port->latency_ms = (long)latency;
        text_value(entry, L"FriendlyName", port->friendly, sizeof port->friendly);
        utf8_of(key_name, port->key, sizeof port->key);
        usb_identity_of_key(port->key, port->usb_id, sizeof port->usb_id, port->serial,
                            sizeof port->serial);
    }
    RegCloseKey(parameters);
}

/* The entries below key, depth levels under Enum (enumerator, device, instance), each read with
 * its path below Enum. */
static void each_subkey(HKEY key, const wchar_t *path, int depth, struct com_ports *list)
{
    wchar_t name[256];
    for (DWORD index = 0;; ++index) {
        /* RegEnumKeyExW overwrites length with the name's own, so it is set to the full room each
           time round. */
        DWORD length = sizeof name / sizeof name[0];
        if (RegEnumKeyExW(key, index, name, &length, NULL, NULL, NULL, NULL) != ERROR_SUCCESS)
            break;
        wchar_t below[COM_PORT_TEXT * 2];
        /* The empty path of the first level gets no backslash: USB, then USB\VID_0403&PID_6001,
           then USB\VID_0403&PID_6001\A50285BI. A path too long for the buffer is skipped with all
           below it. */
        if (swprintf(below, sizeof below / sizeof below[0], path[0] != L'\0' ? L"%ls\\%ls" : L"%ls%ls",
                     path, name) < 0)
            continue;
        HKEY sub;
        if (RegOpenKeyExW(key, name, 0, KEY_READ, &sub) != ERROR_SUCCESS)
            continue;
        if (depth == 2)
            read_entry(sub, below, list);
        else
            each_subkey(sub, below, depth + 1, list);
        RegCloseKey(sub);
    }
}

static void mark_device_map(struct com_ports *list)
{
    HKEY map;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, device_map, 0, KEY_READ, &map) != ERROR_SUCCESS)
        return;
    for (DWORD index = 0;; ++index) {
        wchar_t name[256], data[64];
        DWORD name_length = sizeof name / sizeof name[0], type = 0, size = sizeof data - sizeof(wchar_t);
        const LONG read = RegEnumValueW(map, index, name, &name_length, NULL, &type, (BYTE *)data, &size);
        if (read == ERROR_NO_MORE_ITEMS)
            break;
        if (read != ERROR_SUCCESS || type != REG_SZ)
            continue;
        data[size / sizeof(wchar_t)] = L'\0';
        char port_name[64];
        utf8_of(data, port_name, sizeof port_name);
        const unsigned number = com_port_number(port_name);
        if (number == 0)
            continue;
        struct com_port *port = NULL;
        for (size_t i = 0; i < list->count; ++i) {
            /* An empty mapped_as means that no map value has claimed this port yet, so two values
               with the same number mark two ports. */
            if (list->ports[i].number == number && list->ports[i].mapped_as[0] == '\0') {
                port = &list->ports[i];
                break;
            }
        }
        if (port == NULL)
            port = add_port(list, number);
        if (port == NULL)
            break;
        port->present = 1;
        utf8_of(name, port->mapped_as, sizeof port->mapped_as);
    }
    RegCloseKey(map);
}

/* \\.\COMn is a link of the object manager's while the port is there. */
static int dos_device_there(unsigned number)
{
    /* The largest unsigned gives COM4294967295, 13 characters and the zero, so 16 are enough. */
    wchar_t name[16], target[512];
    swprintf(name, sizeof name / sizeof name[0], L"COM%u", number);
    return QueryDosDeviceW(name, target, sizeof target / sizeof target[0]) != 0;
}

/* For two ports of one number, right minus left puts the present one first: left 1 against right 0
   gives 0 - 1, below zero. */
static int by_number(const void *a, const void *b)
{
    const struct com_port *left = a, *right = b;
    if (left->number != right->number)
        return left->number < right->number ? -1 : 1;
    return right->present - left->present;
}

void com_ports_survey(struct com_ports *list)
{
    memset(list, 0, sizeof *list);
    HKEY enumerators;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, devices, 0, KEY_READ, &enumerators) == ERROR_SUCCESS) {
        each_subkey(enumerators, L"", 0, list);
        RegCloseKey(enumerators);
    }
    mark_device_map(list);
    for (size_t i = 0; i < list->count; ++i) {
        if (!list->ports[i].present)
            list->ports[i].present = dos_device_there(list->ports[i].number);
    }
    /* An empty list has a NULL array, which qsort is not to be given. */
    if (list->count > 1)
        qsort(list->ports, list->count, sizeof *list->ports, by_number);
}

/* Pointers that com_port_find gave end with the array. The zeroed list may be freed again or
   searched, and then finds nothing. */
void com_ports_free(struct com_ports *list)
{
    free(list->ports);
    memset(list, 0, sizeof *list);
}

const struct com_port *com_port_find(const struct com_ports *list, unsigned number)
{
    const struct com_port *first = NULL;
    for (size_t i = 0; i < list->count; ++i) {
        if (list->ports[i].number != number)
            continue;
        if (list->ports[i].present)
            return &list->ports[i];
        if (first == NULL)
            first = &list->ports[i];
    }
    return first;
}
