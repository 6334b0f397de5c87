/* ELEXS, the serial-link library: one serial port at a time, kept inside the library, driven
 * through six plain C routines that a program loads by name at run time. Any build that keeps
 * what this header says can be dropped in its place.
 *
 * PORT NAMES. A mode string names a port, COM1 to COM255. COMn stands for a device path, looked
 * up afresh at every OPENCOM, the first of these that has it:
 *   1. ELEXS_COM<n> in the environment (an empty value counts as unset; a path that is not
 *      absolute is refused, as in the files: the open fails and says so);
 *   2. the user's ports file, $XDG_CONFIG_HOME/elexs/ports (~/.config/elexs/ports when
 *      XDG_CONFIG_HOME is unset) [XDG: Linux only; Windows: %APPDATA%\elexs\ports];
 *   3. the system's ports file, /etc/elexs/ports [Windows: %PROGRAMDATA%\elexs\ports], taken
 *      only while no ordinary user may change it or its folder (MACHINE'S FILES below);
 *   4. /dev/ttyS<n-1> [Windows: COMn itself].
 * A ports file holds one mapping a line, "COM<n> <absolute path>" [Windows: "COM<n> <port
 * name>", COM7 or \\.\COM12, either name in any case, see ON WINDOWS], separated by blanks, and
 * after the path the word "echo" for an adapter that echoes what it sends (UNASKED BYTES; a
 * path with blanks is written in quotes, "COM4 \"/dev/serial/by-id/usb-My Adapter\" echo", so
 * the word is never part of one, and any other word after the path makes the line bad); '#'
 * starts a comment anywhere on a line, inside quotes too; blank lines count for nothing.
 * SETTING FILES (ports and record) are read as UTF-8, with or without a byte order mark, or as
 * UTF-16LE or UTF-16BE with one (as Notepad and Windows PowerShell 5 save them), with LF or
 * CR LF line ends; a file in any other encoding (UTF-16 without the mark, UTF-32, bytes that
 * are no UTF-8) is refused as unreadable, with what it is and how to save it as UTF-8.
 * ELEXS_COM<n>_ECHO=1 or 0 in the environment, when set, goes before the word, whatever maps
 * COMn; another value fails the open, which says so. A bad line is skipped and
 * the rest used; the first five of a file are told on standard error as "<file>:<line>: ...",
 * any more in one line that counts them; a missing file counts for nothing; an unreadable one is
 * told once. The library only ever reads these files; velorin-ports
 * lists the machine's serial devices and writes them.
 * MACHINE'S FILES (/etc/elexs/ports and record) set every user's ports and record, so each is
 * taken only while no ordinary user may change it or its folder: on Linux, judged of the folder
 * and the file opened for the read (a link counts as the file it leads to), both owned by root
 * or by this process's user (whose own file comes first in any case) and writable neither by
 * their group nor by others, sticky bit or not [Windows: see ON WINDOWS]. Else the file is
 * skipped, told once: "<file> is skipped: <why>; only root should be able to change it and its
 * folder: sudo chown root <folder> <file> && sudo chmod go-w <folder> <file>", why being "any
 * user of this PC may change it", "the users of group <group> may change it", "it belongs to the
 * user <user>, not to root", or the same of "its folder".
 *
 * OPENING. The device is opened non-blocking, without becoming the controlling terminal, and
 * held exclusively: an advisory flock() keeps every other program off (root included), and
 * TIOCEXCL makes the kernel refuse other non-root openers [flock, TIOCEXCL: Linux only; Windows
 * opens \\.\COMn with no sharing, its own exclusive open, see ON WINDOWS]. The line is set raw (no echo, no
 * canonical input, no character translation, no XON/XOFF or RTS/CTS flow control), CLOCAL |
 * CREAD, with the mode's speed, parity, data and stop bits; a speed the adapter does not take
 * fails the open. Input waiting from before is flushed. An OPENCOM while a port is open closes
 * that port first. A failed open is told in one line on standard error: the port, the path
 * tried, where that mapping came from, the reason in words and how to point the port elsewhere.
 * The port is never kept on descriptor 0, 1 or 2, nor are the line log's and the record's files:
 * with standard input, output or error closed, what is written there would otherwise go down
 * the line or into the log [descriptors 0-2: Linux only; Windows' handles are never the
 * standard ones].
 *
 * READING. READBYTE waits for one byte up to ELEXS_READ_TIMEOUT_MS, W below (1 to 60000,
 * default 100), every time while the line is in step: a device that answers within W is never
 * cut off. The protocol has no framing, so once a read has waited W in vain after a command went
 * out, answers can no longer be matched to reads: the line is out of step. Every read then gives
 * -1 at once and whatever comes is dropped (a device that was held up answers the commands
 * queued behind the late one), so that no answer is ever read at another answer's place; the
 * rest of that exchange shows no answer. Each read that got no byte is an answer the device owes,
 * and each byte dropped pays for one. The line is in step again once the device has caught
 * up: it has sent something since the line fell out of step, and nothing for W since then and
 * since the last command. If it still owes answers then (a device held up twice, quiet between
 * the two, or one whose answer was lost on the line), the line is back on trial: the next read
 * waits its full W (or 20 ms after its byte, if later) and gives its byte only if no other one
 * followed it (a line lost before then gives -1); a device still paying what it owes sends the rest and the new answer right
 * behind, and the read gives -1 and the line is out of step again. A device whose owed answers
 * were lost answers alone, and from that read on nothing is owed. That is looked at before each command but one that follows a read
 * (an acknowledgement inside an exchange), and at the start of each exchange (TIMEINIT, or a
 * command sent after the caller made no call for 2·W; DELAY is a call), where the input is first
 * drained until the line has been quiet for W (at most 500 ms, or 2·W if longer), so that what
 * a held-up device still owes is dropped, not read into the next cycle. DELAY watches a line out of step while it pauses, so a device that catches up during
 * the pause of a Start cycle is read from that cycle's first sample on. A device that has sent
 * nothing since may still be held up, so the line stays out of step: a device that falls
 * silent and speaks again shows no answer for the exchange in which it speaks again. OPENCOM and
 * a line that is back begin in step, and a read in vain with nothing asked since then leaves
 * the line in step; on a line that is back, reads before the first command give -1 at once and
 * drop what came, which was sent before the return. A Start cycle against a silent device thus takes W + 200 ms (0.3 s by
 * default); against a device that answers each command after d ms, about 24·d + 200 ms (W more
 * for the read on trial).
 *
 * UNASKED BYTES. A byte found waiting before a command inside an exchange (after its first
 * command, while the line is in step and nothing is owed) was sent unasked: the echo of a
 * command from an adapter that echoes what it sends (half-duplex RS-485 adapters do), an answer
 * sent twice, or noise. Whether it came before or after the answer read, no place after it can
 * be trusted: the line is out of step and the rest of that exchange shows no answer. Standard
 * error says so once per open: "COMn (path): the line carries bytes nobody asked for: an
 * adapter that echoes what it sends? If so, set the port's echo setting: ...".
 * With a port's echo setting (the word echo in the ports file, or ELEXS_COM<n>_ECHO=1; off by
 * default) its adapter's echo is taken off the line: after each command goes out, SENDBYTE
 * waits for its echo, up to W, and drops it, so that reads see only the device's answers. The
 * line log counts each echo in a STALE line of its own, one byte a command (velorin-log's stale
 * column counts them too). An adapter echoes at once, ahead of any answer, so while the line is
 * in step the first byte after a command must be that command: another byte first, or no echo
 * within W, means that the line does not do what the setting says, and the rest of that
 * exchange shows no answer, as after an unasked byte; standard error says so once per open,
 * naming the setting to remove ("COMn (path): the line does not echo what is sent as its echo
 * setting says (the word echo on <file>:<line>): ..."). Out of step, bytes before the echo are
 * taken for what the device still owes, and once an echo has not come there, none is waited
 * for until the line is in step again: a line without echo costs one W an exchange at most.
 * Every exchange of the program begins with a command the device does not answer (a start, a
 * crop code), so a line without echo is found there, before an answer could be taken for the
 * echo (of a command sent alone, an answer equal to the command could not be told from it). On
 * a line with the setting, bytes found before a command are told as "the line carries bytes
 * nobody asked for besides the adapter's echo: a device that answers twice, or noise?".
 *
 * WHAT NO FRAMING CAN TELL. A byte is taken for an answer only when it comes during a read in
 * step. Of a device that answers in order (a late answer holds back the answers behind it, as
 * on a device busy for a moment), with latency d and one answer late by L, that answer is read
 * at its place when d + L <= W and dropped otherwise, whatever L: no lateness gives another
 * place's value. Left open is a device that answers out of order, answering commands sent after
 * a late one before it: its late answer is dropped when L <= 2·W (more when the next exchange
 * begins later than at once), and when later than that, it is read in place of another answer
 * if it comes during a read in step. A device that still owes answers is told from one whose
 * answer was never sent (lost on the line) only by whether more follows the first answer after
 * a read wait of quiet: a byte the device never sends at all can only be given up that way, so
 * the exchange after it reads from its first answer on only if that answer comes alone (a burst
 * never does: after a lost answer a crop command's burst shows no answer, the next Start cycle
 * reads). Left open are a device that sends its last owed answer during the read on trial and
 * its new one more than W after the command, one that pays its backlog with gaps of more than W
 * between bytes, and bytes sent unasked that pay for answers still owed. Extra bytes are caught only
 * where a command follows them: the echoes of commands sent back to back (the codes of a crop
 * command) that are still on their way when its burst is read, and a burst sent twice in reply
 * to a lone command, are read as answers; an exchange with a pause between its commands (the
 * Start cycle) shows them. One stray noise byte a few ms before an answer is read in its place
 * and shifts the rest of a burst by one; in a start exchange the answer then found waiting
 * before the next acknowledgement ends the exchange (UNASKED BYTES). No read can tell at the
 * time; the line log shows the STALE bytes of that exchange, and velorin-log cycles a 1 in its
 * row's stale column.
 *
 * STALE INPUT. The device only ever answers a command, so whatever waits in the input when
 * SENDBYTE is about to send is not an answer to it (a late answer, a byte sent twice, noise): it
 * is dropped first, and the line log says how many bytes. A late, lost or extra byte thus spoils
 * at most the exchanges until the device has caught up (READING), never a later one; inside an
 * exchange it also ends the exchange (UNASKED BYTES).
 *
 * A LOST LINE. A hangup, an I/O error or a vanished device node (the cable pulled, the device
 * powered off) loses the line: the descriptor and its lock are let go, one line on standard
 * error says so, READBYTE gives -1 at once and SENDBYTE does nothing. Every 200 ms at most, a
 * call (READBYTE, SENDBYTE, TIMEINIT) tries the same path with the same mode again, holding its
 * caller no more than a non-blocking open takes, but only once the same device is behind it: a
 * USB adapter with the vendor, product and serial number that sysfs listed for it at the open
 * (a udev symlink or a /dev/serial/by-id name may lead to a new node); another port the same
 * device node. A pseudo-terminal named directly never comes back: once its far end has gone,
 * its number goes to the next terminal any program opens. One reached through a symbolic link
 * comes back when the link has been made anew (the device simulator does that when it plugs in
 * again), never through the old link to the old number. [sysfs, pseudo-terminals: Linux only;
 * on Windows a COM name belongs to one device, since Windows keeps a USB adapter's number for
 * that adapter: the same name is reopened, see ON WINDOWS.] Until then the line stays lost, and one
 * line on standard error says why; nothing there is opened. When the device is back, the line
 * is reopened as it was first opened, held exclusively again, its input flushed, and one line
 * says it is back. A device that another program took meanwhile is refused like any busy open
 * and tried again. A line that keeps coming and going is told in full once, its loss and its
 * return; after that one line a minute at most sums up how often ("lost and back 37 times in
 * the last minute"), while the line log gets every LOST and BACK. CLOSECOM ends the retrying.
 *
 * A STUCK LINE. A byte that finds no room in the output for 50 ms (a far end that takes nothing)
 * marks the line stuck, told once: later writes try once and return at once, until a byte goes
 * out again (told once too) or the port is closed.
 *
 * THE LINE LOG. ELEXS_TRACE=<file> appends one line per call, looked at again at every OPENCOM:
 *   <seconds> <ROUTINE>[ <argument>][ -> <result>]
 * seconds on the monotonic clock with six decimals, e.g. "12.000103 OPENCOM COM4:38400,N,8,2
 * -> 1", "12.000200 SENDBYTE 1", "12.000300 DELAY 200", "12.200400 READBYTE -> 37" (-1: no
 * byte), "12.200500 TIMEINIT", "13.000000 CLOSECOM". Outside input is escaped (\xNN), so every
 * line keeps its fields. Events have lines of their own: "STALE <count>" (stale bytes dropped
 * before a send, or while the line is out of step), "LOST COM<n>", "BACK COM<n>", "STUCK COM<n>", "UNSTUCK COM<n>";
 * "READWAIT <ms>" after an OPENCOM that opened its port: the read wait in force on it; and
 * "CLOCK <local time>", e.g. "12.000000 CLOCK 2026-12-19T10:32:00.123+01:00" (ISO 8601 with
 * milliseconds and the UTC offset): the wall clock at that line's seconds, as the first line
 * of every file opened, again before the first line 60 s or more after the last CLOCK line,
 * and at once before a line when the UTC offset has changed (summer time, a new time zone,
 * looked at again once a second) or the wall clock has moved by more than 100 ms against the
 * monotonic clock since the last CLOCK line (set by hand, stepped by a time service), so that
 * a reader can date every line by the CLOCK line before it.
 * Lines are in time order: a call's line carries the call's start and is written when it ends;
 * the events that happened during the call follow it, each with its own time (a reader
 * attaches an event to the call line before it). One write() per line; a full disk, a file
 * size limit or a pipe nobody empties loses log lines, never a call. [Windows: the same lines,
 * LF ends and all, written in binary; a trace file named like a device is refused.] Lines lost are counted:
 * once a line goes out again, "LOSTLINES <count>" comes before it (after the CLOCK line that
 * then comes too), at its seconds, so that a reader never joins the lines on both sides of
 * the gap. A line that went out only in part stays in a trace file as a line of its own.
 *
 * THE RECORD. Without ELEXS_TRACE, the line log can be kept on request, in the same format, in
 * a bounded folder of files: the record. Its setting is a file, looked at again at every
 * OPENCOM like the ports files: the user's $XDG_CONFIG_HOME/elexs/record (~/.config/elexs/record)
 * first, then the system's /etc/elexs/record. Lines "<key> <value>", '#' starts a comment,
 * blank lines count for nothing:
 *   record on|off              the user's line wins; with neither, the record is off
 *   folder <absolute path>     the rest of the line, blanks inside it kept (or the path in
 *                              quotes); the user's file only; else $XDG_STATE_HOME/elexs
 *                              (~/.local/state/elexs) [Windows: %LOCALAPPDATA%\elexs\record]
 *   limit <number>[K|M|G]      bytes, binary units, 64K to 1024G; the user's, else the
 *                              system's, else 1G (about 80 hours of automatic polling)
 * A bad line is told once as "<file>:<line>: ..." and skipped, the first five of a file, then one
 * count of the rest, as in a ports file. ELEXS_TRACE, when set, wins: one
 * file, no bound, no record.
 * The folder is made 0700 when missing; it must belong to the user, who may write in it, and is
 * opened without following a link (velorin-log record checks it the same way) [Windows: the
 * owner by SID, the token's user or the owner the token gives what it makes; the right to add a
 * file by AccessCheck of the folder's security descriptor; a record file's owner the same way]. Each run of the
 * program writes its own files, record-<UTC yyyymmddTHHMMSSZ>-<pid>-<part>.log (the part in 3
 * digits), each created new, 0600, never through a link, and locked (flock) while it is written
 * [Windows: created new (CREATE_NEW), never through a reparse point, held with no delete
 * sharing while written];
 * each begins with a CLOCK line. A part holds about a tenth of the limit; when a new one begins,
 * the oldest of the user's record files in the folder (of any run) are removed while they
 * together, counted by the disk room they take (a sparse file by what it holds), would pass the
 * limit. Oldest is by modification time, then name: while the clock is behind the newest file's
 * time (set back since), the part being written is stamped just after it. A locked part (being
 * written, by this or another program) and another user's file are never removed, nor counted.
 * A folder that cannot be used, or lines that cannot be written (a full disk, a file size
 * limit), are told once on standard error: record lines are lost, never a call. A folder
 * refused, a part that cannot be begun, or lines being lost are also left, as one dated line,
 * in $XDG_STATE_HOME/elexs-record-problem (~/.local/state/elexs-record-problem) [Windows:
 * %LOCALAPPDATA%\elexs\record-problem], written whole through a temporary file beside it
 * (a disk too full for it leaves the one before, or none), and that file removed once the
 * record works again (a line written again after lost ones; the next loss leaves it anew).
 * The record's folder is usually on the problem file's disk, so the record keeps 16 KiB of
 * that disk beside it, its reserve: $XDG_STATE_HOME/.elexs-record-reserve
 * (~/.local/state/.elexs-record-reserve) [Windows: %LOCALAPPDATA%\elexs\record-reserve], one
 * file of written blocks for the user, whatever programs record (each fills the same bytes in),
 * made 0600 and never through a link, filled when the record begins and again once it works.
 * A problem file that finds no room (a full disk, a full quota) has the reserve given back, a
 * block at a time until it goes in, and what a try left over taken back into it, so that the
 * record finds no room left over (it would work again for a moment, and take the problem file
 * away). A link, a folder or
 * another user's file in its place is left alone and no reserve; on a disk full already when
 * the record began there is none either. Neither the bound nor velorin-log counts it.
 * A record switched on, again or in another folder, is a log of its own: its LOSTLINES lines
 * count only the lines lost from it.
 *
 * ENVIRONMENT AND FILES, all of them: ELEXS_COM<n>, ELEXS_COM<n>_ECHO, ELEXS_READ_TIMEOUT_MS (a bad value falls
 * back to 100 with one warning), ELEXS_TRACE, XDG_CONFIG_HOME, XDG_STATE_HOME and HOME (for the
 * user's files and the record's folder), ELEXS_SYSTEM_DIR_FOR_TESTS (for the tests, ignored in
 * a set-user-ID program: a folder that stands for /etc/elexs, for both its files),
 * $XDG_CONFIG_HOME/elexs/ports, $XDG_CONFIG_HOME/elexs/record, /etc/elexs/ports,
 * /etc/elexs/record, the file ELEXS_TRACE names, the record's folder, its problem file and its
 * reserve, and
 * in sysfs, read only, what /sys/dev/char/<major>:<minor> says of a port's USB adapter. Messages on standard error begin
 * "ELEXS: " and are one line each, written only when standard error takes them at once and
 * dropped otherwise: a pipe nobody reads never holds a call; a reader that has gone raises no
 * SIGPIPE [Linux only; Windows has no such signal].
 *
 * ON WINDOWS (ELEXS.dll). The same rules, written once beneath the six routines: only the layer
 * beneath them differs (posix/ and windows/ in the sources).
 *   Ports: OPENCOM opens \\.\COMn, the only form that reaches COM10 and above, with
 *   CreateFileW and no sharing: Windows refuses every other open while the port is held (Wine
 *   lets a second program open it all the same, so that is not shown under Wine). The
 *   speed, parity, data and stop bits are set with SetCommState and read back with
 *   GetCommState; a speed the port does not take fails the open. No flow control; DTR and RTS
 *   raised, as a Linux open leaves them; waiting input purged. ELEXS_COM<n> and the ports files
 *   map COMn to another Windows port name (COM7, COM12 or \\.\COM7: the adapter that Windows
 *   numbered COM7); a path is refused there as a relative one is on Linux. A port's name is the
 *   same in any case there, as Windows takes it: "com4 com7" is "COM4 COM7" (the mode string
 *   keeps its one spelling, COM<n>:..., as the program writes it). Messages show a Windows
 *   path as it is typed, C:\Users\Anna Maria\AppData\Roaming\elexs\ports, with only a control
 *   byte or a byte that is no UTF-8 escaped, and give Windows' examples.
 *   Stuck: a write that cannot go out waits 1 ms (the write timeout) before it is tried again,
 *   within the same 50 ms; on a stuck line each later byte takes that 1 ms once.
 *   Lost and back: ReadFile, WriteFile or ClearCommError failing (a USB adapter pulled out)
 *   loses the line; the same name is tried again at most every 200 ms, and the line is back
 *   when it opens. Windows keeps a USB adapter's COM number for that adapter (with its serial
 *   number), so a COM name belongs to one device and the same name is the same device.
 *   TIMING. Reads wait in ReadFile with SetCommTimeouts (back as soon as a byte comes, or at
 *   the end of the read wait); the serial driver's timeouts follow the system timer, which the
 *   library sets to 1 ms (timeBeginPeriod) while a port is open. DELAY sleeps on a
 *   high-resolution waitable timer (Windows 10 1803 and later), else on a plain one at 1 ms;
 *   the monotonic clock is QueryPerformanceCounter. Windows itself gives a plain Sleep the
 *   15.6 ms tick of its system timer unless a program asks for 1 ms; the high-resolution timer
 *   wakes within a fraction of a millisecond. Measured under Wine 8 on Linux: Sleep(1) 1.1 ms,
 *   the high-resolution timer 1.18 ms for 1 ms and 0.68 ms for 0.5 ms on average, DELAY(1)
 *   1.36 ms with a line log being written, a read wait of 100 ms on a silent device 100.3 to
 *   100.9 ms.
 *   Files: the user's settings in %APPDATA%\elexs (ports, record), the machine's in
 *   %PROGRAMDATA%\elexs, the record and its problem file in %LOCALAPPDATA%\elexs. A machine's
 *   file (ports, record) is taken only while no ordinary user may change it or its folder: owned
 *   by the Administrators, SYSTEM, TrustedInstaller or this process's user when an administrator,
 *   and no right to write, append, delete or change its rights allowed to Users, Authenticated
 *   Users, Everyone or INTERACTIVE in its DACL; else it is skipped, told once with why and the
 *   icacls lines that make the folder the administrators' (as the installer does). The same
 *   formats, bound and pruning; the record's folder is not looked at for its owner, as
 *   %LOCALAPPDATA% is the user's alone. Paths are UTF-8. A line log or record file whose name Windows
 *   takes for a device (con, prn, aux, nul, com1 to com9, lpt1 to lpt9, with any extension:
 *   nul.log, com3.trace) is refused with a message and never opened.
 *   Messages: to standard error when the program has one (a console, a file, a pipe with room;
 *   under Wine a Linux pipe, whose room cannot be told, counts as none; so does a standard error
 *   closed by whoever started the program, 2>&- or a launcher, whose number is never taken for
 *   the next handle opened, the port's or a record file's). A program started from
 *   the Start menu has none: its messages go to %LOCALAPPDATA%\elexs\messages.log, dated, the
 *   full file moved to messages.old.log at 1 MiB. Every message also goes to the debugger's
 *   output (OutputDebugString, shown by DebugView).
 *
 * Every routine runs on the caller's thread, to its end, and tolerates any argument and any
 * state of the line. */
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

