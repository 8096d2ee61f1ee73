#include "gantries/GantryList.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "common/NumberText.h"
#include "gantries/BuiltinGantryTable.h"

namespace sectavel {
namespace {

// Of each entry of "positions" only this many characters of the value are kept.
constexpr std::size_t kMaxUserRowLength = 200;

constexpr char kRowSeparator = ';';
enum Field : std::size_t { kLongitude = 0, kLatitude = 1, kHeading = 2, kKind = 3, kLimit = 4 };

// Side of a grid cell in degrees. The look-ahead box (0.15 degree either side) spans at most
// four cells on each axis, the passage box (0.02) at most two; a cell of a motorway network
// holds a few rows.
constexpr double kCellDegrees = 0.1;

// Cells beyond this many from zero are folded into the outermost ones: any finite coordinate a
// user may type (500, -1e9, 1e300) gets a cell, and the rows far out share the outermost cell.
constexpr double kOutermostCell = 1 << 30;

}  // namespace

GantryRecord parseGantryRow(std::string_view row) {
    // The first five fields as SplitString gives them (an empty field, as a missing one, reads as
    // no number), without making a string of each: a list of 50 000 rows is read at start-up.
    std::array<std::string_view, 5> fields;
    std::size_t count = 0;
    for (std::size_t from = 0; count < fields.size() && from <= row.size(); ++count) {
        const std::size_t end = std::min(row.find(kRowSeparator, from), row.size());
        fields[count] = row.substr(from, end - from);
        from = end + 1;
    }
    const auto real = [&fields, count](Field field, double& value, bool& readable) {
        const auto number = field < count ? parseReal(fields[field]) : std::nullopt;
        readable = number.has_value();
        if (number) value = *number;
    };
    GantryRecord record;
    real(kLongitude, record.longitude, record.longitudeReadable);
    real(kLatitude, record.latitude, record.latitudeReadable);
    real(kHeading, record.heading, record.headingReadable);
    const auto kind = kKind < count ? parseWholeNumber(fields[kKind]) : std::nullopt;
    record.kindReadable = kind.has_value();
    if (kind) record.kind = *kind;
    const auto limit = kLimit < count && IsWholeNumberText(fields[kLimit]) ? parseWholeNumber(fields[kLimit]) : std::nullopt;
    if (limit && *limit > 0) record.limitKmh = *limit;
    return record;
}

std::int64_t GantryList::cellOf(double degrees) {
    return static_cast<std::int64_t>(std::clamp(std::floor(degrees / kCellDegrees), -kOutermostCell, kOutermostCell));
}

GantryList::CellKey GantryList::keyOf(std::int64_t column, std::int64_t line) {
    const auto offset = [](std::int64_t cell) { return static_cast<std::uint64_t>(cell + (std::int64_t{1} << 31)); };
    return offset(column) << 32 | offset(line);
}

const std::vector<GantryList::Placed>* GantryList::cell(std::int64_t column, std::int64_t line) const {
    const auto found = cells_.find(keyOf(column, line));
    return found == cells_.end() ? nullptr : &found->second;
}

void GantryList::append(std::string row) {
    const auto index = static_cast<std::uint32_t>(rows_.size());
    const GantryRecord& record = records_.emplace_back(parseGantryRow(row));
    rows_.push_back(std::move(row));
    if (record.placed())
        cells_[keyOf(cellOf(record.longitude), cellOf(record.latitude))].push_back({record.longitude, record.latitude, index});
    else
        unplaced_.push_back(index);
}

void GantryList::reserve(std::size_t rows) {
    rows_.reserve(rows);
    records_.reserve(rows);
}

void GantryList::clear() {
    rows_.clear();
    records_.clear();
    cells_.clear();
    unplaced_.clear();
}

const std::vector<std::string>& builtinGantryRows() {
    static const std::vector<std::string> rows = [] {
        const auto table = detail::builtinGantryTable();
        return std::vector<std::string>(table.begin(), table.end());
    }();
    return rows;
}

GantryList LoadGantryList(std::vector<std::string> userRows) {
    GantryList list;
    list.reserve(userRows.size() + builtinGantryRows().size());
    for (std::string& row : userRows) {
        if (row.size() > kMaxUserRowLength) row.resize(kMaxUserRowLength);
        list.append(std::move(row));
    }
    for (const std::string& row : builtinGantryRows()) list.append(row);
    return list;
}

}  // namespace sectavel
