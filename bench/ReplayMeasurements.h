#pragma once

#include <string>

// The simulator's replay of a recorded session: how faithfully and how fast it plays it back.
struct ReplayFigures {
    int exchanges = 0;        // in the recorded log
    int identical = 0;        // replayed with the same kind and the same values, -1s included
    int spoiledRecorded = 0;  // exchanges of the recording with a read in vain (late answer, lost line)
    double liveSeconds = 0;   // the clicks back to back against a live simulator, while recording
    double replaySeconds = 0; // the same clicks against a --speed max replay of that recording
    double clickEverySeconds = 0; // the operator's pace the session stands for
};

// Records a session of clicked exchanges on the real window (Start cycles and crop commands,
// some Start cycles with a late answer, one pulled cable), then replays it as fast as the
// program reads under the same clicks, comparing the two line logs exchange by exchange.
// linkFolder holds the device links; throws std::runtime_error when the window cannot start.
ReplayFigures measureReplay(const std::string &linkFolder, int exchanges);
