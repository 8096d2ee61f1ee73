#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace sectavel {

// The parsed view of one row. A field that is missing or not a number cannot be read: its value
// stays 0 and its flag false. The searches meet such a field only when they reach it, so the
// flags keep which fields were there.
struct GantryRecord {
    double longitude = 0.0;
    double latitude = 0.0;
    double heading = 0.0;
    int kind = 0;  // 0 = end of a section, anything else = start
    bool longitudeReadable = false;
    bool latitudeReadable = false;
    bool headingReadable = false;
    bool kindReadable = false;
    // The section's own limit in km/h, from a fifth field ("11.818064;44.352975;113;1;130"); 0 when
    // the row has none (four fields, or a fifth that is not a whole number above 0).
    int limitKmh = 0;

    bool placed() const { return longitudeReadable && latitudeReadable; }
};

// Reads a row "longitude;latitude;heading;kind[;limit]" ("11.818064;44.352975;113;1") field by field.
GantryRecord parseGantryRow(std::string_view row);

// Gantry rows as text, "longitude;latitude;heading;kind": first the user's rows (section
// "positions" of settings.ini, in file order), then the built-in start rows, then the built-in
// end rows. Rows are not validated at load; each is read once as it is appended into a
// GantryRecord, kept beside its text, and placed in a grid of cells in degrees so that the
// searches look only at the rows near the vehicle.
class GantryList {
public:
    std::size_t size() const { return rows_.size(); }
    const std::string& row(std::size_t index) const { return rows_[index]; }
    const GantryRecord& record(std::size_t index) const { return records_[index]; }
    void append(std::string row);
    void reserve(std::size_t rows);
    void clear();

    // Calls visit(index) for every row whose position can be read and lies inside the box
    // |row longitude - longitude| < longitudeBox and |row latitude - latitude| < latitudeBox
    // (in degrees; meant for a fraction of a degree), in no particular order. A place that is
    // not a finite number lies outside every box.
    template <class Visit>
    void forEachRowInBox(double longitude, double latitude, double longitudeBox, double latitudeBox,
                         Visit&& visit) const;

    // Rows whose longitude or latitude cannot be read, in list order: the grid cannot place them.
    const std::vector<std::uint32_t>& unplacedRows() const { return unplaced_; }

private:
    using CellKey = std::uint64_t;
    static CellKey keyOf(std::int64_t column, std::int64_t line);
    static std::int64_t cellOf(double degrees);
    // A row as a cell holds it: its place beside its index, so that the box test reads the
    // cell alone.
    struct Placed {
        double longitude, latitude;
        std::uint32_t index;
    };
    const std::vector<Placed>* cell(std::int64_t column, std::int64_t line) const;

    std::vector<std::string> rows_;
    std::vector<GantryRecord> records_;
    std::unordered_map<CellKey, std::vector<Placed>> cells_;  // rows in list order
    std::vector<std::uint32_t> unplaced_;
};

// The box test of the searches, written as "not inside" so that a place without a number in it
// lies outside every box.
inline bool outsideBox(double rowValue, double placeValue, double box) {
    return !(std::fabs(rowValue - placeValue) < box);
}

template <class Visit>
void GantryList::forEachRowInBox(double longitude, double latitude, double longitudeBox, double latitudeBox,
                                 Visit&& visit) const {
    if (cells_.empty() || !std::isfinite(longitude) || !std::isfinite(latitude)) return;
    // The cells the box reaches, the box widened by a hair more than the rounding of the
    // coordinates, so that no row inside the box lies in a cell left out.
    const auto reach = [](double centre, double box) { return box + 1e-9 + 1e-12 * std::fabs(centre); };
    const double lonReach = reach(longitude, longitudeBox), latReach = reach(latitude, latitudeBox);
    const std::int64_t c0 = cellOf(longitude - lonReach), c1 = cellOf(longitude + lonReach);
    const std::int64_t l0 = cellOf(latitude - latReach), l1 = cellOf(latitude + latReach);
    for (std::int64_t c = c0; c <= c1; ++c) {
        for (std::int64_t l = l0; l <= l1; ++l) {
            const std::vector<Placed>* rows = cell(c, l);
            if (!rows) continue;
            for (const Placed& r : *rows) {
                if (outsideBox(r.longitude, longitude, longitudeBox) || outsideBox(r.latitude, latitude, latitudeBox))
                    continue;
                visit(r.index);
            }
        }
    }
}

// The built-in table compiled into the program (resources/gantries/builtin.txt): start rows,
// then end rows.
const std::vector<std::string>& builtinGantryRows();

// Builds the list from the user's rows as the program read them (the value of each "positions"
// entry, in file order): each cut to 200 characters, then the built-in rows.
GantryList LoadGantryList(std::vector<std::string> userRows);

}  // namespace sectavel
