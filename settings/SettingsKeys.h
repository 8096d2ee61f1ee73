#pragma once

#include <cstdint>

// The sections and keys of settings.ini and their defaults, declared once. Every reader and
// writer of the file names them from here.
namespace sectavel::settings {

// [settaggi]: the user's options, as the window holds them.
namespace settaggi {
inline constexpr const char* kSection = "settaggi";
inline constexpr const char* kSpeedLimit = "velmax";       // whole number, display unit
inline constexpr std::int32_t kSpeedLimitDefault = 130;
inline constexpr const char* kComPort = "comport";         // whole number: COM port N
inline constexpr std::int32_t kComPortDefault = 7;
inline constexpr const char* kRecordLog = "log";           // 1: journey records are written
inline constexpr const char* kAlarm = "alarm";             // 1: the over-speed sound
inline constexpr const char* kComPortOption = "comportopt";  // 1: the COM port, not the GPS service
inline constexpr const char* kMph = "Mph";                 // 1: mph, else km/h
inline constexpr const char* kEnglish = "english";         // 1: English, else Italian
inline constexpr const char* kAutoSearch = "autos";        // 1: automatic gantry search
inline constexpr bool kFlagDefault = false;                // every flag above is off by default
}  // namespace settaggi

// [positions]: the user's gantry rows, "lon;lat;heading;kind", in file order before the built-in ones.
namespace positions {
inline constexpr const char* kSection = "positions";
// Rows an import or update from OpenStreetMap wrote have keys starting with this (any case); an
// update replaces those and only those.
inline constexpr const char* kImportedKeyPrefix = "osm-";
}

// [logs]: the journey log, one entry per monitored stretch.
namespace logs {
inline constexpr const char* kSection = "logs";
}

// [map]: the static-map service of the report's position links (OpenStreetMap when no host).
namespace map {
inline constexpr const char* kSection = "map";
inline constexpr const char* kHost = "host";
inline constexpr const char* kKey = "key";
}  // namespace map

// [ports]: COM port N mapped to a device path ("7=/dev/ttyUSB0"), else /dev/ttyS{N-1}.
namespace ports {
inline constexpr const char* kSection = "ports";
}

// [gpsd]: where gpsd listens.
namespace gpsd {
inline constexpr const char* kSection = "gpsd";
inline constexpr const char* kHost = "host";
inline constexpr const char* kHostDefault = "localhost";
inline constexpr const char* kPort = "port";
inline constexpr const char* kPortDefault = "2947";
}  // namespace gpsd

// [record]: the drive's raw NMEA data written to logs/ (the window; sectavel-cli live has
// --record-nmea).
namespace record {
inline constexpr const char* kSection = "record";
inline constexpr const char* kNmea = "nmea";  // 1: record; 0, absent or anything else: not
inline constexpr bool kNmeaDefault = false;
}  // namespace record

// [gantries]: the update of the gantry rows from OpenStreetMap (rows keyed osm- in [positions]).
namespace gantries {
inline constexpr const char* kSection = "gantries";
inline constexpr const char* kServer = "server";    // Overpass API URLs, tried in turn, separated by spaces
inline constexpr const char* kAreas = "areas";      // ISO 3166-1 codes of the last update, separated by spaces
inline constexpr const char* kDataDate = "data";    // the date of the OpenStreetMap data of the last update (UTC)
inline constexpr const char* kUpdated = "updated";  // when the last update was made (UTC)
}  // namespace gantries

// [view]: how the desktop window is drawn.
namespace view {
inline constexpr const char* kSection = "view";
inline constexpr const char* kScale = "scale";  // the window's scale factor, "." decimal; absent: fit the screen
inline constexpr const char* kLighting = "lighting";  // desktop, day, night or sun; absent or other: desktop
}  // namespace view

}  // namespace sectavel::settings
