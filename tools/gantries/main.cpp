// sectavel-gantries: gantry rows from OpenStreetMap.
//   import FILE [--into DIR] [--bbox W,S,E,N]: the average-speed sections of an extract as rows
//   "longitude;latitude;heading;kind", on standard output or into DIR/settings.ini.
//   update [--area CC]... [--bbox W,S,E,N] [--server URL]... [--into DIR] [--dry-run]: the sections of
//   whole countries from an Overpass API server, in place of the rows an earlier import or update wrote.
// Exit status: 0 done; 2 bad usage or an extract that cannot be read; 1 settings.ini not written, or
// no answer from the servers (the rows in settings.ini as they were).

#include <CLI/CLI.hpp>

#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/CurlHttpClient.h"
#include "program/FolderLock.h"
#include "program/ProgramFolder.h"
#include "program/WritingProcess.h"
#include "settings/SettingsFile.h"
#include "tools/CommandLine.h"
#include "gantries/osm/GantryUpdate.h"
#include "gantries/osm/OsmImport.h"
#include "gantries/osm/UpdateSummary.h"
#include "common/ControlText.h"

namespace {

using namespace sectavel;

// Checks the box, the file name and the target folder before the extract is touched, so a mistyped
// option fails at once instead of after three passes over a large file. Returns the process exit
// status: 2 for bad arguments or an unreadable extract, 1 when the output could not be written, 0
// when done.
int import(const std::string& input, const std::string& into, const std::string& bboxText) {
    osm::ImportOptions options;
    // An empty text means the option was not given, which leaves the box unset and the rows
    // unfiltered.
    if (!bboxText.empty()) {
        options.bbox = osm::parseBoundingBox(bboxText);
        if (!options.bbox) {
            std::cerr << "sectavel-gantries import: --bbox takes W,S,E,N in degrees (west < east, south < north), not \""
                      << bboxText << "\"\n";
            return 2;
        }
    }
    if (input == "-") {
        std::cerr << "sectavel-gantries import: the extract is read several times, so it must be a file\n";
        return 2;
    }
    std::filesystem::path folder;
    if (!into.empty()) {
        folder = into;
        std::error_code ec;
        // The overload with an error code does not throw: a path that is missing or cannot be
        // examined gives false and ends in the same message as a plain file.
        if (!std::filesystem::is_directory(folder, ec)) {
            std::cerr << "sectavel-gantries import: --into " << into << " is not a folder\n";
            return 2;
        }
    }

    osm::ImportResult result;
    try {
        result = osm::importGantries(input, options);
    } catch (const osm::OsmReadError& e) {
        std::cerr << "sectavel-gantries import: " << e.what() << "\n";
        return 2;
    }

    // Here standard output carries rows and nothing else, so it can be piped or redirected into a
    // file; the summary and the notes go to standard error.
    if (into.empty()) {
        for (const osm::GantryRow& row : result.rows) std::cout << row.text() << "\n";
        // Flushed before the stream is tested below: a full disk or closed pipe may show only when
        // the buffer is written out, and then the status is 1 rather than 0.
        std::cout.flush();
        std::cerr << osm::summaryText(result.summary);
        for (const std::string& note : result.summary.notes) std::cerr << "Note: " << note << "\n";
        return std::cout ? 0 : 1;
    }

    const std::filesystem::path settings = folder / kSettingsFileName;
    // Locked only once the extract has been read, so the folder is not held during the slow part.
    // The lock object lives until the function returns and so covers the whole rewrite of the
    // settings file.
    const auto lock = lockFolderOrSay(folder, "sectavel-gantries import");
    if (!lock) return 1;
    osm::SettingsUpdate update;
    try {
        update = osm::writeGantryRows(settings, result.rows);
    } catch (const SettingsWriteError& e) {
        std::cerr << "sectavel-gantries import: " << e.what() << "\n";
        return 1;
    }
    std::cout << osm::summaryText(result.summary);
    for (const std::string& note : result.summary.notes) std::cout << "Note: " << note << "\n";
    std::cout << osm::writtenRowsLine(settings, update) << "\n";
    return 0;
}

// The values the command line fills in for update. The initial values stand when an option is
// absent, and the help texts in main repeat the three numbers, so change both together.
struct UpdateArguments {
    std::vector<std::string> areas, servers;
    std::string bbox, into;
    bool dryRun = false;
    double timeoutSeconds = 300.0, connectTimeoutSeconds = 20.0;
    std::size_t maxMegabytes = 32;
};

// Settles areas, box, folder and servers first, then fetches, and only then locks and stores. A
// failure up to the end of the fetch therefore leaves the settings file as it was.
int update(const UpdateArguments& args) {
    constexpr const char* kWho = "sectavel-gantries update: ";
    osm::UpdateOptions options;
    for (const std::string& text : args.areas) {
        const auto code = osm::parseAreaCode(text);
        if (!code) {
            std::cerr << kWho << "--area takes an ISO 3166-1 code of two letters (IT, FR, ...), not \"" << text << "\"\n";
            return 2;
        }
        // Duplicates are found by the parsed code, not the typed text, and the first mention keeps
        // its place: IT, FR, IT becomes IT, FR.
        if (std::find(options.areas.begin(), options.areas.end(), *code) == options.areas.end()) options.areas.push_back(*code);
    }
    if (!args.bbox.empty()) {
        options.box = osm::parseBoundingBox(args.bbox);
        if (!options.box) {
            std::cerr << kWho << "--bbox takes W,S,E,N in degrees (west < east, south < north), not \"" << args.bbox << "\"\n";
            return 2;
        }
    }
    std::filesystem::path folder;
    try {
        // A failure to choose the default folder gives status 1, while a folder named by the user
        // that does not exist is bad usage and gives 2 below.
        folder = args.into.empty() ? chooseProgramFolders(std::nullopt).program : std::filesystem::path(args.into);
    } catch (const ProgramFolderError& e) {
        std::cerr << kWho << e.what() << "\n";
        return 1;
    }
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) {
        std::cerr << kWho << "--into " << folder.string() << " is not a folder\n";
        return 2;
    }
    const std::filesystem::path settings = folder / kSettingsFileName;
    // Read before anything is stored: it supplies the default areas and, in a dry run, the line
    // about the previous update.
    const osm::LastUpdate last = osm::readLastUpdate(settings);
    // The earlier areas step in only when neither an area nor a box was given; a box alone is not
    // narrowed to them. The same test follows again because there may be no earlier areas either.
    if (options.areas.empty() && !options.box) options.areas = last.areas;
    if (options.areas.empty() && !options.box) {
        std::cerr << kWho << "which country? --area IT (an ISO 3166-1 code), or --bbox W,S,E,N\n";
        return 2;
    }
    // Servers given on the command line replace the configured ones; the two lists are not merged.
    options.servers = args.servers.empty() ? osm::configuredServers(settings) : args.servers;
    // Fractions of a millisecond are cut off. The lower bound of 0.1 s checked in main gives 100
    // ms, so the limit cannot drop to zero.
    options.limits.totalTimeout = std::chrono::milliseconds(static_cast<std::int64_t>(args.timeoutSeconds * 1000.0));
    options.limits.connectTimeout = std::chrono::milliseconds(static_cast<std::int64_t>(args.connectTimeoutSeconds * 1000.0));
    // MiB to bytes: 32 << 20 is 33554432.
    options.limits.maxBytes = args.maxMegabytes << 20;

