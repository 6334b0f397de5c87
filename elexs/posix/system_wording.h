/* This system's column of the table of sentences that name a system's own things
 * (system_words.h): the POSIX one. */
#ifndef ELEXS_SYSTEM_WORDING_H
#define ELEXS_SYSTEM_WORDING_H

#define ELEXS_WORDING(posix, windows) posix

#endif
