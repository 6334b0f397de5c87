#pragma once

// linelog: the one reader of the serial-link library's line log (ELEXS_TRACE, and the record
// kept on request), shared by velorin-log and the simulator's replay. Standard library only.
//
//   Line.h        one line parsed: parseLine(), the words, WallClock (CLOCK's time) and its
//                 ISO 8601 form.
//   LineReader.h  the lines of several files in order ("-": standard input), each with its file
//                 and line number; bad lines told once as "file:line: reason" and skipped; a
//                 last line without its line end left out quietly. Flat memory: one buffer.
//   BatchedLineReader.h  the same, read and parsed on threads of their own, for long records;
//                 whole plain exchanges found there too, for the assembler to take at once.
//   Exchange.h    the exchanges put back together (the one place that knows their shapes): kind,
//                 port, first line with its clock time, the start and burst values, missing
//                 reads, stale bytes with the leftovers, events, cut, and every line of it; and
//                 the lines outside every exchange (OPENCOM, CLOSECOM, READWAIT, CLOCK), in
//                 order with them.
//   Sequences.h   the files as the runs of the program that wrote them, each run's parts read
//                 as one sequence and no exchange joined across two; readExchanges() and
//                 SequencedReading, which read them so, in the order of their clock times.
//   TimeBound.h   --from / --to: log seconds or clock time, and a range of them.
//
// Typical use:
//   linelog::readExchanges(files, [](linelog::Item &&item) {
//       if (auto *exchange = std::get_if<linelog::Exchange>(&item)) { ... }
//       else { const linelog::OutsideLine &line = std::get<linelog::OutsideLine>(item); ... }
//   });
// or a SequencedReading and readSome() till false, to stop on the way; or, to see each line as
// it comes too, a LineReader feeding an ExchangeAssembler (pushNext(), which also cuts where a
// line could not be read); or a BatchedLineReader made with markPlainExchanges, and
// ExchangeAssembler::pushNext() till false. Those two read the files named as one sequence.

#include "BatchedLineReader.h"
#include "Exchange.h"
#include "Line.h"
#include "LineReader.h"
#include "Sequences.h"
#include "TimeBound.h"