    // Progress on a terminal only: a log or a pipe gets the summary alone.
    osm::UpdateObserver observer;
    if (::isatty(STDERR_FILENO) == 1) {
        // Redraws one line in place with a carriage return, and only when its text has changed,
        // since many calls may round to the same amount. The lambda keeps the last text in its own
        // capture, hence mutable; the trailing blanks wipe what a slightly longer line left
        // behind.
        observer.received = [shown = std::string()](const std::string& area, std::uint64_t bytes) mutable {
            const std::string line = area + ": " + osm::amountText(bytes) + " received";
            if (line != shown) std::cerr << "\r" << line << "   " << std::flush;
            shown = line;
            return true;
        };
        // The wide padding covers the longer progress line, and the newline leaves this result
        // standing while the next area starts on a fresh line.
        observer.imported = [](const std::string& area, std::size_t sections) {
            std::cerr << "\r" << area << ": " << osm::countedText(sections, "section") << "              \n" << std::flush;
        };
    }
    // A wait is told wherever standard error goes: a log shows why the update took its time.
    observer.wait = [](std::chrono::seconds wait) {
        std::cerr << "The server asks to wait " << wait.count() << " s; waiting\n" << std::flush;
        std::this_thread::sleep_for(wait);
        return true;
    };

    CurlHttpClient http(osm::updateUserAgent());
    osm::FetchedRows fetched;
    try {
        fetched = osm::fetchGantryRows(http, options, observer);
    } catch (const osm::UpdateError& e) {
        // Control characters in the message are escaped so that they cannot act on the terminal.
        std::cerr << kWho << escapeControlCharacters(e.what()) << "\n" << kWho << "nothing changed in " << settings.string() << "\n";
        return 1;
    }
    for (const osm::AreaFound& area : fetched.areas) std::cout << osm::areaFoundLine(area) << "\n";
    // A dry run has made the full fetch and shown what was found; it leaves before the lock and
    // the write.
    if (args.dryRun) {
        std::cout << osm::lastUpdateLine(last) << "\nDry run: " << settings.string() << " left as it is\n" << osm::kDataCredit << "\n";
        return 0;
    }
    std::vector<std::string> areas = options.areas;
    // Taken after the download, which may last minutes, so the folder is not locked while waiting
    // for a server.
    const auto lock = lockFolderOrSay(folder, "sectavel-gantries update");
    if (!lock) return 1;
    osm::StoredRows stored;
    try {
        stored = osm::storeGantryRows(settings, fetched, areas, osm::utcNowText());
    } catch (const SettingsWriteError& e) {
        std::cerr << kWho << e.what() << "\n";
        return 1;
    }
    std::cout << osm::storedRowsLine(settings, stored) << "\n" << osm::kDataCredit << "\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Gantry rows for Sectavel from OpenStreetMap (average-speed enforcement relations)"};
    // Exactly one subcommand must be given, otherwise parsing fails.
    app.require_subcommand(1);

    // The options are bound to these variables by reference, so they must outlive the parse. The
    // import command has its own into and bbox, separate from those in updateArgs.
    std::string input, into, bbox;
    CLI::App* importCommand = app.add_subcommand("import", "Turn the average-speed sections of an extract into gantry rows");
    importCommand->add_option("FILE", input, "OpenStreetMap extract: .osm, .osm.bz2, .osm.gz or .osm.pbf")->required();
    importCommand->add_option("--into", into,
                              "Program folder: put the rows into its settings.ini (section positions, keys osm-<relation id>-start/-end, osm-node-<node id>) "
                              "instead of writing them to standard output");
    importCommand->add_option("--bbox", bbox, "Only gantries inside this box: W,S,E,N in degrees");

    UpdateArguments updateArgs;
    CLI::App* updateCommand =
        app.add_subcommand("update", "Fetch the average-speed sections of whole countries from an Overpass API server");
    updateCommand->add_option("--area", updateArgs.areas,
                              "Country by its ISO 3166-1 code (IT, FR, ...); repeat for several; default: those of the last update");
    updateCommand->add_option("--bbox", updateArgs.bbox, "Only gantries inside this box: W,S,E,N in degrees");
    updateCommand->add_option("--server", updateArgs.servers,
                              "Overpass API interpreter URL; repeat for a second one tried when the first fails; "
                              "default: settings.ini [gantries] server, else the public servers");
    updateCommand->add_option("--into", updateArgs.into, "Program folder whose settings.ini takes the rows; default: the program's own");
    updateCommand->add_flag("--dry-run", updateArgs.dryRun, "Tell what the server has, write nothing");
    updateCommand->add_option("--timeout", updateArgs.timeoutSeconds, "Seconds for the whole answer (default 300)")
        ->check(CLI::Range(0.1, 3600.0));
    updateCommand->add_option("--connect-timeout", updateArgs.connectTimeoutSeconds, "Seconds to connect (default 20)")
        ->check(CLI::Range(0.1, 600.0));
    // The upper bound also keeps the shift to bytes small: 1024 MiB is 1073741824 bytes.
    updateCommand->add_option("--max-mb", updateArgs.maxMegabytes, "Largest answer taken, in MiB (default 32)")
        ->check(CLI::Range(1, 1024));

    sectavel::ignoreFileSizeSignal();
    // The lambda reads the bound variables by reference when it runs, so it sees the parsed
    // values; a subcommand tests true when it was the one given.
    return sectavel::tools::parseAndRun(app, argc, argv, "sectavel-gantries", [&] {
        if (*importCommand) return import(input, into, bbox);
        if (*updateCommand) return update(updateArgs);
        return 0;
    });
}
