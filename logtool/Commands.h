// velorin-log's subcommands, one function each; argv[0] is the subcommand's name. Each gives
// the command's exit status: 0 done, 1 it could not be done (told on standard error), 2 a
// usage error.
#pragma once

int runRecordCommand(int argc, char **argv);
int runCyclesCommand(int argc, char **argv);
int runSummaryCommand(int argc, char **argv);
int runPlotCommand(int argc, char **argv);
