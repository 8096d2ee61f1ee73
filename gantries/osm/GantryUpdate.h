#pragma once

// The gantry rows of whole countries from an Overpass API server: for each area, one query for
// its average-speed sections (enforcement relations with their members, the roads through their
// nodes, and the average-speed camera nodes), answered as OpenStreetMap XML that goes through the
// same importer as an extract. The rows replace those an earlier import or update wrote (keys
// osm-) in settings.ini; the user's own rows stay as they are.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/HttpClient.h"
#include "gantries/osm/OsmImport.h"

namespace sectavel::osm {

// The public Overpass API servers, tried in this order when settings.ini names none.
inline constexpr const char* kDefaultServers[] = {
    "https://overpass-api.de/api/interpreter",
    "https://overpass.kumi.systems/api/interpreter",
};

// "IT" or "it" -> "IT": an ISO 3166-1 alpha-2 code is two letters; anything else is no area.
std::optional<std::string> parseAreaCode(std::string_view text);

// The country of a locale name ("it_IT.UTF-8" -> "IT", "de_CH" -> "CH"); none for "C" or "POSIX".
std::optional<std::string> areaOfLocaleName(std::string_view name);

// The Overpass QL query for one area (an ISO 3166-1 code; empty: the box alone), limited to the
// box when one is given. serverSeconds is the time the server may take.
std::string overpassQuery(std::string_view area, const std::optional<BoundingBox>& box, int serverSeconds);

// Why an update brought no rows.
enum class UpdateFailure {
    NoConnection,  // no network, the server unknown or refusing connections
    TimedOut,      // no whole answer in time
    TooLarge,      // the answer grew past the cap
    Truncated,     // the answer was cut off
    Insecure,      // the server's certificate not verified, or a redirect away from https
    Busy,          // the server is overloaded (429, 503, 504, or its query ran out of time or memory)
    Refused,       // any other answer than 200
    Malformed,     // not OpenStreetMap XML the importer can read
    Cancelled,
    Unavailable,   // no request can be made: the HTTP library is missing
    NotHttp,       // the answer is not HTTP: no status line, a header too large
};

class UpdateError : public std::runtime_error {
public:
    UpdateError(UpdateFailure failure, const std::string& what) : std::runtime_error(what), failure_(failure) {}
    UpdateFailure failure() const { return failure_; }

private:
    UpdateFailure failure_;
};

struct UpdateOptions {
    std::vector<std::string> areas;  // ISO 3166-1 codes; none with a box: the box alone
    std::optional<BoundingBox> box;
    std::vector<std::string> servers;  // tried in turn until one gives an answer
    HttpLimits limits;
    std::chrono::seconds longestWait{120};  // a longer Retry-After is not waited for
};

// What the update tells as it goes, on its own thread. Every member may be left empty.
struct UpdateObserver {
    // Bytes of the area's answer received so far; false cancels.
    std::function<bool(const std::string& area, std::uint64_t bytes)> received;
    // The server asked to wait (Retry-After) before it is asked again; false cancels. Empty: sleep.
    std::function<bool(std::chrono::seconds)> wait;
    // The area's answer was read: so many sections.
    std::function<void(const std::string& area, std::size_t sections)> imported;
};

struct AreaFound {
    std::string area;    // the code, or "box"
    std::string server;  // the server that answered
    std::size_t sections = 0, rows = 0, limits = 0;
    std::string dataDate;  // the OpenStreetMap data's date the server gave (osm_base), UTC
};

struct FetchedRows {
    std::vector<AreaFound> areas;
    std::vector<GantryRow> rows;  // every area's, each node once
    std::string dataDate;         // the oldest of the areas' dates
};

// Asks the servers for each area's sections. Throws UpdateError; writes nothing.
FetchedRows fetchGantryRows(HttpClient& http, const UpdateOptions& options, const UpdateObserver& observer = {});

// One Overpass answer checked (OpenStreetMap XML, whole, without a runtime error of the server)
// and imported; its rows appended to rows. Throws UpdateError.
AreaFound importOverpassAnswer(std::string_view xml, const std::string& area, const std::optional<BoundingBox>& box,
                               std::vector<GantryRow>& rows);

struct StoredRows {
    SettingsUpdate update;
    std::size_t folded = 0;  // rows left out: a user's or built-in row of their direction within 200 m
};

// The fetched rows less each row within 200 m of a user's (as settings.ini holds them now) or
// built-in row of the same direction. Linear in the rows; reads settings.ini, writes nothing, so
// it may run on any thread. cancelled, when given, is asked now and then: true throws
// UpdateError(Cancelled).
struct PreparedRows {
    std::vector<GantryRow> rows;
    std::size_t folded = 0;
    std::string dataDate;
};
PreparedRows prepareGantryRows(const std::filesystem::path& settingsFile, const FetchedRows& fetched,
                               const std::function<bool()>& cancelled = {});

// Puts the prepared rows into settings.ini in place of the earlier osm- rows and keeps the areas,
// the data's date and updatedAt in [gantries], all in one atomic save, linear in the file's size.
// Throws SettingsWriteError, the file as it was.
StoredRows storeGantryRows(const std::filesystem::path& settingsFile, const PreparedRows& prepared,
                           const std::vector<std::string>& areas, const std::string& updatedAt);
// Both steps in turn.
StoredRows storeGantryRows(const std::filesystem::path& settingsFile, const FetchedRows& fetched,
                           const std::vector<std::string>& areas, const std::string& updatedAt);

// What settings.ini keeps of the last update; empty texts when there was none.
struct LastUpdate {
    std::vector<std::string> areas;
    std::string dataDate, updated;
};
LastUpdate readLastUpdate(const std::filesystem::path& settingsFile);

// The servers [gantries] server names, else kDefaultServers.
std::vector<std::string> configuredServers(const std::filesystem::path& settingsFile);

// Now, UTC, as "2026-05-01T12:00:00Z".
std::string utcNowText();

// "sectavel-gantries/1.7": the User-Agent of the update's requests from this program.
std::string updateUserAgent(std::string_view program = "sectavel-gantries");

}  // namespace sectavel::osm
