#include "geo/Sun.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sectavel {

namespace {

constexpr double kSecondsPerDay = 86400.0;
constexpr double kJulianDayOfUnixEpoch = 2440587.5;
constexpr double kJ2000 = 2451545.0;

double radians(double degrees) { return degrees * std::numbers::pi / 180.0; }
double degrees(double radians) { return radians * 180.0 / std::numbers::pi; }

// The sun's declination (degrees) and the equation of time (minutes) at a moment.
struct SolarTerms {
    double declination;
    double equationOfTimeMinutes;
};

SolarTerms solarTerms(double unixSeconds) {
    const double julianDay = unixSeconds / kSecondsPerDay + kJulianDayOfUnixEpoch;
    const double t = (julianDay - kJ2000) / 36525.0;  // Julian centuries since J2000.0
    const double meanLongitude = std::fmod(280.46646 + t * (36000.76983 + t * 0.0003032), 360.0);
    const double meanAnomaly = 357.52911 + t * (35999.05029 - 0.0001537 * t);
    const double eccentricity = 0.016708634 - t * (0.000042037 + 0.0000001267 * t);
    const double m = radians(meanAnomaly);
    const double centre = std::sin(m) * (1.914602 - t * (0.004817 + 0.000014 * t)) +
                          std::sin(2 * m) * (0.019993 - 0.000101 * t) + std::sin(3 * m) * 0.000289;
    const double trueLongitude = meanLongitude + centre;
    const double omega = radians(125.04 - 1934.136 * t);
    const double apparentLongitude = trueLongitude - 0.00569 - 0.00478 * std::sin(omega);
    const double meanObliquity =
        23.0 + (26.0 + (21.448 - t * (46.815 + t * (0.00059 - t * 0.001813))) / 60.0) / 60.0;
    const double obliquity = radians(meanObliquity + 0.00256 * std::cos(omega));
    const double declination = std::asin(std::sin(obliquity) * std::sin(radians(apparentLongitude)));
    const double y = std::pow(std::tan(obliquity / 2), 2);
    const double l0 = radians(meanLongitude);
    const double equationOfTime =
        y * std::sin(2 * l0) - 2 * eccentricity * std::sin(m) +
        4 * eccentricity * y * std::sin(m) * std::cos(2 * l0) - 0.5 * y * y * std::sin(4 * l0) -
        1.25 * eccentricity * eccentricity * std::sin(2 * m);
    return {degrees(declination), 4.0 * degrees(equationOfTime)};
}

bool finitePlace(double latitude, double longitude) {
    return std::isfinite(latitude) && std::isfinite(longitude) && std::abs(latitude) <= 90.0;
}

enum class Event { Sunrise, Sunset };

// The hour angle (degrees) at which the sun's centre is at the sunrise height, from the
// declination; > 1 or < -1 inside: it never gets there that day.
double cosineOfSunriseHourAngle(double latitude, double declination) {
    const double lat = radians(latitude), dec = radians(declination);
    return (std::cos(radians(90.0 - kSunriseElevationDegrees)) - std::sin(lat) * std::sin(dec)) /
           (std::cos(lat) * std::cos(dec));
}

// Sunrise or sunset of the UTC day, refined by taking the sun's terms at the event found.
std::optional<double> event(double latitude, double longitude, std::int64_t utcDay, Event which,
                            bool& polarDay, bool& polarNight) {
    const double midnight = static_cast<double>(utcDay) * kSecondsPerDay;
    double at = midnight + kSecondsPerDay / 2;  // first guess: noon UTC
    for (int pass = 0; pass < 4; ++pass) {
        const SolarTerms terms = solarTerms(at);
        const double c = cosineOfSunriseHourAngle(latitude, terms.declination);
        if (c > 1.0 || c < -1.0) {
            if (pass == 0) (c > 1.0 ? polarNight : polarDay) = true;
            return std::nullopt;
        }
        const double hourAngle = degrees(std::acos(c));
        const double noonMinutes = 720.0 - 4.0 * longitude - terms.equationOfTimeMinutes;
        const double minutes = which == Event::Sunrise ? noonMinutes - 4.0 * hourAngle : noonMinutes + 4.0 * hourAngle;
        at = midnight + minutes * 60.0;
    }
    return at;
}

}  // namespace

double sunElevationDegrees(double latitude, double longitude, std::int64_t unixSeconds) {
    if (!finitePlace(latitude, longitude)) return 0.0;
    const double t = static_cast<double>(unixSeconds);
    const SolarTerms terms = solarTerms(t);
    const double minutesOfDay = std::fmod(std::fmod(t, kSecondsPerDay) + kSecondsPerDay, kSecondsPerDay) / 60.0;
    const double trueSolarMinutes = minutesOfDay + terms.equationOfTimeMinutes + 4.0 * longitude;
    const double hourAngle = radians(trueSolarMinutes / 4.0 - 180.0);
    const double lat = radians(latitude), dec = radians(terms.declination);
    const double cosZenith = std::sin(lat) * std::sin(dec) + std::cos(lat) * std::cos(dec) * std::cos(hourAngle);
    return 90.0 - degrees(std::acos(std::clamp(cosZenith, -1.0, 1.0)));
}

bool sunIsUp(double latitude, double longitude, std::int64_t unixSeconds) {
    return sunElevationDegrees(latitude, longitude, unixSeconds) > kSunriseElevationDegrees;
}

SunDay sunDay(double latitude, double longitude, std::int64_t utcDay) {
    SunDay day;
    if (!finitePlace(latitude, longitude)) return day;
    const auto rounded = [](std::optional<double> at) -> std::optional<std::int64_t> {
        if (!at) return std::nullopt;
        return static_cast<std::int64_t>(std::llround(*at));
    };
    day.sunrise = rounded(event(latitude, longitude, utcDay, Event::Sunrise, day.polarDay, day.polarNight));
    day.sunset = rounded(event(latitude, longitude, utcDay, Event::Sunset, day.polarDay, day.polarNight));
    return day;
}

}  // namespace sectavel
