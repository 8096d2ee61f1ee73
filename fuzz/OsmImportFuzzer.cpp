// The OpenStreetMap importer on any XML extract: it gives rows that the program can use, or
// OsmReadError, and nothing else.
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "common/NumberText.h"
#include "common/SplitString.h"
#include "fuzz/FuzzCheck.h"
#include "gantries/osm/OsmImport.h"

using sectavel::fuzz::require;
namespace fs = std::filesystem;
namespace osm = sectavel::osm;

namespace {

struct Folder {
    fs::path path = fs::temp_directory_path() / ("sectavel-fuzz-osm-" + std::to_string(::getpid()));
    Folder() { fs::create_directories(path); }
    ~Folder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

void checkRows(const osm::ImportResult& result, const osm::ImportOptions& options) {
    const osm::ImportSummary& s = result.summary;
    require(s.startRows + s.endRows == result.rows.size(), "the summary counts every row once");
    require(s.headingsFromOneWayRoads + s.headingsFromTwoWayRoads + s.headingsFromSectionEnds + s.headingsFromSectionWays +
                    s.headingsFromCameraTags ==
                result.rows.size(),
            "every row's heading has one source");
    require(s.sections <= s.relations, "sections come from the relations read");
    std::set<std::string> keys;
    for (std::size_t i = 0; i < result.rows.size(); ++i) {
        const osm::GantryRow& row = result.rows[i];
        require(keys.insert(row.key()).second, "each row has a key of its own");
        require(std::isfinite(row.longitude) && std::fabs(row.longitude) <= 180.0 && std::isfinite(row.latitude) &&
                    std::fabs(row.latitude) <= 90.0,
                "a row lies on the earth");
        require(!options.bbox || options.bbox->contains(row.longitude, row.latitude), "a row lies in the box");
        require(row.heading >= 0 && row.heading <= 359, "a heading is whole degrees 0..359");
        require(row.kind == 0 || row.kind == 1, "a row starts or ends a section");
        require(row.key() == (row.relationId != 0 ? osm::kRowKeyPrefix + std::to_string(row.relationId) +
                                                          (row.kind != 0 ? "-start" : "-end") +
                                                          (row.carriageway > 1 ? "-" + std::to_string(row.carriageway) : "")
                                                    : osm::kRowKeyPrefix + std::string("node-") + std::to_string(row.nodeId)),
                "the key names the relation, its end and carriageway, or the camera's node");

        // The row as the gantry search reads it.
        const auto fields = sectavel::SplitString(row.text(), ';');
        require(fields.size() == (row.limitKmh > 0 ? 5u : 4u), "a row text has four fields, and the limit when it has one");
        require(row.limitKmh >= 0 && row.limitKmh <= 500, "a limit is 0 (none) or a speed in km/h");
        // Six decimals of a position held to seven: half a unit of the sixth decimal at most, and a
        // hair more where the half is not exact in binary.
        const auto lon = sectavel::parseReal(fields[0]), lat = sectavel::parseReal(fields[1]);
        constexpr double kRounding = 5e-7 + 1e-12;
        require(lon && lat && std::fabs(*lon - row.longitude) <= kRounding && std::fabs(*lat - row.latitude) <= kRounding,
                "a row text holds the position");
        require(sectavel::parseWholeNumber(fields[2]) == row.heading, "a row text holds the heading");
        require(sectavel::parseWholeNumber(fields[3]) == row.kind, "a row text holds the kind");
        require(fields.size() == 4 || sectavel::parseWholeNumber(fields[4]) == row.limitKmh, "a row text holds the limit");
    }
    std::vector<osm::GantryRow> again = result.rows;
    require(osm::foldNearbyRows(again) == 0, "folded rows fold no further");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Folder folder;
    const fs::path extract = folder.path / "extract.osm";
    {
        std::ofstream out(extract, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    // Every other input with a box around northern Italy.
    osm::ImportOptions options;
    if (size % 2 == 1) options.bbox = osm::parseBoundingBox("6.5,43.5,14.0,47.1");
    try {
        checkRows(osm::importGantries(extract, options), options);
    } catch (const osm::OsmReadError&) {
        // A malformed extract is refused.
    }
    return 0;
}
