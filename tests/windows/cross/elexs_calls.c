/* elexs-calls: makes the serial-link library's calls as the program makes them, one command at a
 * time, so that a test or the bench on the Linux side can drive the Windows library under Wine
 * (and the Linux library natively, from the same source) against the device simulator and check
 * what the device got.
 *
 *   elexs-calls [COMMAND]...      each argument one command; with none, one command a line from
 *                                 standard input until its end or "quit"
 *
 * Commands (the routines' own names in the line log are in brackets):
 *   open MODE      OPENCOM MODE, e.g. open COM4:38400,N,8,2
 *   close          CLOSECOM
 *   timeinit       TIMEINIT
 *   send V         SENDBYTE V
 *   read N         N x READBYTE
 *   delay MS       DELAY MS
 *   start          the start exchange: TIMEINIT, SENDBYTE 1, DELAY 200, SENDBYTE 1, then 23 x
 *                  (READBYTE, SENDBYTE 0)
 *   burst          SENDBYTE 3, then 20 x READBYTE
 *   cycle [N]      start, then burst: a Start cycle; N (1 to 4) of them one after the other
 *   crop CODE      SENDBYTE CODE 23 times, as a crop button does before its burst
 *   pause MS       waits MS milliseconds without a call into the library
 *   quit           ends
 * Each command prints one line on standard output, flushed at once:
 *   <command> <milliseconds it took> [<value read>...]
 * e.g. "read 100.2 -1". A line that cannot be run prints "error <why>" and is skipped; a library
 * that cannot be loaded ends the program with status 2 and a line on standard error.
 *
 * On Windows the library is ELEXS.dll from this program's own folder and nowhere else, as the
 * program loads it. */

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <time.h>
#include "elexs.h"
#endif

typedef int16_t (*OpenCom)(const char *mode);
typedef void (*CloseCom)(void);
typedef void (*SendByte)(int16_t value);
typedef int16_t (*ReadByte)(void);
typedef void (*Delay)(double ms);
typedef void (*TimeInit)(void);

static struct {
    OpenCom opencom;
    CloseCom closecom;
    SendByte sendbyte;
    ReadByte readbyte;
    Delay delay;
    TimeInit timeinit;
} elexs;

enum { kCmdAck = 0, kCmdStart = 1, kCmdBurst = 3, kStartSamples = 23, kBurstSamples = 20, kCropRepeats = 23,
       kMostCycles = 4 };
static const double kStartPauseMs = 200.0;

#ifdef _WIN32
static double nowMs(void)
{
    static LARGE_INTEGER frequency;
    LARGE_INTEGER count;
    if (frequency.QuadPart == 0)
        QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&count);
    return (double)count.QuadPart * 1000.0 / (double)frequency.QuadPart;
}

static void pauseMs(long ms)
{
    Sleep((DWORD)ms);
}

/* The library from this program's folder only: never the current folder, the PATH or the
 * system's folders, where another ELEXS.dll could stand. */
static int loadLibrary(void)
{
    wchar_t path[MAX_PATH + 16];
    DWORD length = GetModuleFileNameW(NULL, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        fprintf(stderr, "elexs-calls: cannot tell this program's own folder\n");
        return 0;
    }
    wchar_t *slash = wcsrchr(path, L'\\');
    if (slash == NULL) {
        fprintf(stderr, "elexs-calls: cannot tell this program's own folder\n");
        return 0;
    }
    wcscpy(slash + 1, L"ELEXS.dll");
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    HMODULE library = LoadLibraryExW(path, NULL, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (library == NULL) {
        fprintf(stderr, "elexs-calls: cannot load ELEXS.dll from this program's folder (error %lu)\n",
                (unsigned long)GetLastError());
        return 0;
    }
    struct { const char *name; FARPROC *slot; } routines[] = {
        {"OPENCOM", (FARPROC *)&elexs.opencom},   {"CLOSECOM", (FARPROC *)&elexs.closecom},
        {"SENDBYTE", (FARPROC *)&elexs.sendbyte}, {"READBYTE", (FARPROC *)&elexs.readbyte},
        {"DELAY", (FARPROC *)&elexs.delay},       {"TIMEINIT", (FARPROC *)&elexs.timeinit},
    };
    for (size_t i = 0; i < sizeof routines / sizeof routines[0]; ++i) {
        *routines[i].slot = GetProcAddress(library, routines[i].name);
        if (*routines[i].slot == NULL) {
            fprintf(stderr, "elexs-calls: ELEXS.dll has no routine %s\n", routines[i].name);
            return 0;
        }
    }
    return 1;
}
#else
static double nowMs(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (double)now.tv_sec * 1000.0 + (double)now.tv_nsec / 1e6;
}

static void pauseMs(long ms)
{
    struct timespec wait = {ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&wait, &wait) != 0) {
    }
}

