/*
 * Carries out the latency command: checks both words, surveys the ports, and writes the new timer
 * under the found port's Enum key. A word that will not do gives exit status 2 before the survey;
 * a port that cannot be set or a write that fails gives 1. The survey only reads, so the right to
 * change the registry is first needed in write_timer. A success changes the stored value alone,
 * hence the message to plug the adapter in again.
 */
#include "latency_command.h"

#include "com_ports.h"
#include "listing.h"
#include "ports_words.h"

#include <windows.h>

#include <stdio.h>
#include <string.h>
#include <wchar.h>

/* What an FTDI-style driver's Advanced page offers. */
enum { LATENCY_LEAST_MS = 1, LATENCY_MOST_MS = 255 };

/* 0 stands for refused, as it is below the least timer allowed. At most three digits are taken, so
   value stays under 1000 and cannot overflow: "16" goes 1, then 16; "256" is over the most and
   gives 0; "016" is refused for its leading zero. */
static unsigned milliseconds_of(const char *text)
{
    unsigned value = 0;
    if (text[0] == '\0' || text[0] == '0' || strlen(text) > 3)
        return 0;
    for (const char *p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9')
            return 0;
        value = value * 10 + (unsigned)(*p - '0');
    }
    return value <= LATENCY_MOST_MS ? value : 0;
}

/* 0, or the Windows error of the write. */
static LONG write_timer(const char *key, unsigned milliseconds)
{
    wchar_t entry[COM_PORT_TEXT * 2], path[COM_PORT_TEXT * 3];
    if (MultiByteToWideChar(CP_UTF8, 0, key, -1, entry, sizeof entry / sizeof entry[0]) <= 0)
        return ERROR_INVALID_NAME;
    /* entry holds at most 511 characters and the fixed text adds 48, so the 768 of path are
       enough. */
    swprintf(path, sizeof path / sizeof path[0],
             L"SYSTEM\\CurrentControlSet\\Enum\\%ls\\Device Parameters", entry);
    HKEY parameters;
    LONG result = RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_SET_VALUE, &parameters);
    if (result != ERROR_SUCCESS)
        return result;
    const DWORD value = milliseconds;
    result = RegSetValueExW(parameters, L"LatencyTimer", 0, REG_DWORD, (const BYTE *)&value,
                            sizeof value);
    RegCloseKey(parameters);
    return result;
}

int set_latency(const char *port_text, const char *milliseconds_text)
{
    const unsigned number = com_port_number(port_text);
    if (number == 0) {
        tell_not_a_device_name(port_text);
        return 2;
    }
    const unsigned milliseconds = milliseconds_of(milliseconds_text);
    if (milliseconds < LATENCY_LEAST_MS) {
        fprintf(stderr, "velorin-ports: \"%s\" is no latency timer: give the milliseconds, %d to %d\n",
                milliseconds_text, LATENCY_LEAST_MS, LATENCY_MOST_MS);
        return 2;
    }
    struct com_ports ports;
    com_ports_survey(&ports);
    const struct com_port *port = com_port_find(&ports, number);
    int status = 0;
    /* A port the device map alone lists has no key, so there is no place to write its timer. */
    if (port == NULL || port->key[0] == '\0') {
        fprintf(stderr, "velorin-ports: Windows has no adapter at COM%u%s\n", number,
                port != NULL ? " whose driver tells of it" : "");
        status = 1;
    } else if (port->latency_ms == COM_PORT_NO_LATENCY) {
        /* RegSetValueExW would create a missing value, so a port without one is turned away before
           the write. */
        fprintf(stderr, "velorin-ports: COM%u's driver keeps no latency timer (%s has no Device "
                        "Parameters\\LatencyTimer): it is no FTDI-style adapter; nothing changed\n",
                number, port->friendly[0] != '\0' ? port->friendly : port->key);
        status = 1;
    } else {
        const LONG result = write_timer(port->key, milliseconds);
        if (result == ERROR_ACCESS_DENIED) {
            fprintf(stderr, "velorin-ports: COM%u's latency timer is the system's: run "
                            "velorin-ports.exe latency COM%u %u from a console run as "
                            "administrator\n",
                    number, number, milliseconds);
            status = 1;
        } else if (result != ERROR_SUCCESS) {
            fprintf(stderr, "velorin-ports: cannot set COM%u's latency timer (Windows error %ld)\n",
                    number, (long)result);
            status = 1;
        } else {
            /* latency_ms was read by the survey before the write, so it is the old timer. */
            printf("COM%u's latency timer: %ld ms -> %u ms (%s)\n", number, port->latency_ms,
                   milliseconds, port->friendly[0] != '\0' ? port->friendly : port->key);
            printf("unplug the adapter and plug it in again: its driver reads the timer when the "
                   "adapter comes\n");
            print_latency_advice(number, (long)milliseconds);
        }
    }
    com_ports_free(&ports);
    return status;
}
