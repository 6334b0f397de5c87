/* The settings read from the environment at the moment they are needed (each OPENCOM), so that a
 * change between two opens takes effect; see settings.h for the variables. */
#ifndef ELEXS_ENVIRONMENT_H
#define ELEXS_ENVIRONMENT_H

/* ELEXS_READ_TIMEOUT_MS, or the default with one warning for a bad value (not repeated while
 * the variable keeps that same bad value). */
int elexs_read_timeout_setting(void);

#endif
