#include "gantries/GantryList.h"

#include "gantries/BuiltinGantryTable.h"

namespace sectavel {
namespace {

// Of each entry of "positions" only this many characters of the value are kept.
constexpr std::size_t kMaxUserRowLength = 200;

}  // namespace

const std::vector<std::string>& builtinGantryRows() {
    static const std::vector<std::string> rows = [] {
        const auto table = detail::builtinGantryTable();
        return std::vector<std::string>(table.begin(), table.end());
    }();
    return rows;
}

GantryList LoadGantryList(std::vector<std::string> userRows) {
    GantryList list;
    for (std::string& row : userRows) {
        if (row.size() > kMaxUserRowLength) row.resize(kMaxUserRowLength);
        list.append(std::move(row));
    }
    for (const std::string& row : builtinGantryRows()) list.append(row);
    return list;
}

}  // namespace sectavel
