#pragma once

// The fixes a capture holds, read straight from its $GPRMC sentences with status A, to compare
// what gpsd hands on with what the receiver said.

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace sectavel::testing {

struct CaptureFix {
    double latitude, longitude, knots, track;
};

inline std::vector<std::string> commaFields(const std::string& sentence) {
    std::string body = sentence.substr(0, sentence.find('*'));
    std::vector<std::string> fields;
    std::stringstream in(body);
    std::string field;
    while (std::getline(in, field, ',')) fields.push_back(field);
    if (!body.empty() && body.back() == ',') fields.emplace_back();
    return fields;
}

inline double nmeaDegrees(const std::string& value, const std::string& hemisphere) {
    const double raw = std::strtod(value.c_str(), nullptr);
    const double degrees = std::floor(raw / 100.0);
    const double d = degrees + (raw - degrees * 100.0) / 60.0;
    return hemisphere == "S" || hemisphere == "W" ? -d : d;
}

inline std::vector<CaptureFix> captureFixes(const std::filesystem::path& capture) {
    std::vector<CaptureFix> fixes;
    std::ifstream in(capture);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("$GPRMC,", 0) != 0) continue;
        const auto f = commaFields(line);
        if (f.size() < 9 || f[2] != "A") continue;
        fixes.push_back({nmeaDegrees(f[3], f[4]), nmeaDegrees(f[5], f[6]), std::strtod(f[7].c_str(), nullptr),
                         std::strtod(f[8].c_str(), nullptr)});
    }
    return fixes;
}

// Every HDOP the capture's $GPGSA and $GPGGA sentences give.
inline std::vector<double> captureHdops(const std::filesystem::path& capture) {
    std::vector<double> hdops;
    std::ifstream in(capture);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const auto f = commaFields(line);
        if (line.rfind("$GPGSA,", 0) == 0 && f.size() > 16 && !f[16].empty())
            hdops.push_back(std::strtod(f[16].c_str(), nullptr));
        if (line.rfind("$GPGGA,", 0) == 0 && f.size() > 8 && !f[8].empty())
            hdops.push_back(std::strtod(f[8].c_str(), nullptr));
    }
    return hdops;
}

// The index of the capture fix at this position (within 1e-6 degree), if any.
inline std::optional<std::size_t> findFix(const std::vector<CaptureFix>& fixes, double latitude,
                                          double longitude) {
    for (std::size_t i = 0; i < fixes.size(); ++i)
        if (std::fabs(fixes[i].latitude - latitude) <= 1e-6 &&
            std::fabs(fixes[i].longitude - longitude) <= 1e-6)
            return i;
    return std::nullopt;
}

// The first lines of a capture, as a capture of their own.
inline void writeCaptureHead(const std::filesystem::path& from, const std::filesystem::path& to, int lines) {
    std::ifstream in(from);
    std::ofstream out(to);
    std::string line;
    for (int n = 0; n < lines && std::getline(in, line); ++n) out << line << '\n';
}

}  // namespace sectavel::testing
