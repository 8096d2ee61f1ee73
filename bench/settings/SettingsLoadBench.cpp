// settings.ini as the program meets it at start-up: makes a file of user gantry rows or of journey
// records, then reads it as a start does (the options, then the rows into the gantry list) and
// prints the CPU time it took. Run the reading under `/usr/bin/time -v` for the peak memory.
//
//   settings_bench positions N FILE      N rows in [positions]
//   settings_bench journal BYTES FILE    journey records in [logs] up to about BYTES
//   settings_bench load FILE [RUNS]      read it RUNS times (default 5), print best and median
//   settings_bench record FILE           one journey record written into it, as STOP does

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "gantries/GantryList.h"
#include "settings/PositionRows.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsKeys.h"

namespace {

using namespace sectavel;

// The process's CPU time: on a machine shared with other work, the steadier figure than the wall clock.
std::chrono::steady_clock::time_point cpuNow() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return std::chrono::steady_clock::time_point(std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec));
}

int usage() {
    std::fprintf(stderr, "usage: settings_bench positions N FILE | journal BYTES FILE | load FILE [RUNS] | record FILE\n");
    return 2;
}

void writeHeader(std::ofstream& out) {
    out << "[settaggi]\nvelmax=130\ncomport=7\nlog=1\nalarm=0\ncomportopt=0\nMph=0\nenglish=1\nautos=1\n";
}

int makePositions(long n, const char* file) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    writeHeader(out);
    out << "[positions]\n";
    char line[128];
    for (long i = 0; i < n; ++i) {
        // Spread over a box the size of Italy, as an import gives them.
        const double lon = 6.6 + static_cast<double>((i * 7919) % 119000) / 10000.0;
        const double lat = 36.6 + static_cast<double>((i * 104729) % 105000) / 10000.0;
        std::snprintf(line, sizeof line, "saved %02ld/%02ld/26 %02ld:%02ld:%02ld #%ld=%.6f;%.6f;%ld;%ld\n", i % 28 + 1,
                      i % 12 + 1, i % 24, i % 60, (i / 60) % 60, i, lon, lat, (i * 37) % 359, i % 2);
        out << line;
    }
    return out.good() ? 0 : 1;
}

int makeJournal(long bytes, const char* file) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    writeHeader(out);
    out << "[logs]\n";
    long written = 0;
    char line[256];
    for (long i = 0; written < bytes; ++i) {
        const long day = i / 6 % 28 + 1, month = i / 168 % 12 + 1, year = 20 + i / 2016;
        const int n = std::snprintf(line, sizeof line,
                                    "%02ld/%02ld/%02ld %02ld:%02ld:00=%02ld/%02ld/%02ld %02ld:%02ld:00;44.352975;11.818064;"
                                    "44.501234;11.912345;%ld;%ld;%02ld/%02ld/%02ld %02ld:%02ld:00\n",
                                    day, month, year, 8 + i % 6 * 2, i % 60, day, month, year, 7 + i % 6 * 2, i % 60,
                                    100 + i % 40, 5 + i % 50, day, month, year, 8 + i % 6 * 2, i % 60);
        out << line;
        written += n;
    }
    return out.good() ? 0 : 1;
}

int load(const char* file, int runs) {
    std::vector<double> ms, readMs, listMs;
    std::size_t rows = 0;
    for (int r = 0; r < runs; ++r) {
        const auto start = cpuNow();
        {
            // The window's creation: the options, then the user's rows into the gantry list.
            const SettingsFile ini = SettingsFile::open(file);
            namespace s = settings::settaggi;
            volatile int sink = ini.readInteger(s::kSection, s::kSpeedLimit, s::kSpeedLimitDefault) +
                                ini.readInteger(s::kSection, s::kComPort, s::kComPortDefault) +
                                ini.readBool(s::kSection, s::kRecordLog, false) + ini.readBool(s::kSection, s::kAutoSearch, false);
            (void)sink;
        }
        std::vector<std::string> userRows = readPositionRows(file);
        const auto read = cpuNow();
        const GantryList list = LoadGantryList(std::move(userRows));
        rows = list.size();
        const auto end = cpuNow();
        ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
        readMs.push_back(std::chrono::duration<double, std::milli>(read - start).count());
        listMs.push_back(std::chrono::duration<double, std::milli>(end - read).count());
    }
    for (auto* v : {&ms, &readMs, &listMs}) std::sort(v->begin(), v->end());
    std::printf("%s: %zu gantry rows; best %.1f ms, median %.1f ms over %d runs "
                "CPU time (median: file read twice %.1f ms, gantry list %.1f ms)\n",
                file, rows, ms.front(), ms[ms.size() / 2], runs, readMs[readMs.size() / 2], listMs[listMs.size() / 2]);
    return 0;
}

int record(const char* file) {
    const auto start = cpuNow();
    SettingsFile ini = SettingsFile::open(file);
    ini.writeString(settings::logs::kSection, "31/12/26 23:59:59",
                    "31/12/26 23:50:00;44.352975;11.818064;44.501234;11.912345;118;14;31/12/26 23:59:59");
    std::printf("%s: one record written in %.1f ms CPU time\n", file,
                std::chrono::duration<double, std::milli>(cpuNow() - start).count());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage();
    const std::string what = argv[1];
    if (what == "positions" && argc == 4) return makePositions(std::atol(argv[2]), argv[3]);
    if (what == "journal" && argc == 4) return makeJournal(std::atol(argv[2]), argv[3]);
    if (what == "load") return load(argv[2], argc > 3 ? std::atoi(argv[3]) : 5);
    if (what == "record") return record(argv[2]);
    return usage();
}
