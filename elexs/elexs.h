/* The serial-link library: one serial port at a time, kept inside the library.
 * Plain C ABI so that any build of these six routines can be dropped in. */
#ifndef ELEXS_H
#define ELEXS_H

#include <stdint.h>

#if defined(_WIN32)
#define ELEXS_API __declspec(dllexport)
#else
#define ELEXS_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* mode: "COM<n>:<baud>,<parity N|E|O>,<data bits 5-8>,<stop bits 1|2>". 0: nothing opened. */
ELEXS_API int16_t OPENCOM(const char *mode);
ELEXS_API void CLOSECOM(void);
ELEXS_API void SENDBYTE(int16_t value);
/* 0..255, or -1: no byte in time, no port open, or the line failed. */
ELEXS_API int16_t READBYTE(void);
ELEXS_API void DELAY(double ms);
ELEXS_API void TIMEINIT(void);

#ifdef __cplusplus
}
#endif

#endif
