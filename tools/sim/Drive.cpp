#include "tools/sim/Drive.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <utility>

#include "common/NumberText.h"
#include "common/SpeedUnits.h"
#include "geo/Geodesic.h"
#include "input/NmeaParser.h"

namespace sectavel::sim {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kMetresPerDegree = 111320.0;  // only for the position error's spread
constexpr double kErrorMemory = 0.9;          // how much of the position error a second keeps

double rad(double deg) {
    return deg * kPi / 180.0;
}

std::string fixed(double value, int decimals) {
    std::array<char, 64> buffer{};
    const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                         std::chars_format::fixed, decimals);
    return ec == std::errc{} ? std::string(buffer.data(), end) : std::string("0");
}

std::string twoDigits(long value) {
    std::string text = std::to_string(value);
    return text.size() < 2 ? "0" + text : text;
}

std::string threeDigits(long value) {
    std::string text = std::to_string(value);
    while (text.size() < 3) text.insert(0, "0");
    return text;
}

// ddmm.mmmm (latitude, 2 degree digits) or dddmm.mmmm (longitude, 3).
std::string angle(double degrees, int degreeDigits) {
    const long total = std::lround(std::fabs(degrees) * 60.0 * 10000.0);  // in 1/10000 minutes
    const long whole = total / 600000;
    const long rest = total % 600000;
    std::string text = std::to_string(whole);
    while (static_cast<int>(text.size()) < degreeDigits) text.insert(0, "0");
    std::string fraction = std::to_string(rest % 10000);
    while (fraction.size() < 4) fraction.insert(0, "0");
    return text + twoDigits(rest / 10000) + "." + fraction;
}

}  // namespace

