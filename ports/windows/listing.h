/* What velorin-ports.exe shows without arguments: every COM port Windows has, with its adapter,
 * whether it can be opened now and its latency timer, and what to type to use it; then the
 * ports files and what COM1..COM8 stand for (names_listing.h). */
#ifndef VELORIN_PORTS_WINDOWS_LISTING_H
#define VELORIN_PORTS_WINDOWS_LISTING_H

/* Prints to standard output; gives the exit status. */
int show_windows_listing(void);

/* What a latency timer costs a Start cycle, and how to lower it, under a port's line; nothing
 * at 2 ms or below. */
void print_latency_advice(unsigned port, long latency_ms);

#endif
