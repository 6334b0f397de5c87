#include "MachineFacts.h"

#include <ctime>
#include <fstream>
#include <unistd.h>

std::string machineDescription()
{
    std::string model = "unknown CPU";
    std::ifstream cpuinfo("/proc/cpuinfo");
    for (std::string line; std::getline(cpuinfo, line);) {
        if (line.rfind("model name", 0) == 0) {
            const std::size_t colon = line.find(':');
            if (colon != std::string::npos && colon + 2 <= line.size())
                model = line.substr(colon + 2);
            break;
        }
    }
    const long cpus = sysconf(_SC_NPROCESSORS_ONLN);
    return std::to_string(cpus > 0 ? cpus : 1) + " CPUs (" + model + ")";
}

std::string loadAverage()
{
    std::ifstream file("/proc/loadavg");
    std::string oneMinute;
    return file >> oneMinute ? oneMinute : std::string("?");
}

std::string utcNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    gmtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M UTC", &parts);
    return text;
}
