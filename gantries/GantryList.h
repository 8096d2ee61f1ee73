#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sectavel {

// Gantry rows as text, "longitude;latitude;heading;kind" ("11.818064;44.352975;113;1"):
// first the user's rows (section "positions" of settings.ini, in file order), then the
// built-in start rows, then the built-in end rows. Rows are not validated at load; the
// searches read their fields when they examine them.
class GantryList {
public:
    std::size_t size() const { return rows_.size(); }
    const std::string& row(std::size_t index) const { return rows_[index]; }
    void append(std::string row) { rows_.push_back(std::move(row)); }
    void clear() { rows_.clear(); }

private:
    std::vector<std::string> rows_;
};

// The parsed view of one row.
struct GantryRecord {
    double longitude = 0.0;
    double latitude = 0.0;
    double heading = 0.0;
    int kind = 0;  // 0 = end of a section, anything else = start
};

// The built-in table compiled into the program (resources/gantries/builtin.txt): start rows,
// then end rows.
const std::vector<std::string>& builtinGantryRows();

// Builds the list from the user's rows as the program read them (the value of each "positions"
// entry, in file order): each cut to 200 characters, then the built-in rows.
GantryList LoadGantryList(std::vector<std::string> userRows);

}  // namespace sectavel
