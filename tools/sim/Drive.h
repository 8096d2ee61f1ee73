#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace sectavel::sim {

// A point of a simulated route and the speed to drive from it to the next one.
struct Waypoint {
    double latitude = 0.0;   // degrees, north positive
    double longitude = 0.0;  // degrees, east positive
    std::optional<double> kmh;
};

// "LAT,LON" or "LAT,LON,KMH" with "." decimals, e.g. "45.4642,9.1900,110". Nothing when the text
// is not of that form or out of range (latitude within +-90, longitude within +-180, speed from 0
// to 400 km/h).
std::optional<Waypoint> parseWaypoint(std::string_view text);

struct DriveOptions {
    bool loop = false;            // back to the first waypoint after the last, for ever
    double noiseMetres = 2.5;     // spread of the position error (it wanders slowly, as a receiver's does)
    double speedNoiseKmh = 0.4;   // spread of the reported speed
    std::uint32_t seed = 1;
    std::time_t startUtc = 0;     // the first cycle's time stamp (seconds since 1970 UTC)
};

// A receiver driven along the waypoints at their speeds, one cycle a second: GGA, GSA, three
// GSV and RMC, each with its checksum and CR LF. The position carries a slowly wandering error,
// the speed a small one, the HDOP wanders around 1 with an occasional bad second (up to 5).
// Distances are geodesic on WGS84, as the monitor measures them, so a leg is driven at its speed in
// every heading; a waypoint passed within a second changes the speed where it lies.
class Drive {
public:
    static constexpr double kMinLegKmh = 1.0;
    static constexpr double kMaxLegSeconds = 86400.0;

    // Throws std::invalid_argument with fewer than two waypoints, a leg without a speed or slower
    // than kMinLegKmh, or a leg that would last longer than kMaxLegSeconds: each cycle is a burst
    // of sentences, and a drive without --loop must end after a bounded number of them.
    Drive(std::vector<Waypoint> route, DriveOptions options);

    // The sentences of the next second, or nothing once the route has ended (without loop).
    std::optional<std::string> nextCycle();

    // Where the vehicle truly is (no error), for tests.
    double trueLatitude() const { return lat_; }
    double trueLongitude() const { return lon_; }

private:
    void place();                  // lat_, lon_ and course_ from leg_ and along_
    void advance(double seconds);  // each leg at its own speed, waypoints passed within the time
    double legSpeedKmh() const;

    std::vector<Waypoint> route_;
    DriveOptions options_;
    std::mt19937 random_;
    std::size_t leg_ = 0;       // the vehicle drives from route_[leg_] to the next point
    double along_ = 0.0;        // metres driven along the leg (geodesic on WGS84 from its start)
    double lat_ = 0.0, lon_ = 0.0, course_ = 0.0;
    double errorNorth_ = 0.0, errorEast_ = 0.0;  // metres
    double hdop_ = 1.0;
    long cycle_ = 0;
    bool ended_ = false;  // arrived at the last waypoint
    bool done_ = false;   // the cycle standing there has been given
};

// "$" + body + "*" + checksum + CR LF.
std::string sentence(std::string_view body);

// Geodesic distance in metres on WGS84 (negative when it cannot be worked out) and the initial
// azimuth in degrees [0, 360) between two points, as the monitor measures them.
double geodesicMetres(double lat1, double lon1, double lat2, double lon2);
double geodesicBearing(double lat1, double lon1, double lat2, double lon2);

}  // namespace sectavel::sim
