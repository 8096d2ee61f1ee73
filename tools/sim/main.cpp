// sectavel-sim: a simulated NMEA receiver on a pseudo-terminal. Prints the path of the port on
// the first line of its output, then plays a recorded log with its real timing or drives a route.

#include <CLI/CLI.hpp>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <ctime>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/NumberText.h"
#include "tools/CommandLine.h"
#include "tools/sim/Drive.h"
#include "tools/sim/NmeaLog.h"
#include "tools/sim/Pty.h"

namespace {

using Steady = std::chrono::steady_clock;
using namespace sectavel::sim;

// Beyond these the options make no sense: a receiver's error is metres, not kilometres; a cycle
// a minute and more apart, or ten a millisecond, is no receiver; a log's pause longer than a day
// is no pause.
constexpr double kMaxNoiseMetres = 1000.0;
constexpr double kMinSpeedup = 0.01;
constexpr double kMaxSpeedup = 1000.0;
constexpr double kMaxGapSeconds = 86400.0;
// How long the end waits for the program to take the last cycle before hanging up: a reader may
// leave a burst queued for a second while it gathers a block, so a few of those.
constexpr auto kLastCycleTakenBound = std::chrono::seconds(5);

struct Pacing {
    unsigned baud = 9600;
    double speedup = 1.0;
    long cycles = 0;  // stop after this many cycles; 0: no limit
    bool hold = false;
};

Steady::duration seconds(double s) {
    return std::chrono::duration_cast<Steady::duration>(std::chrono::duration<double>(s));
}

// Writes one cycle as a burst on the line, no earlier than `due` and not before the line is free.
bool playBurst(Pty& pty, const std::string& bytes, unsigned baud, Steady::time_point due, Steady::time_point& lineFree) {
    const Steady::time_point start = std::max(due, lineFree);
    std::this_thread::sleep_until(start);
    pty.drainInput();
    const WriteResult result = writePaced(pty.master(), bytes, baud, start);
    lineFree = start + lineTime(bytes.size(), baud);
    return !result.failed;
}

// A decimal number from min to max (both included); "inf", "nan" and the like are refused.
CLI::Validator numberFromTo(double min, double max) {
    const auto shown = [](double value) {
        std::ostringstream out;
        out << value;
        return out.str();
    };
    const std::string range = "from " + shown(min) + " to " + shown(max);
    return CLI::Validator(
        [min, max, range](std::string& text) -> std::string {
            const auto value = sectavel::parseReal(text);
            if (!value || *value < min || *value > max) return "takes a number " + range + ", not \"" + text + "\"";
            return {};
        },
        "NUMBER " + range);
}

void holdSilent() {
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

int play(const std::string& file, bool loop, double maxGap, const Pacing& pacing) {
    std::ifstream in(file, std::ios::binary);
    const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) {
        std::cerr << "sectavel-sim: cannot read " << file << "\n";
        return 2;
    }
    const std::vector<Cycle> cycles = splitCycles(log);
    if (cycles.empty()) {
        std::cerr << "sectavel-sim: " << file << " holds no sentences\n";
        return 2;
    }
    const std::vector<double> starts = cycleStarts(cycles, pacing.speedup, maxGap);
    const double round = starts.back() + usualStep(cycles, maxGap) / pacing.speedup;

    Pty pty;
    std::cout << pty.slavePath() << std::endl;

    Steady::time_point origin = Steady::now();
    Steady::time_point lineFree = origin;
    long played = 0;
    do {
        for (std::size_t i = 0; i < cycles.size(); ++i) {
            if (!playBurst(pty, cycles[i].bytes, pacing.baud, origin + seconds(starts[i]), lineFree)) return 1;
            if (pacing.cycles > 0 && ++played >= pacing.cycles) {
                loop = false;
                break;
            }
        }
        origin += seconds(round);
    } while (loop);
    if (pacing.hold) holdSilent();
    (void)pty.waitUntilTaken(kLastCycleTakenBound);
    return 0;
}

int drive(const std::vector<std::string>& texts, bool loop, double noise, std::uint32_t seed, bool toStdout,
          const Pacing& pacing) {
    std::vector<Waypoint> route;
    for (const auto& text : texts) {
        const auto point = parseWaypoint(text);
        if (!point) {
            std::cerr << "sectavel-sim: not a waypoint (LAT,LON[,KMH]): " << text << "\n";
            return 2;
        }
        route.push_back(*point);
    }
    DriveOptions options;
    options.loop = loop;
    options.noiseMetres = noise;
    options.seed = seed;
    options.startUtc = std::time(nullptr);
    std::optional<Drive> vehicle;
    try {
        vehicle.emplace(route, options);
    } catch (const std::invalid_argument& e) {
        std::cerr << "sectavel-sim: " << e.what() << "\n";
        return 2;
    }

    if (toStdout) {
        long given = 0;
        while (auto burst = vehicle->nextCycle()) {
            std::cout << *burst;
            if (pacing.cycles > 0 && ++given >= pacing.cycles) break;
        }
        std::cout.flush();
        return 0;
    }

    Pty pty;
    std::cout << pty.slavePath() << std::endl;
    const Steady::time_point origin = Steady::now();
    Steady::time_point lineFree = origin;
    long given = 0;
    while (auto burst = vehicle->nextCycle()) {
        const Steady::time_point due = origin + seconds(static_cast<double>(given) / pacing.speedup);
        if (!playBurst(pty, *burst, pacing.baud, due, lineFree)) return 1;
        ++given;
        if (pacing.cycles > 0 && given >= pacing.cycles) break;
    }
    if (pacing.hold) holdSilent();
    (void)pty.waitUntilTaken(kLastCycleTakenBound);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);  // a reader of our output that goes away must not kill the line

