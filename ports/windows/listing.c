/*
 * Surveys the machine's COM ports once and prints from that one survey twice: first a block for
 * each port, then the names part, which calls back into describe_state for the state of each path
 * it shows. Both parts try a real open on ports the survey marks present, so "free" or "in use" is
 * the state at that moment, while names, USB ids and latency come from the survey. The survey has
 * to outlive both parts and is freed only after the second.
 */
#include "listing.h"

#include "com_ports.h"
#include "names_listing.h"
#include "port_names.h"
#include "port_open.h"

#include <stdio.h>
#include <string.h>

/* The Start cycle reads 23 samples, each after an acknowledgement (protocol/DeviceBytes.h,
 * kStartSampleCount); an FTDI-style adapter holds each one for its latency timer. */
enum { START_CYCLE_READS = 23, LATENCY_WORTH_LOWERING_MS = 2, LATENCY_ADVISED_MS = 1 };

/* The program opens COM4 at its start. */
enum { PROGRAM_START_PORT = 4 };

void print_latency_advice(unsigned port, long latency_ms)
{
    /* At 2 ms or less the gain is too small to advise on. A 16 ms timer passes, and is told 16 *
       23 = 368 ms for each Start cycle. */
    if (latency_ms <= LATENCY_WORTH_LOWERING_MS)
        return;
    printf("        it holds each answer up to %ld ms: about %ld ms more for each Start cycle's %d "
           "reads\n",
           latency_ms, latency_ms * START_CYCLE_READS, START_CYCLE_READS);
    printf("        lower it to %d ms: the port's Properties, Port Settings, Advanced, Latency "
           "Timer;\n"
           "        or from an administrator's console: velorin-ports.exe latency COM%u %d\n",
           LATENCY_ADVISED_MS, port, LATENCY_ADVISED_MS);
}

/* The port that the program's COMn opens now, 0 when it is no COM port of this machine's. */
static unsigned program_port(unsigned name)
{
    char path[ELEXS_PATH_CAPACITY];
    struct elexs_port_origin origin;
    if (elexs_resolve_port(name, path, sizeof path, &origin) != 0)
        return 0;
    return com_port_number(path);
}

static void show_port(const struct com_port *port)
{
    char line[2048];
    int used = snprintf(line, sizeof line, "  COM%-3u %s", port->number,
                        port->friendly[0] != '\0' ? port->friendly : port->mapped_as);
    if (port->usb_id[0] != '\0')
        used += snprintf(line + used, sizeof line - (size_t)used, "  USB %s", port->usb_id);
    if (port->serial[0] != '\0')
        used += snprintf(line + used, sizeof line - (size_t)used, "  serial %s", port->serial);
    /* An absent port ends here, before any open is tried and without latency or set advice. */
    if (!port->present) {
        printf("%s  not plugged in (Windows keeps COM%u for this adapter)\n", line, port->number);
        return;
    }
    char why[512], state[600];
    const enum port_open_result open = try_port_open(port->number, why, sizeof why);
    describe_port_open(open, why, state, sizeof state);
    printf("%s  %s\n", line, state);
    if (port->latency_ms != COM_PORT_NO_LATENCY) {
        printf("        latency timer %ld ms (Device Parameters\\LatencyTimer)\n", port->latency_ms);
        print_latency_advice(port->number, port->latency_ms);
    }
    /* Only a port with a USB id gets the lines on the program's port; others stop after state and
       latency. */
    if (port->usb_id[0] == '\0')
        return;
    /* Resolved afresh for each port: if COM4 leads to \\.\COM5, the entry for COM5 says so and the
       others offer the set command. */
    if (program_port(PROGRAM_START_PORT) == port->number)
        printf("        the program's COM%d opens it\n", PROGRAM_START_PORT);
    else
        printf("        to make it the program's COM%d: velorin-ports.exe set COM%d COM%u\n",
               PROGRAM_START_PORT, PROGRAM_START_PORT, port->number);
}

/* What is at a port name now, for the names' part: "there (USB Serial Port (COM5)), free". */
static void describe_state(const char *path, char *state, size_t capacity, void *context)
{
    const struct com_ports *ports = context;
    const unsigned number = com_port_number(path);
    const struct com_port *port = com_port_find(ports, number);
    char known[COM_PORT_TEXT + 8] = "";
    if (port != NULL && port->friendly[0] != '\0')
        snprintf(known, sizeof known, " (%s)", port->friendly);
    if (port == NULL || !port->present) {
        /* With no port found, known is still empty and the format takes no argument; C ignores the
           spare one. */
        snprintf(state, capacity, port != NULL ? "not plugged in%s" : "not there now", known);
        return;
    }
    char why[512], open[600];
    /* The inner call finishes before describe_port_open starts, so why is already filled when it
       is read. */
    describe_port_open(try_port_open(number, why, sizeof why), why, open, sizeof open);
    snprintf(state, capacity, "there%s, %s", known, open);
}

int show_windows_listing(void)
{
    struct com_ports ports;
    com_ports_survey(&ports);
    printf("COM ports (Windows' device map and its devices' Ports entries):\n");
    if (ports.count == 0)
        printf("  none found\n");
    for (size_t i = 0; i < ports.count; ++i)
        show_port(&ports.ports[i]);
    printf("\n");

    show_names_listing(describe_state, &ports);
    com_ports_free(&ports);
    printf("\n(Free or in use: each port that is there was opened for a moment, as a program "
           "opens it.)\n");
    /* Buffered output can fail as late as here, on a full disk for example; that gives status 1. */
    return fflush(stdout) == 0 ? 0 : 1;
}
