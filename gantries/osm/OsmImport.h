#pragma once

// Gantry rows from OpenStreetMap: the average-speed sections mapped as enforcement relations
// (type=enforcement, enforcement=average_speed) become rows "longitude;latitude;heading;kind"
// for the positions section of settings.ini: a start and an end row for each carriageway, at the
// cameras (device members) where the relation has them, else at its from and to; and a start row
// for each average-speed camera tagged on a node outside any relation.
//
// The extract is streamed in three passes (nodes and relations, then the section ways and the roads
// through the gantries, then the locations of the nodes those need), so memory grows with the
// sections found, not with the extract. Reads .osm, .osm.bz2, .osm.gz and .osm.pbf; the format is
// told by the file's first bytes, else by its name.

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "gantries/osm/GantryRow.h"
#include "gantries/osm/GantryRowsWriter.h"
#include "gantries/osm/ImportSummary.h"
#include "gantries/osm/RowFolding.h"

namespace sectavel::osm {

// The extract cannot be read: missing, unreadable, not OpenStreetMap data, or malformed.
class OsmReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ImportOptions {
    std::optional<BoundingBox> bbox;  // only gantries inside it become rows
};

struct ImportResult {
    std::vector<GantryRow> rows;  // by relation id (carriageway, start before end), then cameras by node id
    ImportSummary summary;
};

// Reads the extract and makes the rows. Throws OsmReadError.
ImportResult importGantries(const std::filesystem::path& extract, const ImportOptions& options = {});

// The same from data held in memory (OpenStreetMap XML or PBF, plain or compressed with gzip or
// bzip2, told by its first bytes), as an Overpass server returns it. Throws OsmReadError.
ImportResult importGantriesFromMemory(std::string_view data, const ImportOptions& options = {});

// The same over OpenStreetMap XML held in memory (an Overpass API answer); name stands for it in
// messages. Throws OsmReadError.
ImportResult importGantriesFromXml(std::string_view xml, const std::string& name, const ImportOptions& options = {});

}  // namespace sectavel::osm