    CLI::App app{"A simulated NMEA 0183 receiver on a pseudo-terminal. The first line of output is the path of "
                 "the port; the program under test opens it as its COM port."};
    app.require_subcommand(1);
    Pacing pacing;
    auto addPacing = [&pacing](CLI::App* command) {
        command->add_option("--baud", pacing.baud, "line speed in bit/s (10 bits a byte)")
            ->check(CLI::Range(300u, 1000000u))
            ->capture_default_str();
        command->add_option("--speedup", pacing.speedup, "play the receiver's cycles this many times faster")
            ->check(numberFromTo(kMinSpeedup, kMaxSpeedup))
            ->capture_default_str();
        command->add_option("--cycles", pacing.cycles, "stop after this many cycles (0: no limit)")
            ->check(CLI::NonNegativeNumber);
        command->add_flag("--hold", pacing.hold, "at the end keep the port open and silent until interrupted");
    };

    std::string file;
    bool loop = false;
    double maxGap = 10.0;
    auto* playCommand = app.add_subcommand("play", "play an NMEA log, each receiver cycle as one burst at the line's pace");
    playCommand->add_option("FILE", file, "the log: NMEA sentences, one a line; lines starting with # are skipped")
        ->required()
        ->check(CLI::ExistingFile);
    playCommand->add_flag("--loop", loop, "start again from the beginning at the end");
    playCommand->add_option("--max-gap", maxGap, "longest pause kept between cycles, in seconds; longer ones "
                                                 "(a log cut and pasted) become the usual step")
        ->check(numberFromTo(0.001, kMaxGapSeconds))
        ->capture_default_str();
    addPacing(playCommand);

    std::vector<std::string> waypoints;
    double noise = 2.5;
    std::uint32_t seed = 1;
    bool toStdout = false;
    auto* driveCommand = app.add_subcommand("drive", "drive a route of waypoints at their speeds, one fix a second");
    driveCommand->add_option("WAYPOINTS", waypoints, "LAT,LON,KMH for each waypoint (degrees with '.', north and "
                                                     "east positive; the speed of the leg to the next waypoint)")
        ->required()
        ->expected(2, -1);
    driveCommand->add_flag("--loop", loop, "drive back to the first waypoint and round again, for ever");
    driveCommand->add_option("--noise", noise, "spread of the position error in metres")
        ->check(numberFromTo(0.0, kMaxNoiseMetres))
        ->capture_default_str();
    driveCommand->add_option("--seed", seed, "seed of the noise")->capture_default_str();
    driveCommand->add_flag("--stdout", toStdout, "write the sentences to standard output at once, no port");
    addPacing(driveCommand);

    return sectavel::tools::parseAndRun(app, argc, argv, "sectavel-sim", [&] {
        if (*playCommand) return play(file, loop, maxGap, pacing);
        return drive(waypoints, loop, noise, seed, toStdout, pacing);
    });
}