static int loadLibrary(void)
{
    elexs.opencom = OPENCOM;
    elexs.closecom = CLOSECOM;
    elexs.sendbyte = SENDBYTE;
    elexs.readbyte = READBYTE;
    elexs.delay = DELAY;
    elexs.timeinit = TIMEINIT;
    return 1;
}
#endif

/* The values one command read, printed after its time. */
typedef struct {
    int count;
    int values[kMostCycles * (kStartSamples + kBurstSamples)];
} Readings;

static void readInto(Readings *readings, int count)
{
    for (int i = 0; i < count; ++i) {
        const int value = elexs.readbyte();
        if (readings->count < (int)(sizeof readings->values / sizeof readings->values[0]))
            readings->values[readings->count++] = value;
    }
}

static void startExchange(Readings *readings)
{
    elexs.timeinit();
    elexs.sendbyte(kCmdStart);
    elexs.delay(kStartPauseMs);
    elexs.sendbyte(kCmdStart);
    for (int i = 0; i < kStartSamples; ++i) {
        readInto(readings, 1);
        elexs.sendbyte(kCmdAck);
    }
}

static void burstExchange(Readings *readings)
{
    elexs.sendbyte(kCmdBurst);
    readInto(readings, kBurstSamples);
}

/* A whole number from text, within [low, high]; 0 when the text is not one. */
static int parseNumber(const char *text, long low, long high, long *value)
{
    if (text == NULL || *text == '\0')
        return 0;
    char *end;
    const long parsed = strtol(text, &end, 10);
    if (*end != '\0' || parsed < low || parsed > high)
        return 0;
    *value = parsed;
    return 1;
}

/* Runs one command line; 0 when it was "quit". */
static int runCommand(char *line)
{
    char *name = strtok(line, " \t\r\n");
    char *argument = strtok(NULL, " \t\r\n");
    if (name == NULL)
        return 1;
    if (strcmp(name, "quit") == 0)
        return 0;

    Readings readings = {0};
    long number = 0;
    int opened = -1;
    const double began = nowMs();
    if (strcmp(name, "open") == 0 && argument != NULL) {
        opened = elexs.opencom(argument);
    } else if (strcmp(name, "close") == 0) {
        elexs.closecom();
    } else if (strcmp(name, "timeinit") == 0) {
        elexs.timeinit();
    } else if (strcmp(name, "send") == 0 && parseNumber(argument, -32768, 32767, &number)) {
        elexs.sendbyte((int16_t)number);
    } else if (strcmp(name, "read") == 0 && parseNumber(argument, 1, kStartSamples + kBurstSamples, &number)) {
        readInto(&readings, (int)number);
    } else if (strcmp(name, "delay") == 0 && parseNumber(argument, -100000, 100000, &number)) {
        elexs.delay((double)number);
    } else if (strcmp(name, "start") == 0) {
        startExchange(&readings);
    } else if (strcmp(name, "burst") == 0) {
        burstExchange(&readings);
    } else if (strcmp(name, "cycle") == 0 && (argument == NULL || parseNumber(argument, 1, kMostCycles, &number))) {
        for (long i = 0; i < (argument == NULL ? 1 : number); ++i) {
            startExchange(&readings);
            burstExchange(&readings);
        }
    } else if (strcmp(name, "crop") == 0 && parseNumber(argument, 0, 255, &number)) {
        for (int i = 0; i < kCropRepeats; ++i)
            elexs.sendbyte((int16_t)number);
    } else if (strcmp(name, "pause") == 0 && parseNumber(argument, 0, 600000, &number)) {
        pauseMs(number);
    } else {
        printf("error %s%s%s: no such command, or a missing or bad argument\n", name,
               argument ? " " : "", argument ? argument : "");
        fflush(stdout);
        return 1;
    }
    const double tookMs = nowMs() - began;

    printf("%s %.3f", name, tookMs);
    if (opened != -1)
        printf(" %d", opened);
    for (int i = 0; i < readings.count; ++i)
        printf(" %d", readings.values[i]);
    printf("\n");
    fflush(stdout);
    return 1;
}

int main(int argc, char **argv)
{
    if (!loadLibrary())
        return 2;
    if (argc > 1) {
        for (int i = 1; i < argc; ++i) {
            char line[512];
            snprintf(line, sizeof line, "%s", argv[i]);
            if (!runCommand(line))
                break;
        }
        return 0;
    }
    char line[512];
    while (fgets(line, sizeof line, stdin) != NULL) {
        if (!runCommand(line))
            break;
    }
    return 0;
}
