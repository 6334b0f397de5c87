/* Time on Windows: QueryPerformanceCounter for the monotonic clock; pauses on a high-resolution
 * waitable timer (Windows 10 1803 and later), else on a plain one with the system timer at
 * 1 ms (timeBeginPeriod), because a plain Sleep rounds up to the 15.6 ms tick. */
#include "clock.h"

#include "deadline.h"

#include <windows.h>
#include <mmsystem.h>

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

int64_t elexs_now_ns(void)
{
    static LARGE_INTEGER frequency; /* fixed at boot; read once */
    if (frequency.QuadPart == 0)
        QueryPerformanceFrequency(&frequency);
    LARGE_INTEGER count;
    QueryPerformanceCounter(&count);
    const int64_t seconds = count.QuadPart / frequency.QuadPart;
    const int64_t rest = count.QuadPart % frequency.QuadPart;
    return seconds * 1000000000 + rest * 1000000000 / frequency.QuadPart;
}

/* The timer the pauses wait on, made at the first pause and kept for the process. */
static HANDLE pause_timer(void)
{
    static HANDLE timer;
    static int made;
    if (!made) {
        made = 1;
        timer = CreateWaitableTimerExW(NULL, NULL, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                       TIMER_ALL_ACCESS);
        if (timer == NULL) {
            /* An older Windows: a plain timer, which follows the system timer's period. */
            timeBeginPeriod(1);
            timer = CreateWaitableTimerExW(NULL, NULL, 0, TIMER_ALL_ACCESS);
        }
    }
    return timer;
}

void elexs_pause_ns(int64_t ns)
{
    if (ns <= 0)
        return;
    const int64_t until = elexs_deadline_after_ns(ns);
    const HANDLE timer = pause_timer();
    for (;;) {
        const int64_t left = elexs_time_left_ns(until);
        if (left == 0)
            return;
        if (timer != NULL) {
            LARGE_INTEGER due;
            due.QuadPart = -(left + 99) / 100; /* relative, in 100 ns units */
            if (SetWaitableTimer(timer, &due, 0, NULL, NULL, FALSE)) {
                WaitForSingleObject(timer, INFINITE);
                continue;
            }
        }
        Sleep((DWORD)elexs_ms_rounded_up(left));
    }
}

/* 100 ns units from 1601-01-01 to 1970-01-01. */
static const int64_t EPOCH_OFFSET = 116444736000000000LL;

int64_t elexs_wall_now_ns(void)
{
    FILETIME now;
    GetSystemTimePreciseAsFileTime(&now);
    const int64_t ticks = ((int64_t)now.dwHighDateTime << 32 | now.dwLowDateTime) - EPOCH_OFFSET;
    return ticks * 100;
}

int elexs_local_time(time_t seconds, struct tm *local, long *offset_seconds)
{
    if (localtime_s(local, &seconds) != 0)
        return -1;
    /* The local time read as if it were UTC, less the instant: the offset, summer time included. */
    struct tm copy = *local;
    const time_t as_utc = _mkgmtime(&copy);
    if (as_utc == (time_t)-1)
        return -1;
    *offset_seconds = (long)(as_utc - seconds);
    return 0;
}

int elexs_utc_time(time_t seconds, struct tm *utc)
{
    return gmtime_s(utc, &seconds) == 0 ? 0 : -1;
}

void elexs_look_at_time_zone_again(void)
{
    _tzset();
}
