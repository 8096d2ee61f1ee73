// settings.ini on any bytes: reading never throws, and writing a journey record to [logs]
// leaves every other section as it was.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsKeys.h"

using sectavel::fuzz::require;
namespace fs = std::filesystem;

namespace {

// One folder for the whole run, removed at the end.
struct Folder {
    fs::path path = fs::temp_directory_path() / ("sectavel-fuzz-settings-" + std::to_string(::getpid()));
    Folder() { fs::create_directories(path); }
    ~Folder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string_view trim(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

// The section names the file may hold: those of the program, the unnamed one and every
// "[name]" that stands at the start of a line (more than the reader takes does no harm).
std::set<std::string> sectionNames(std::string_view bytes) {
    namespace keys = sectavel::settings;
    std::set<std::string> names{"", keys::settaggi::kSection, keys::positions::kSection, keys::map::kSection,
                                keys::ports::kSection, keys::gpsd::kSection};
    std::size_t pos = 0;
    while (pos <= bytes.size()) {
        std::size_t end = bytes.find_first_of(std::string_view("\r\n", 2), pos);
        if (end == std::string_view::npos) end = bytes.size();
        const std::string_view line = trim(bytes.substr(pos, end - pos));
        if (line.starts_with('[')) {
            const std::size_t close = line.find(']');
            // The reader takes names as C strings: a NUL byte ends one.
            std::string name(trim(line.substr(1, close == std::string_view::npos ? line.size() - 1 : close - 1)));
            names.insert(name.substr(0, name.find('\0')));
        }
        pos = end + 1;
    }
    return names;
}

using Entries = std::vector<std::pair<std::string, std::string>>;

// Every reader of every section; none may throw (an exception here ends the run).
std::map<std::string, Entries> readAll(const sectavel::SettingsFile& file, const std::set<std::string>& names) {
    std::map<std::string, Entries> sections;
    for (const std::string& name : names) {
        Entries entries = file.entries(name);
        require(file.hasSection(name) || entries.empty(), "a section without entries or missing");
        for (const auto& [key, value] : entries) {
            require(file.hasKey(name, key), "a listed key is there");
            (void)file.readInteger(name, key, 0);
            (void)file.readBool(name, key, false);
            (void)file.readString(name, key, "");
        }
        require(file.readInteger(name, "\x01missing", 42) == 42, "a missing key reads as its default");
        if (lower(name) != sectavel::settings::logs::kSection) sections.emplace(name, std::move(entries));
    }
    return sections;
}

std::string fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Folder folder;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const fs::path path = folder.path / sectavel::kSettingsFileName;
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    const std::set<std::string> names = sectionNames(bytes);

    sectavel::SettingsFile file = sectavel::SettingsFile::open(path);
    const auto before = readAll(file, names);

    // A journey record under a new key, or over the first record the file holds.
    const char* logs = sectavel::settings::logs::kSection;
    const Entries records = file.entries(logs);
    const std::string key = size % 2 == 1 && !records.empty() ? records.front().first : "20261216100000";
    const std::string record = "16/12/2026 10:00:00;44.352975;11.818064;16/12/2026 10:09:00;44.4;11.9;118;17.7";
    if (file.unreadable()) {
        // A file that cannot be read as settings (a NUL byte, broken UTF-16) is never written over.
        bool refused = false;
        try {
            file.writeString(logs, key, record);
        } catch (const sectavel::SettingsWriteError&) {
            refused = true;
        }
        require(refused, "a write to a file that could not be read is refused");
        require(fileBytes(path) == bytes, "a file that could not be read is left byte for byte");
        return 0;
    }
    file.writeString(logs, key, record);

    const sectavel::SettingsFile reread = sectavel::SettingsFile::open(path);
    require(reread.readString(logs, key, "") == record, "the record reads back");
    require(readAll(reread, names) == before, "a write to [logs] leaves every other section as it was");

    // Saving again and again changes no entry anywhere and settles on the same bytes. (A blank
    // line beside a comment at the top of the file may still come and go in the first saves.)
    const auto writeAgain = [&] {
        sectavel::SettingsFile again = sectavel::SettingsFile::open(path);
        again.writeString(logs, key, record);
        return fileBytes(path);
    };
    writeAgain();
    const std::string third = writeAgain();
    require(writeAgain() == third, "repeated saves settle on the same bytes");
    require(readAll(sectavel::SettingsFile::open(path), names) == before, "repeated saves change no entry");
    return 0;
}
