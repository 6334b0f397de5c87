#pragma once

/* The least a program can do to run the device's start exchange: termios and poll on the port,
 * nothing else between a sample and its acknowledgement. The bench holds the program's own
 * turnaround against this one's. */

#ifdef __cplusplus
extern "C" {
#endif

/* Opens the port raw at 38400 baud, 8 data bits, no parity, 2 stop bits, as the program does at
 * start-up. Gives the descriptor, or -1 with errno set. */
int reference_open(const char *path);

/* The start exchange: start_command, a pause of pause_ms, start_command, then samples times one
 * sample read and ack_command sent; the caller passes the device's protocol. A sample that does
 * not come within read_timeout_ms ends it early. Gives the number of samples read (all of them
 * when the device answered), or -1 on a line error. */
int reference_start_exchange(int fd, unsigned char start_command, unsigned char ack_command,
                             int samples, int pause_ms, int read_timeout_ms);

void reference_close(int fd);

#ifdef __cplusplus
}
#endif
