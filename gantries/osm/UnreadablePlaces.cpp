/*
 * Searches raw OpenStreetMap XML for node start tags by plain text matching, without an XML
 * parser, and tests each lat against 90 degrees and each lon against 180. One path lists the nodes
 * that fail, with their ids and escaped values, from text in memory or from a file read in pieces
 * through a carried-over buffer. The other copies the text and overwrites the values of such nodes
 * with 0. Both paths hold their own copy of the tag search and range tests, so a change to one
 * belongs in the other too.
 */
#include "gantries/osm/UnreadablePlaces.h"

#include <cmath>
#include <fstream>
#include <optional>
#include <utility>

#include "common/ControlText.h"
#include "common/NumberText.h"

namespace sectavel::osm {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The value of an attribute in a start tag's text; nothing when it is absent. A view into tag.
std::optional<std::string_view> attribute(std::string_view tag, std::string_view name) {
    for (std::size_t at = tag.find(name); at != std::string_view::npos; at = tag.find(name, at + 1)) {
        // White space must come before the name, so lat is not found inside xlat; the test for '='
        // further down turns away longer names such as latitude.
        if (at == 0 || !isSpace(tag[at - 1])) continue;
        std::size_t i = at + name.size();
        while (i < tag.size() && isSpace(tag[i])) ++i;
        if (i >= tag.size() || tag[i] != '=') continue;
        ++i;
        while (i < tag.size() && isSpace(tag[i])) ++i;
        if (i >= tag.size() || (tag[i] != '"' && tag[i] != '\'')) continue;
        const std::size_t end = tag.find(tag[i], i + 1);
        if (end == std::string_view::npos) return std::nullopt;
        return tag.substr(i + 1, end - i - 1);
    }
    return std::nullopt;
}

// The bound itself is allowed and the sign ignored: with 90, both 90 and -90 pass, while 90.1 and
// 1e99 do not.
bool readable(std::string_view text, double bound) {
    const std::optional<double> value = parseReal(text);
    return value && std::isfinite(*value) && std::fabs(*value) <= bound;
}

// Scans whole node start tags in text; returns where the last whole tag ended.
std::size_t scan(std::string_view text, std::vector<UnreadablePlace>& out) {
    std::size_t done = 0;
    for (std::size_t at = text.find("<node"); at != std::string_view::npos; at = text.find("<node", at + 5)) {
        if (at + 5 >= text.size()) break;
        if (!isSpace(text[at + 5])) continue;
        const std::size_t end = text.find('>', at);
        if (end == std::string_view::npos) break;
        // Moved on before the place is judged, so that nodes with a good place also count as
        // scanned.
        done = end + 1;
        const std::string_view tag = text.substr(at, end - at);
        const auto lat = attribute(tag, "lat"), lon = attribute(tag, "lon");
        if (!lat && !lon) continue;  // a node without a place (deleted) is libosmium's to judge
        // A node with only one of the two values falls through and is reported, the absent one as
        // empty text.
        if (lat && lon && readable(*lat, 90.0) && readable(*lon, 180.0)) continue;
        const auto id = attribute(tag, "id");
        const std::optional<double> number = id ? parseReal(*id) : std::nullopt;
        // The limit lies below the largest 64-bit integer, about 9.22e18, so the cast below stays
        // in range; negative ids pass.
        if (!number || !(std::fabs(*number) < 9e18)) continue;
        out.push_back({static_cast<std::int64_t>(*number), escapeControlCharacters(lat.value_or("")),
                       escapeControlCharacters(lon.value_or(""))});
    }
    return done;
}

}  // namespace

std::vector<UnreadablePlace> unreadablePlaces(std::string_view xml) {
    std::vector<UnreadablePlace> out;
    scan(xml, out);
    return out;
}

std::string withUnreadablePlacesCleared(std::string_view xml) {
    std::string out;
    out.reserve(xml.size());
    std::size_t copied = 0;
    for (std::size_t at = xml.find("<node"); at != std::string_view::npos; at = xml.find("<node", at + 5)) {
        if (at + 5 >= xml.size() || !isSpace(xml[at + 5])) continue;
        const std::size_t end = xml.find('>', at);
        if (end == std::string_view::npos) break;
        const std::string_view tag = xml.substr(at, end - at);
        const auto lat = attribute(tag, "lat"), lon = attribute(tag, "lon");
        if (!lat && !lon) continue;
        if (lat && lon && readable(*lat, 90.0) && readable(*lon, 180.0)) continue;
        // The values in text order, each written as 0.
        std::vector<std::string_view> values;
        if (lat) values.push_back(*lat);
        if (lon) values.push_back(*lon);
        // The copy only moves forward: with lon written before lat, an unsorted pair would make
        // from smaller than copied and the unsigned length wrap round.
        if (values.size() == 2 && values[1].data() < values[0].data()) std::swap(values[0], values[1]);
        for (const std::string_view value : values) {
            // The values are views into xml, so the pointer difference is the offset in it; a
            // copied string would break this.
            const auto from = static_cast<std::size_t>(value.data() - xml.data());
            out.append(xml.substr(copied, from - copied));
            out += '0';
            copied = from + value.size();
        }
    }
    out.append(xml.substr(copied));
    return out;
}

std::vector<UnreadablePlace> unreadablePlacesInFile(const std::filesystem::path& file) {
    std::vector<UnreadablePlace> out;
    std::ifstream in(file, std::ios::binary);
    std::string buffer;
    constexpr std::size_t kPiece = std::size_t{4} << 20;
    std::string piece(kPiece, '\0');
    while (in) {
        in.read(piece.data(), static_cast<std::streamsize>(kPiece));
        buffer.append(piece.data(), static_cast<std::size_t>(in.gcount()));
        const std::size_t done = scan(buffer, out);
        // A tag cut at the piece's end is scanned whole with the next piece.
        const std::size_t open = buffer.rfind('<');
        // With a buffer ending in <node id="7" la the last '<' lies past done, and the text from
        // there stays for the next piece. When it belongs to a node tag already scanned,
        // everything is dropped, so that node is not listed twice.
        const std::size_t keep = open == std::string::npos || open < done ? buffer.size() : open;
        buffer.erase(0, keep);
    }
    return out;
}

}  // namespace sectavel::osm
