#include "gantries/osm/GantryRow.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

#include "common/NumberText.h"

namespace sectavel::osm {

namespace {

std::string fixed6(double value) {
    char text[40];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6);
    return ec == std::errc() ? std::string(text, end) : std::string("0.000000");
}

}  // namespace

std::optional<BoundingBox> parseBoundingBox(std::string_view text) {
    double values[4];
    std::size_t count = 0;
    while (count < 4) {
        const std::size_t comma = text.find(',');
        const std::string_view field = text.substr(0, comma);
        const auto value = parseReal(field);
        if (!value || !std::isfinite(*value)) return std::nullopt;
        values[count++] = *value;
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
        if (count == 4) return std::nullopt;  // a fifth field
    }
    if (count != 4) return std::nullopt;
    const BoundingBox box{values[0], values[1], values[2], values[3]};
    if (box.west < -180.0 || box.east > 180.0 || box.south < -90.0 || box.north > 90.0) return std::nullopt;
    if (!(box.west < box.east) || !(box.south < box.north)) return std::nullopt;
    return box;
}

std::string GantryRow::text() const {
    std::string text = fixed6(longitude) + ";" + fixed6(latitude) + ";" + std::to_string(heading) + ";" + std::to_string(kind);
    if (limitKmh > 0) text += ";" + std::to_string(limitKmh);
    return text;
}

std::string GantryRow::key() const {
    if (relationId == 0) return std::string(kRowKeyPrefix) + "node-" + std::to_string(nodeId);
    std::string key = kRowKeyPrefix + std::to_string(relationId) + (kind != 0 ? "-start" : "-end");
    if (carriageway > 1) key += "-" + std::to_string(carriageway);
    return key;
}

std::size_t rowsWithLimit(const std::vector<GantryRow>& rows) {
    return static_cast<std::size_t>(std::count_if(rows.begin(), rows.end(), [](const GantryRow& row) { return row.limitKmh > 0; }));
}

}  // namespace sectavel::osm