std::optional<Waypoint> parseWaypoint(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        parts.push_back(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    if (parts.size() < 2 || parts.size() > 3) return std::nullopt;
    const auto lat = parseReal(parts[0]);
    const auto lon = parseReal(parts[1]);
    if (!lat || !lon || std::fabs(*lat) > 90.0 || std::fabs(*lon) > 180.0) return std::nullopt;
    Waypoint point{*lat, *lon, std::nullopt};
    if (parts.size() == 3) {
        const auto kmh = parseReal(parts[2]);
        if (!kmh || *kmh < 0.0 || *kmh > 400.0) return std::nullopt;
        point.kmh = *kmh;
    }
    return point;
}

std::string sentence(std::string_view body) {
    return "$" + std::string(body) + "*" + calcChecksum(body) + "\r\n";
}

double geodesicMetres(double lat1, double lon1, double lat2, double lon2) {
    double km = 0.0, faz = 0.0, baz = 0.0;
    DistDirs_WGS84(lat1, lon1, lat2, lon2, km, faz, baz);
    return km * 1000.0;
}

double geodesicBearing(double lat1, double lon1, double lat2, double lon2) {
    double km = 0.0, faz = 0.0, baz = 0.0;
    DistDirs_WGS84(lat1, lon1, lat2, lon2, km, faz, baz);
    return faz >= 360.0 ? faz - 360.0 : faz;
}

Drive::Drive(std::vector<Waypoint> route, DriveOptions options)
    : route_(std::move(route)), options_(options), random_(options.seed) {
    if (route_.size() < 2) throw std::invalid_argument("a drive needs two waypoints or more");
    const std::size_t legs = options_.loop ? route_.size() : route_.size() - 1;
    double length = 0.0;
    for (std::size_t i = 0; i < legs; ++i) {
        if (!route_[i].kmh) throw std::invalid_argument("waypoint " + std::to_string(i + 1) + " has no speed");
        if (!(*route_[i].kmh >= kMinLegKmh))
            throw std::invalid_argument("waypoint " + std::to_string(i + 1) + " has a speed below " +
                                        std::to_string(static_cast<int>(kMinLegKmh)) +
                                        " km/h: the vehicle would hardly leave it");
        const Waypoint& to = route_[(i + 1) % route_.size()];
        const double metres = geodesicMetres(route_[i].latitude, route_[i].longitude, to.latitude, to.longitude);
        if (metres < 0.0)
            throw std::invalid_argument("the leg from waypoint " + std::to_string(i + 1) +
                                        " cannot be measured: its ends lie nearly opposite on the Earth");
        if (metres / (*route_[i].kmh / 3.6) > kMaxLegSeconds)
            throw std::invalid_argument("the leg from waypoint " + std::to_string(i + 1) +
                                        " would take more than a day at its speed");
        length += metres;
    }
    if (!(length > 0.0)) throw std::invalid_argument("the route has no length");
    lat_ = route_[0].latitude;
    lon_ = route_[0].longitude;
    place();
}

double Drive::legSpeedKmh() const {
    return route_[leg_].kmh.value_or(0.0);
}

void Drive::place() {
    const Waypoint& from = route_[leg_];
    const Waypoint& to = route_[(leg_ + 1) % route_.size()];
    const double length = geodesicMetres(from.latitude, from.longitude, to.latitude, to.longitude);
    // The point on the leg (straight on the map of degrees, which over a leg differs from the
    // geodesic by far less than a millimetre in length) whose geodesic distance from the leg's
    // start is along_: the fraction of the way is corrected until the two agree.
    double f = length > 0.0 ? along_ / length : 0.0;
    for (int pass = 0; pass < 8 && f > 0.0; ++pass) {
        lat_ = from.latitude + (to.latitude - from.latitude) * f;
        lon_ = from.longitude + (to.longitude - from.longitude) * f;
        const double metres = geodesicMetres(from.latitude, from.longitude, lat_, lon_);
        if (!(metres > 0.0) || std::fabs(metres - along_) < 1e-5) break;
        f *= along_ / metres;
    }
    lat_ = from.latitude + (to.latitude - from.latitude) * f;
    lon_ = from.longitude + (to.longitude - from.longitude) * f;
    course_ = geodesicBearing(lat_, lon_, to.latitude, to.longitude);
}

void Drive::advance(double seconds) {
    const std::size_t n = route_.size();
    for (;;) {
        const Waypoint& from = route_[leg_];
        const Waypoint& to = route_[(leg_ + 1) % n];
        const double length = geodesicMetres(from.latitude, from.longitude, to.latitude, to.longitude);
        const double metresPerSecond = legSpeedKmh() / 3.6;
        const double left = length - along_;
        if (metresPerSecond * seconds < left) {
            along_ += metresPerSecond * seconds;
            place();
            return;
        }
        // The waypoint is reached within the time: the rest of it is driven at the next leg's speed.
        seconds -= left / metresPerSecond;
        along_ = 0.0;
        leg_ = (leg_ + 1) % n;
        if (!options_.loop && leg_ == n - 1) {  // arrived at the last waypoint
            lat_ = route_[leg_].latitude;
            lon_ = route_[leg_].longitude;
            ended_ = true;
            return;
        }
    }
}

std::optional<std::string> Drive::nextCycle() {
    if (done_) return std::nullopt;
    const bool arrived = ended_;

    std::normal_distribution<double> unit(0.0, 1.0);
    const double keep = kErrorMemory;
    const double fresh = std::sqrt(1.0 - keep * keep) * options_.noiseMetres;
    errorNorth_ = keep * errorNorth_ + fresh * unit(random_);
    errorEast_ = keep * errorEast_ + fresh * unit(random_);
    std::uniform_real_distribution<double> chance(0.0, 1.0);
    if (chance(random_) < 0.02) {
        hdop_ = 2.5 + 2.5 * chance(random_);  // a bad second: trees, a bridge
    } else {
        hdop_ = std::clamp(0.5 * hdop_ + 0.5 * (1.0 + 0.15 * unit(random_)), 0.6, 5.0);
    }
    const int satellites = hdop_ < 1.5 ? 9 : hdop_ < 2.5 ? 7 : 5;

    const double lat = lat_ + errorNorth_ / kMetresPerDegree;
    const double lon = lon_ + errorEast_ / (kMetresPerDegree * std::max(0.01, std::cos(rad(lat_))));
    const double kmh = arrived ? 0.0 : std::max(0.0, legSpeedKmh() + options_.speedNoiseKmh * unit(random_));
    double course = std::round(std::fmod(course_ + 0.5 * unit(random_) + 360.0, 360.0) * 10.0) / 10.0;
    if (course >= 360.0) course -= 360.0;

    const std::time_t t = options_.startUtc + cycle_;
    std::tm utc{};
    gmtime_r(&t, &utc);
    const std::string hhmmss = twoDigits(utc.tm_hour) + twoDigits(utc.tm_min) + twoDigits(utc.tm_sec) + ".00";
    const std::string ddmmyy = twoDigits(utc.tm_mday) + twoDigits(utc.tm_mon + 1) + twoDigits(utc.tm_year % 100);
    const std::string latText = angle(lat, 2) + (lat < 0 ? ",S" : ",N");
    const std::string lonText = angle(lon, 3) + (lon < 0 ? ",W" : ",E");

    std::string burst;
    burst += sentence("GPGGA," + hhmmss + "," + latText + "," + lonText + ",1," + twoDigits(satellites) + "," +
                      fixed(hdop_, 1) + ",120.0,M,47.0,M,,");
    std::string prns;
    for (int i = 0; i < 12; ++i) prns += i < satellites ? twoDigits(2 + 3 * i) + "," : ",";
    burst += sentence("GPGSA,A,3," + prns + fixed(hdop_ * 1.6, 1) + "," + fixed(hdop_, 1) + "," + fixed(hdop_ * 1.3, 1));
    for (int line = 0; line < 3; ++line) {
        std::string gsv = "GPGSV,3," + std::to_string(line + 1) + ",12";
        for (int k = 0; k < 4; ++k) {
            const int i = line * 4 + k;
            const int snr = i < satellites ? 30 + (i * 7) % 18 : 0;
            gsv += "," + twoDigits(2 + 3 * i) + "," + twoDigits(10 + (i * 13) % 75) + "," +
                   threeDigits((i * 37) % 360) + "," + (snr > 0 ? twoDigits(snr) : std::string());
        }
        burst += sentence(gsv);
    }
    burst += sentence("GPRMC," + hhmmss + ",A," + latText + "," + lonText + "," + fixed(kmh / kKnotsToKmh, 1) + "," +
                      fixed(course, 1) + "," + ddmmyy + ",,,A");

    if (arrived) {
        done_ = true;  // that was the last cycle, standing at the last waypoint
    } else {
        ++cycle_;
        advance(1.0);
    }
    return burst;
}

}  // namespace sectavel::sim