/* Opens the port of mode, "COM<n>:<baud>,<parity N|E|O>,<data bits 5-8>,<stop bits 1|2>",
 * strictly so written (capitals, no spaces). Non-zero: open; 0: nothing is open. */
ELEXS_API int16_t OPENCOM(const char *mode);
/* Releases the port and its lock; ends the retrying of a lost line. With no port, nothing. */
ELEXS_API void CLOSECOM(void);
/* Drops stale input, then sends the low 8 bits of value, retrying on EINTR and EAGAIN within
 * the stuck-line bound; with the port's echo setting, then takes its echo off the line (UNASKED
 * BYTES). With no port, a lost or a stuck line, nothing goes out. */
ELEXS_API void SENDBYTE(int16_t value);
/* The next byte, 0..255, or -1: no byte in time, the line out of step, no port open, or the line
 * is lost. */
ELEXS_API int16_t READBYTE(void);
/* Pauses for ms milliseconds on the monotonic clock, signals notwithstanding; zero, negative,
 * NaN, infinite or over an hour: no pause. On a line out of step it watches the line meanwhile. */
ELEXS_API void DELAY(double ms);
/* Opens a Start cycle: a lost line is tried again, and a line out of step is drained and in step
 * again once the device has caught up (READING above). */
ELEXS_API void TIMEINIT(void);

#ifdef __cplusplus
}
#endif

#endif
