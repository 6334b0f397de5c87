#pragma once

#include <string>

// Where the bench finds the programs it starts (velorin, velorin-devsim and itself, side by side
// in one bin folder) and the private folder that holds the device links of one run.
struct BenchPlace {
    std::string binFolder;
    std::string linkFolder;

    std::string program(const std::string &name) const { return binFolder + "/" + name; }
    std::string link(const std::string &name) const { return linkFolder + "/" + name; }
    // A COM3 that leads nowhere: a program whose COM4 fails must not find a real port instead.
    std::string nowhere() const { return linkFolder + "/no-device"; }
};
