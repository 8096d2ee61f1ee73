#include "gantries/GantryList.h"

#include "settings/SettingsFile.h"
#include "gantries/BuiltinGantryTable.h"

#include <exception>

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

GantryList LoadGantryList(const std::filesystem::path& settingsFile) {
    GantryList list;

    // The user's rows first, in the order their entries stand in the file. The key is not
    // looked at; the value is the text after the first "=" (a key never holds one). A file that
    // cannot be read just leaves the user's rows out.
    std::vector<std::string> userRows;
    try {
        const SettingsFile file = SettingsFile::open(settingsFile);
        for (const auto& [key, value] : file.entries("positions")) userRows.push_back(value.substr(0, kMaxUserRowLength));
    } catch (const std::exception&) {
        // Rows read before the failure are kept.
    }
    for (std::string& row : userRows) list.append(std::move(row));

    for (const std::string& row : builtinGantryRows()) list.append(row);
    return list;
}

}  // namespace sectavel
