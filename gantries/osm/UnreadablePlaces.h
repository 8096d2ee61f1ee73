#pragma once

// Nodes of OpenStreetMap XML whose place cannot be taken: a lat or lon that is not a number, or
// out of range. libosmium reads some of them as a place (lat="1e99" as 0), so the import looks at
// the XML's own text and leaves these nodes out, each with a note.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace sectavel::osm {

struct UnreadablePlace {
    std::int64_t node = 0;
    std::string lat, lon;  // as written, control characters escaped
};

// The nodes of the XML text whose lat or lon is unreadable or out of range, in text order.
std::vector<UnreadablePlace> unreadablePlaces(std::string_view xml);

// The XML text with the lat and lon of those nodes written as 0: what libosmium is given, since it
// reads a number too large for it (lat="1e99") through an integer overflow. The nodes themselves
// are left out by their ids.
std::string withUnreadablePlacesCleared(std::string_view xml);

// The same over an XML file, read in pieces.
std::vector<UnreadablePlace> unreadablePlacesInFile(const std::filesystem::path& file);

}  // namespace sectavel::osm
