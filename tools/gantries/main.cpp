// sectavel-gantries: gantry rows from OpenStreetMap.
//   import FILE [--into DIR] [--bbox W,S,E,N]: the average-speed sections of an extract as rows
//   "longitude;latitude;heading;kind", on standard output or into DIR/settings.ini.
// Exit status: 0 done; 2 bad usage or an extract that cannot be read; 1 settings.ini not written.

#include <CLI/CLI.hpp>

#include <filesystem>
#include <iostream>
#include <string>

#include "settings/SettingsFile.h"
#include "tools/CommandLine.h"
#include "tools/gantries/OsmImport.h"

namespace {

using namespace sectavel;

int import(const std::string& input, const std::string& into, const std::string& bboxText) {
    osm::ImportOptions options;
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

    if (into.empty()) {
        for (const osm::GantryRow& row : result.rows) std::cout << row.text() << "\n";
        std::cout.flush();
        std::cerr << osm::summaryText(result.summary);
        for (const std::string& note : result.summary.notes) std::cerr << "Note: " << note << "\n";
        return std::cout ? 0 : 1;
    }

    const std::filesystem::path settings = folder / kSettingsFileName;
    osm::SettingsUpdate update;
    try {
        update = osm::writeGantryRows(settings, result.rows);
    } catch (const SettingsWriteError& e) {
        std::cerr << "sectavel-gantries import: " << e.what() << "\n";
        return 1;
    }
    std::cout << osm::summaryText(result.summary);
    for (const std::string& note : result.summary.notes) std::cout << "Note: " << note << "\n";
    if (!update.written) {
        std::cout << settings.string() << ": already holds these " << update.added << " rows; left as it is\n";
    } else {
        std::cout << settings.string() << ": " << update.added << " rows written to [positions] as osm-<relation id>-start/-end and osm-node-<node id>, "
                  << update.removed << " earlier osm- rows replaced, " << update.kept << " of your own rows kept";
        if (update.renamed > 0) std::cout << " (" << update.renamed << " under a new key: their key repeated an earlier one)";
        std::cout << "\n";
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Gantry rows for Sectavel from OpenStreetMap (average-speed enforcement relations)"};
    app.require_subcommand(1);

    std::string input, into, bbox;
    CLI::App* importCommand = app.add_subcommand("import", "Turn the average-speed sections of an extract into gantry rows");
    importCommand->add_option("FILE", input, "OpenStreetMap extract: .osm, .osm.bz2, .osm.gz or .osm.pbf")->required();
    importCommand->add_option("--into", into,
                              "Program folder: put the rows into its settings.ini (section positions, keys osm-<relation id>-start/-end, osm-node-<node id>) "
                              "instead of writing them to standard output");
    importCommand->add_option("--bbox", bbox, "Only gantries inside this box: W,S,E,N in degrees");

    return sectavel::tools::parseAndRun(app, argc, argv, "sectavel-gantries", [&] {
        if (*importCommand) return import(input, into, bbox);
        return 0;
    });
}
