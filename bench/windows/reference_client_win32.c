/* reference-client.exe: the least a Windows program can do to run the device's start exchange,
 * the yardstick for ELEXS.dll's turnaround under the same Wine: the port's timeouts set once when
 * it is opened, then ReadFile and WriteFile of one byte each, nothing else between a sample and its
 * acknowledgement (no ClearCommError, no purge, no clock).
 *
 * Driven as elexs-calls is (harness/CallsProgram.h), one command a line on standard input:
 *   open MODE   opens the COM port of MODE (COM4:38400,N,8,2), always at 38400 baud, 8 data bits,
 *               no parity, 2 stop bits, as the program asks
 *   start       CMD_START, 200 ms, CMD_START, then 23 x (a sample read, CMD_ACK sent)
 *   close, quit
 * and prints "<command> <milliseconds> [<value>...]" for each, as elexs-calls does. */

#include <windows.h>

#include <stdio.h>
#include <string.h>

enum { kCmdAck = 0, kCmdStart = 1, kStartSamples = 23, kStartPauseMs = 200, kReadWaitMs = 100 };

static HANDLE port = INVALID_HANDLE_VALUE;

static double nowMs(void)
{
    static LARGE_INTEGER frequency;
    LARGE_INTEGER count;
    if (frequency.QuadPart == 0)
        QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&count);
    return (double)count.QuadPart * 1000.0 / (double)frequency.QuadPart;
}

static void closePort(void)
{
    if (port != INVALID_HANDLE_VALUE)
        CloseHandle(port);
    port = INVALID_HANDLE_VALUE;
}

/* 1 when open; the mode's frame is the program's, so only its port name is taken from it. */
static int openPort(const char *mode)
{
    closePort();
    char name[16] = {0};
    const char *colon = strchr(mode, ':');
    const size_t length = colon ? (size_t)(colon - mode) : strlen(mode);
    if (length == 0 || length >= sizeof name)
        return 0;
    memcpy(name, mode, length);
    char path[32];
    snprintf(path, sizeof path, "\\\\.\\%s", name);
    port = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING, 0, NULL);
    if (port == INVALID_HANDLE_VALUE)
        return 0;
    DCB dcb;
    memset(&dcb, 0, sizeof dcb);
    dcb.DCBlength = sizeof dcb;
    /* A read gives the first byte as soon as it is there, or nothing after the read wait. */
    COMMTIMEOUTS timeouts = {MAXDWORD, MAXDWORD, kReadWaitMs, 0, 0};
    if (!GetCommState(port, &dcb))
        goto fail;
    dcb.BaudRate = CBR_38400;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = TWOSTOPBITS;
    dcb.fBinary = TRUE;
    dcb.fParity = FALSE;
    dcb.fOutxCtsFlow = dcb.fOutxDsrFlow = dcb.fOutX = dcb.fInX = FALSE;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    if (!SetCommState(port, &dcb) || !SetCommTimeouts(port, &timeouts))
        goto fail;
    PurgeComm(port, PURGE_RXCLEAR | PURGE_TXCLEAR);
    return 1;
fail:
    closePort();
    return 0;
}

static void sendByte(unsigned char value)
{
    DWORD written = 0;
    WriteFile(port, &value, 1, &written, NULL);
}

static int readByte(void)
{
    unsigned char value;
    DWORD got = 0;
    return ReadFile(port, &value, 1, &got, NULL) && got == 1 ? value : -1;
}

int main(void)
{
    char line[512];
    while (fgets(line, sizeof line, stdin) != NULL) {
        char *name = strtok(line, " \t\r\n");
        char *argument = strtok(NULL, " \t\r\n");
        if (name == NULL)
            continue;
        if (strcmp(name, "quit") == 0)
            break;
        int values[kStartSamples + 1];
        int count = 0;
        const double began = nowMs();
        if (strcmp(name, "open") == 0 && argument != NULL) {
            values[count++] = openPort(argument);
        } else if (strcmp(name, "close") == 0) {
            closePort();
        } else if (strcmp(name, "start") == 0 && port != INVALID_HANDLE_VALUE) {
            sendByte(kCmdStart);
            Sleep(kStartPauseMs);
            sendByte(kCmdStart);
            for (int i = 0; i < kStartSamples; ++i) {
                values[count++] = readByte();
                if (values[count - 1] < 0)
                    break;
                sendByte(kCmdAck);
            }
        } else {
            printf("error %s: no such command, or a missing argument or port\n", name);
            fflush(stdout);
            continue;
        }
        printf("%s %.3f", name, nowMs() - began);
        for (int i = 0; i < count; ++i)
            printf(" %d", values[i]);
        printf("\n");
        fflush(stdout);
    }
    closePort();
    return 0;
}
