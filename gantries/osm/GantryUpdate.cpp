#include "gantries/osm/GantryUpdate.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <set>
#include <thread>

#include "common/ControlText.h"
#include "common/PercentEncoding.h"
#include "gantries/GantryDetection.h"
#include "gantries/GantryList.h"
#include "settings/PositionRows.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsKeys.h"

#ifndef SECTAVEL_VERSION
#error "SECTAVEL_VERSION names the program's version"
#endif

namespace sectavel::osm {
namespace fs = std::filesystem;

namespace {

std::string boxFilter(const BoundingBox& box) {
    // Overpass takes south, west, north, east.
    const auto number = [](double value) {
        char text[32];
        std::snprintf(text, sizeof text, "%.7f", value);
        return std::string(text);
    };
    return "(" + number(box.south) + "," + number(box.west) + "," + number(box.north) + "," + number(box.east) + ")";
}

std::string formEncoded(std::string_view text) { return "data=" + percentEncoded(text); }

std::vector<std::string> words(std::string_view text) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == ',')) ++i;
        const std::size_t start = i;
        while (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != ',') ++i;
        if (i > start) out.emplace_back(text.substr(start, i - start));
    }
    return out;
}

UpdateFailure failureOf(HttpFailure failure) {
    switch (failure) {
    case HttpFailure::NoConnection: return UpdateFailure::NoConnection;
    case HttpFailure::TimedOut: return UpdateFailure::TimedOut;
    case HttpFailure::TooLarge: return UpdateFailure::TooLarge;
    case HttpFailure::Truncated: return UpdateFailure::Truncated;
    case HttpFailure::Insecure: return UpdateFailure::Insecure;
    case HttpFailure::Cancelled: return UpdateFailure::Cancelled;
    case HttpFailure::Unavailable: return UpdateFailure::Unavailable;
    case HttpFailure::NotHttp: return UpdateFailure::NotHttp;
    case HttpFailure::None:
    case HttpFailure::Other: break;
    }
    return UpdateFailure::NoConnection;
}

std::string failureWords(UpdateFailure failure) {
    switch (failure) {
    case UpdateFailure::NoConnection: return "no connection";
    case UpdateFailure::TimedOut: return "no answer in time";
    case UpdateFailure::TooLarge: return "the answer is too large";
    case UpdateFailure::Truncated: return "the answer was cut off";
    case UpdateFailure::Insecure: return "not a safe connection";
    case UpdateFailure::Busy: return "the server is busy";
    case UpdateFailure::Refused: return "the server refused the query";
    case UpdateFailure::Malformed: return "the answer is not OpenStreetMap data";
    case UpdateFailure::Cancelled: return "cancelled";
    case UpdateFailure::Unavailable: return "no HTTP client: libcurl cannot be loaded";
    case UpdateFailure::NotHttp: return "the server's answer is not HTTP";
    }
    return "";
}

bool sleepFor(std::chrono::seconds wait) {
    std::this_thread::sleep_for(wait);
    return true;
}

// One server's answer to one query: Retry-After honoured once for 429 and 504.
std::string askServer(HttpClient& http, const std::string& server, const std::string& query, const std::string& area,
                      const UpdateOptions& options, const UpdateObserver& observer) {
    const HttpPost post{server, "application/x-www-form-urlencoded", formEncoded(query)};
    const HttpProgress progress = [&](std::uint64_t bytes) { return !observer.received || observer.received(area, bytes); };
    for (int attempt = 0;; ++attempt) {
        HttpResponse response = http.post(post, options.limits, progress);
        if (response.failure != HttpFailure::None) {
            const UpdateFailure failure = failureOf(response.failure);
            throw UpdateError(failure, failureWords(failure) + " (" + escapeControlCharacters(response.detail) + ")");
        }
        if (response.status == 200) return std::move(response.body);
        const bool busy = response.status == 429 || response.status == 503 || response.status == 504;
        const std::string status = "HTTP " + std::to_string(response.status);
        if ((response.status == 429 || response.status == 504) && attempt == 0 && response.retryAfter) {
            // A wait is bounded like the rest of the update: by the longest wait and the time-out.
            const auto timeout = std::chrono::duration_cast<std::chrono::seconds>(options.limits.totalTimeout);
            if (*response.retryAfter <= options.longestWait && *response.retryAfter <= timeout) {
                if (!(observer.wait ? observer.wait(*response.retryAfter) : sleepFor(*response.retryAfter)))
                    throw UpdateError(UpdateFailure::Cancelled, failureWords(UpdateFailure::Cancelled));
                continue;
            }
            throw UpdateError(UpdateFailure::Busy, failureWords(UpdateFailure::Busy) + " (" + status + ", it asks to wait " +
                                                       std::to_string(response.retryAfter->count()) +
                                                       " s, longer than the update may take)");
        }
        const UpdateFailure failure = busy ? UpdateFailure::Busy : UpdateFailure::Refused;
        throw UpdateError(failure, failureWords(failure) + " (" + status + ")");
    }
}

