// Names two temporary files for removal on an interrupt, again and again, one after the other,
// as velorin-log does for each file it writes, until a termination signal of its own timer ends
// it: "temporary_name_probe FIRST SECOND MICROSECONDS". The signal comes from a timer of the
// process because one sent by another process is taken almost always at a system call, rarely
// in the middle of the name's copy. The signal's handler must find one whole name, never the
// start of one and the end of the other.
#include "SystemFiles.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: temporary_name_probe FIRST SECOND MICROSECONDS\n");
        return 2;
    }
    const std::string first = argv[1];
    const std::string second = argv[2];
    const long micros = std::strtol(argv[3], nullptr, 10);
    systemfiles::removeOnInterrupt(first);
    systemfiles::removeOnInterrupt(second);

    sigevent event {};
    event.sigev_notify = SIGEV_SIGNAL;
    event.sigev_signo = SIGTERM;
    timer_t timer;
    const itimerspec once {{0, 0}, {micros / 1000000, micros % 1000000 * 1000}};
    if (timer_create(CLOCK_MONOTONIC, &event, &timer) != 0 || timer_settime(timer, 0, &once, nullptr) != 0) {
        std::perror("temporary_name_probe: timer");
        return 2;
    }
    for (;;) {
        systemfiles::removeOnInterrupt(first);
        systemfiles::removeOnInterrupt(second);
    }
}
