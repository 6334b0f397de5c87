/* velorin-ports.exe latency COM<n> <ms>: sets the latency timer that an FTDI-style adapter's
 * driver keeps in its Device Parameters (LatencyTimer), which the driver reads when the adapter
 * is plugged in. Writing there needs an administrator. */
#ifndef VELORIN_PORTS_LATENCY_COMMAND_H
#define VELORIN_PORTS_LATENCY_COMMAND_H

/* port and milliseconds as typed; gives the exit status (2: not a COM port or no timer value,
 * 1: no such adapter, no timer, or a refused write). */
int set_latency(const char *port, const char *milliseconds);

#endif
