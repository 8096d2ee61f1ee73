// sectavel-cli: the program without a window.
//   replay: a recorded or scripted drive, faster than real time, on a simulated clock.
//   live:   the real devices and services, commands from standard input.

#include <CLI/CLI.hpp>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <random>
#include <string>

#include "common/AtomicFile.h"
#include "tools/CommandLine.h"
#include "program/FolderLock.h"
#include "program/PrivateFolder.h"
#include "program/ProgramFolder.h"
#include "program/WritingProcess.h"
#include "tools/cli/DriveSampler.h"
#include "tools/cli/LiveRunner.h"
#include "tools/cli/OutputFile.h"
#include "tools/cli/ReplayRunner.h"
#include "tools/cli/ReplayScript.h"
#include "tools/report/DriveReport.h"

namespace {

using namespace sectavel;

// A new empty folder under the system's temporary folder, removed at the end.
class TemporaryFolder {
public:
    TemporaryFolder() {
        std::random_device random;
        for (int attempt = 0; attempt < 100; ++attempt) {
            path_ = std::filesystem::temp_directory_path() / ("sectavel-replay-" + std::to_string(random()));
            if (std::filesystem::create_directory(path_)) {
                std::filesystem::permissions(path_, std::filesystem::perms::owner_all);  // the user's alone
                setScratchFolder(path_);  // thrown away at the end: no need to wait for the disk
                return;
            }
        }
        throw std::runtime_error("cannot create a temporary folder");
    }
    ~TemporaryFolder() {
        setScratchFolder({});
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Why one of the drive's files may not be written where the user asked, told on standard error;
// false when it may.
bool refusedDriveFile(const char* option, const std::string& path) {
    if (path.empty()) return false;
    const auto refused = refusedOutputTarget(path);
    if (refused) std::cerr << "sectavel-cli replay: " << option << ": " << *refused << "\n";
    return refused.has_value();
}

// Writes one of the drive's files; false, with a message on standard error, when it cannot.
bool writeDriveFile(const char* option, const std::string& path, std::string_view text) {
    if (refusedDriveFile(option, path)) return false;  // it may have changed during the drive
    try {
        writeFileAtomically(path, text);
        return true;
    } catch (const std::exception& e) {
        std::cerr << "sectavel-cli replay: cannot write " << path << ": " << e.what() << "\n";
        return false;
    }
}

int replay(const std::string& input, const std::string& dir, const std::string& start, const std::string& format,
           const std::string& reportFile, const std::string& gpxFile) {
    const auto startTime = parseStartDateTime(start);
    if (!startTime) {
        std::cerr << "sectavel-cli replay: --start takes YYYY-MM-DDTHH:MM:SS, not \"" << start << "\"\n";
        return 2;
    }
    // Told before the drive is replayed, not after.
    const bool reportRefused = refusedDriveFile("--report", reportFile);
    if (refusedDriveFile("--gpx", gpxFile) || reportRefused) return 1;
    const std::string inputName = input == "-" ? "standard input" : input;
    std::ifstream file;
    if (input != "-") {
        file.open(input, std::ios::binary);
        if (!file) {
            std::cerr << "sectavel-cli replay: cannot read " << input << "\n";
            return 2;
        }
    }
    std::istream& in = input == "-" ? std::cin : file;

    ReplayOptions options;
    options.startTime = *startTime;
    options.format = format == "json" ? EventFormat::Json : EventFormat::Text;
    std::optional<TemporaryFolder> temporary;
    std::optional<FolderLock> lock;
    if (dir.empty()) {
        temporary.emplace();
        options.programFolder = temporary->path();
    } else {
        options.programFolder = std::filesystem::absolute(dir);
        std::error_code ec;
        if (!std::filesystem::is_directory(options.programFolder, ec)) {
            std::cerr << "sectavel-cli replay: --dir " << dir << " is not a folder\n";
            return 2;
        }
        // The drive's records go into the folder's journal: no other program may write it meanwhile.
        lock = lockFolderOrSay(options.programFolder, "sectavel-cli replay");
        if (!lock) return 1;
        keepProgramFolderPrivate(options.programFolder, false);
    }
    DriveSampler sampler;
    if (!reportFile.empty() || !gpxFile.empty()) options.observer = &sampler;
    // The input is read as the run goes: a fault late in it is told after the events before it.
    int status = 0;
    int skipped = 0;
    try {
        ReplayReader reader(in, [&inputName](const ReplayNotice& notice) {
            std::cerr << "sectavel-cli replay: " << inputName << ": line " << notice.line << ": " << notice.message
                      << "\n";
        });
        status = runReplay(reader, options, std::cout);
        skipped = reader.skippedLines();
    } catch (const ReplayScriptError& e) {
        std::cout.flush();
        std::cerr << "sectavel-cli replay: " << inputName << ": " << e.what() << "\n";
        return 2;
    }
    std::cout.flush();
    if (skipped > 0)
        std::cerr << "sectavel-cli replay: " << inputName << ": skipped " << skipped
                  << (skipped == 1 ? " line" : " lines") << " without an NMEA sentence\n";
    // A file that cannot be written fails the run (status 1); the other is written all the same.
    if (!reportFile.empty() && !writeDriveFile("--report", reportFile, driveReportHtml(sampler.drive()))) status = 1;
    if (!gpxFile.empty() && !writeDriveFile("--gpx", gpxFile, driveGpx(sampler.drive()))) status = 1;
    return status;
}

int live(const std::string& dir, const std::string& format, bool recordNmea) {
    LiveOptions options;
    bool usersOwnFolder = false;
    options.format = format == "json" ? EventFormat::Json : EventFormat::Text;
    options.recordNmea = recordNmea;
    try {
        const ProgramFolders folders =
            chooseProgramFolders(dir.empty() ? std::nullopt : std::optional<std::filesystem::path>(dir));
        options.programFolder = folders.program;
        options.soundsFolder = folders.sounds;
        usersOwnFolder = folders.usersOwn;
    } catch (const ProgramFolderError& e) {
        std::cerr << "sectavel-cli live: " << e.what() << "\n";
        return 2;
    }
    std::error_code ec;
    if (!std::filesystem::is_directory(options.programFolder, ec)) {
        std::cerr << "sectavel-cli live: --dir " << dir << " is not a folder\n";
        return 2;
    }
    // Held for the whole run, as the window holds it: one program writes a folder at a time.
    const auto lock = lockFolderOrSay(options.programFolder, "sectavel-cli live");
    if (!lock) return 1;
    keepProgramFolderPrivate(options.programFolder, usersOwnFolder);
    return runLive(options, std::cout);
}

}  // namespace

int main(int argc, char** argv) {
    sectavel::ignoreFileSizeSignal();
    std::setlocale(LC_ALL, "");  // dates and numbers shown to the user follow the locale
    CLI::App app{"Sectavel without a window: average-speed monitor for section control"};
    app.require_subcommand(1);

    std::string input, dir, start = "2026-01-05T08:00:00", format = "text", reportFile, gpxFile;
    CLI::App* replayCommand = app.add_subcommand("replay", "Replay a recorded or scripted drive, faster than real time");
    replayCommand->add_option("INPUT", input, "Scripted drive or plain NMEA log; - for standard input")->required();
    replayCommand->add_option("--dir", dir, "Program folder (settings.ini, sounds/, logs/); default: a new temporary folder");
    replayCommand->add_option("--start", start, "Local date and time at time 0, YYYY-MM-DDTHH:MM:SS")->capture_default_str();
    replayCommand->add_option("--format", format, "Output: text or json (JSON Lines)")
        ->check(CLI::IsMember({"text", "json"}))
        ->capture_default_str();
    replayCommand->add_option("--report", reportFile, "Also write the drive as an HTML page with charts and a map");
    replayCommand->add_option("--gpx", gpxFile, "Also write the drive as a GPX 1.1 track with the gantries as waypoints");

    std::string liveDir, liveFormat = "text";
    CLI::App* liveCommand = app.add_subcommand("live", "Run on the real devices; commands from standard input, one per line");
    liveCommand->add_option("--dir", liveDir, "Program folder (settings.ini, sounds/, logs/); default: the folder of this program when settings.ini "
                              "or sounds/ stand there, else $XDG_CONFIG_HOME/sectavel");
    liveCommand->add_option("--format", liveFormat, "Output: text or json (JSON Lines)")
        ->check(CLI::IsMember({"text", "json"}))
        ->capture_default_str();
    bool liveRecord = false;
    liveCommand->add_flag("--record-nmea", liveRecord,
                          "Write each drive's raw NMEA data (START to STOP) to logs/drive-YYYYMMDD-HHMMSS.nmea, "
                          "readable by replay");

    return sectavel::tools::parseAndRun(app, argc, argv, "sectavel-cli", [&] {
        if (*replayCommand) return replay(input, dir, start, format, reportFile, gpxFile);
        if (*liveCommand) return live(liveDir, liveFormat, liveRecord);
        return 0;
    });
}