std::string attribute(std::string_view text, std::string_view name) {
    const std::string key = std::string(name) + "=\"";
    const std::size_t at = text.find(key);
    if (at == std::string_view::npos) return {};
    const std::size_t start = at + key.size();
    const std::size_t end = text.find('"', start);
    if (end == std::string_view::npos || end - start > 40) return {};
    return std::string(text.substr(start, end - start));
}

}  // namespace

std::optional<std::string> parseAreaCode(std::string_view text) {
    if (text.size() != 2) return std::nullopt;
    std::string code(text);
    for (char& c : code) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c < 'A' || c > 'Z') return std::nullopt;
    }
    return code;
}

std::optional<std::string> areaOfLocaleName(std::string_view name) {
    const std::size_t underscore = name.find('_');
    if (underscore == std::string_view::npos) return std::nullopt;
    return parseAreaCode(name.substr(underscore + 1, 2));
}

std::string overpassQuery(std::string_view area, const std::optional<BoundingBox>& box, int serverSeconds) {
    std::string where;
    std::string query = "[out:xml][timeout:" + std::to_string(serverSeconds) + "];\n";
    if (!area.empty()) {
        query += "area[\"ISO3166-1\"=\"" + std::string(area) + "\"][admin_level=2]->.a;\n";
        where += "(area.a)";
    }
    if (box) where += boxFilter(*box);
    query +=
        "(\n"
        "  relation[\"type\"=\"enforcement\"][\"enforcement\"=\"average_speed\"]" + where + ";\n"
        "  node[\"highway\"=\"speed_camera\"][\"enforcement\"=\"average_speed\"]" + where + ";\n"
        "  node[\"highway\"=\"speed_camera\"][\"speed_camera\"=\"average_speed\"]" + where + ";\n"
        ")->.found;\n"
        "(.found; .found >>;)->.members;\n"
        "way(bn.members)[\"highway\"]->.roads;\n"
        "(.members; .roads; .roads >;);\n"
        "out meta;\n";
    return query;
}

AreaFound importOverpassAnswer(std::string_view xml, const std::string& area, const std::optional<BoundingBox>& box,
                               std::vector<GantryRow>& rows) {
    std::string_view text = xml;
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    const std::string_view head = first == std::string_view::npos ? std::string_view() : text.substr(first, 1024);
    if (!head.starts_with("<") || head.find("<osm") == std::string_view::npos)
        throw UpdateError(UpdateFailure::Malformed, failureWords(UpdateFailure::Malformed) + " (no <osm> element at its start)");
    // The server sends 200 and then, in a remark, that the query ran out of time or memory.
    const std::size_t remark = text.find("<remark>");
    if (remark != std::string_view::npos) {
        const std::size_t end = text.find("</remark>", remark);
        std::string words(text.substr(remark + 8, end == std::string_view::npos ? 200 : std::min<std::size_t>(end - remark - 8, 200)));
        while (!words.empty() && (words.back() == ' ' || words.back() == '\n')) words.pop_back();
        words.erase(0, std::min(words.find_first_not_of(" \n"), words.size()));
        if (words.find("runtime error") != std::string::npos)
            throw UpdateError(UpdateFailure::Busy, failureWords(UpdateFailure::Busy) + " (" + escapeControlCharacters(words) + ")");
    }
    const std::size_t last = text.find_last_not_of(" \t\r\n");
    if (last == std::string_view::npos || !text.substr(0, last + 1).ends_with("</osm>"))
        throw UpdateError(UpdateFailure::Truncated, failureWords(UpdateFailure::Truncated) + " (it ends before </osm>)");

    AreaFound found;
    found.area = area;
    found.dataDate = attribute(head.substr(0, 1024), "osm_base");
    if (found.dataDate.empty()) found.dataDate = attribute(text.substr(0, 4096), "osm_base");
    // Kept in settings.ini and shown: text that is not plain would break the file or act on a terminal.
    if (const std::string shown = escapeControlCharacters(found.dataDate); shown != found.dataDate)
        throw UpdateError(UpdateFailure::Malformed, "the data's date \"" + shown + "\" holds control characters");
    ImportOptions options;
    options.bbox = box;
    ImportResult result;
    try {
        result = importGantriesFromXml(text, area, options);
    } catch (const OsmReadError& e) {
        throw UpdateError(UpdateFailure::Malformed, failureWords(UpdateFailure::Malformed) + " (" + escapeControlCharacters(e.what()) + ")");
    }
    found.sections = result.summary.sections;
    found.rows = result.rows.size();
    found.limits = rowsWithLimit(result.rows);
    rows.insert(rows.end(), result.rows.begin(), result.rows.end());
    return found;
}

