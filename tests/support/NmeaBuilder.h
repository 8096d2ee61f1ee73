#pragma once

// Builds receiver blocks for tests: a $GPGSA with the given HDOP and a $GPRMC with position,
// speed and course, each with its checksum, as a receiver sends them once a second.

#include <cmath>
#include <cstdio>
#include <string>

namespace sectavel::testing {

inline std::string withChecksum(const std::string& body) {
    unsigned char x = 0;
    for (char c : body)
        if (c != '$') x ^= static_cast<unsigned char>(c);
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X", x);
    return body + tail;
}

inline std::string nmeaAngle(double value, int degreeDigits) {
    const double a = std::fabs(value);
    const int degrees = static_cast<int>(a);
    const double minutes = (a - degrees) * 60.0;
    char text[32];
    std::snprintf(text, sizeof text, "%0*d%09.6f", degreeDigits, degrees, minutes);
    return text;
}

inline std::string gsaSentence(const std::string& hdop) {
    return withChecksum("$GPGSA,A,3,04,07,08,09,11,24,,,,,,," + std::string("2.0,") + hdop + ",1.5");
}

inline std::string rmcSentence(double lat, double lon, double speedKmh, double course, const char* status = "A") {
    char body[160];
    std::snprintf(body, sizeof body, "$GPRMC,080000,%s,%s,%c,%s,%c,%.3f,%.1f,050126,,,A", status,
                  nmeaAngle(lat, 2).c_str(), lat >= 0 ? 'N' : 'S', nmeaAngle(lon, 3).c_str(), lon >= 0 ? 'E' : 'W',
                  speedKmh / 1.852, course);
    return withChecksum(body);
}

inline std::string fixBlock(double lat, double lon, double speedKmh, double course, const std::string& hdop = "1.0") {
    return gsaSentence(hdop) + "\r\n" + rmcSentence(lat, lon, speedKmh, course) + "\r\n";
}

}  // namespace sectavel::testing