FetchedRows fetchGantryRows(HttpClient& http, const UpdateOptions& options, const UpdateObserver& observer) {
    std::vector<std::string> areas = options.areas;
    if (areas.empty() && options.box) areas.emplace_back();
    const int serverSeconds = static_cast<int>(
        std::clamp<std::int64_t>(std::chrono::duration_cast<std::chrono::seconds>(options.limits.totalTimeout).count(), 1, 900));

    FetchedRows fetched;
    std::set<std::string> keys;
    for (const std::string& area : areas) {
        const std::string label = area.empty() ? "box" : area;
        const std::string query = overpassQuery(area, options.box, serverSeconds);
        std::string failures;
        UpdateFailure lastFailure = UpdateFailure::NoConnection;
        bool done = false;
        for (const std::string& server : options.servers) {
            try {
                const std::string answer = askServer(http, server, query, label, options, observer);
                std::vector<GantryRow> rows;
                AreaFound found = importOverpassAnswer(answer, label, options.box, rows);
                found.server = server;
                for (GantryRow& row : rows)
                    if (keys.insert(row.key()).second) fetched.rows.push_back(std::move(row));
                if (observer.imported) observer.imported(label, found.sections);
                if (!found.dataDate.empty() && (fetched.dataDate.empty() || found.dataDate < fetched.dataDate))
                    fetched.dataDate = found.dataDate;
                fetched.areas.push_back(std::move(found));
                done = true;
                break;
            } catch (const UpdateError& e) {
                // Neither is any different at the next server.
                if (e.failure() == UpdateFailure::Cancelled || e.failure() == UpdateFailure::Unavailable) throw;
                lastFailure = e.failure();
                failures += (failures.empty() ? "" : "; ") + server + ": " + e.what();
            }
        }
        if (!done) {
            if (options.servers.empty()) failures = "no server to ask";
            throw UpdateError(lastFailure, label + ": " + failures);
        }
    }
    return fetched;
}

PreparedRows prepareGantryRows(const fs::path& settingsFile, const FetchedRows& fetched, const std::function<bool()>& cancelled) {
    std::vector<std::string> userRows;
    SettingsFile::open(settingsFile).forEachEntry(settings::positions::kSection,
                                                  [&userRows](std::string_view key, std::string_view value) {
                                                      if (!isImportedRowKey(key)) userRows.emplace_back(value);
                                                  });
    const GantryList known = LoadGantryList(std::move(userRows));
    PreparedRows prepared;
    prepared.dataDate = fetched.dataDate;
    prepared.rows.reserve(fetched.rows.size());
    std::size_t looked = 0;
    for (const GantryRow& row : fetched.rows) {
        if (cancelled && ++looked % 1024 == 0 && cancelled())
            throw UpdateError(UpdateFailure::Cancelled, failureWords(UpdateFailure::Cancelled));
        if (sameDirectionRowWithin(known, row.longitude, row.latitude, row.heading, kPassageRadiusKm)) {
            ++prepared.folded;
            continue;
        }
        prepared.rows.push_back(row);
    }
    return prepared;
}

StoredRows storeGantryRows(const fs::path& settingsFile, const PreparedRows& prepared, const std::vector<std::string>& areas,
                           const std::string& updatedAt) {
    namespace keys = settings::gantries;
    std::string areaText;
    for (const std::string& area : areas) areaText += (areaText.empty() ? "" : " ") + area;
    SettingsFile ini = SettingsFile::open(settingsFile);
    SettingsFile::Batch batch(ini);
    StoredRows stored;
    stored.folded = prepared.folded;
    stored.update = putGantryRows(ini, prepared.rows);
    ini.writeString(keys::kSection, keys::kAreas, areaText);
    ini.writeString(keys::kSection, keys::kDataDate, prepared.dataDate);
    ini.writeString(keys::kSection, keys::kUpdated, updatedAt);
    batch.commit();
    return stored;
}

StoredRows storeGantryRows(const fs::path& settingsFile, const FetchedRows& fetched, const std::vector<std::string>& areas,
                           const std::string& updatedAt) {
    return storeGantryRows(settingsFile, prepareGantryRows(settingsFile, fetched), areas, updatedAt);
}

LastUpdate readLastUpdate(const fs::path& settingsFile) {
    namespace keys = settings::gantries;
    const SettingsFile ini = SettingsFile::open(settingsFile);
    LastUpdate last;
    for (const std::string& word : words(ini.readString(keys::kSection, keys::kAreas, "")))
        if (const auto code = parseAreaCode(word)) last.areas.push_back(*code);
    last.dataDate = ini.readString(keys::kSection, keys::kDataDate, "");
    last.updated = ini.readString(keys::kSection, keys::kUpdated, "");
    return last;
}

std::vector<std::string> configuredServers(const fs::path& settingsFile) {
    namespace keys = settings::gantries;
    std::vector<std::string> servers =
        words(SettingsFile::open(settingsFile).readString(keys::kSection, keys::kServer, ""));
    if (servers.empty()) servers.assign(std::begin(kDefaultServers), std::end(kDefaultServers));
    return servers;
}

std::string utcNowText() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

std::string updateUserAgent(std::string_view program) { return std::string(program) + "/" + SECTAVEL_VERSION; }

}  // namespace sectavel::osm
