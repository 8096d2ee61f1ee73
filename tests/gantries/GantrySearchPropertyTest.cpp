// The indexed gantry searches against the plain walk over every row (PlainScanOracle): many
// random lists and drives, seeded so that a failing case can be run again by its number. Every
// pass compares the answers of both searches, the distance as the same double, and the state the
// passage search leaves behind.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "gantries/GantryDetection.h"
#include "gantries/PlainScanOracle.h"

namespace sectavel {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Degrees of latitude in 100 m, roughly; enough to put rows within or beyond 200 m.
constexpr double kHundredMetres = 0.0009;

class Case {
public:
    // Lists of every sort: all rows readable, a few that are not, many that are not.
    explicit Case(std::uint32_t seed) : rng_(seed) {
        const int rates[] = {1000000, 20, 3};
        unreadableOneIn_ = rates[pick(3)];
    }

    // Where the rows and the drive are: an ordinary place, a place on the corner of grid cells,
    // a place near the date line or the poles, or a coordinate no map has.
    void pickCentre() {
        switch (pick(8)) {
            case 0: centreLon_ = real(-180.0, 180.0), centreLat_ = real(-80.0, 80.0); break;
            case 1: centreLon_ = std::round(real(-100, 100)) * 0.1, centreLat_ = std::round(real(-100, 100)) * 0.1; break;
            case 2: centreLon_ = pick(2) ? 179.99 : -179.99, centreLat_ = real(-60.0, 60.0); break;
            case 3: centreLon_ = real(-10.0, 10.0), centreLat_ = pick(2) ? 89.99 : -89.99; break;
            case 4: {
                // Some so large that the doubles near them lie metres or kilometres apart.
                const double far[] = {500.0, -1e9, 1e13, -4e12, 1e15, 1e300, -1e300, 360.0, -540.25};
                centreLon_ = far[pick(9)], centreLat_ = pick(3) == 0 ? far[pick(9)] : real(-80.0, 80.0);
                break;
            }
            default: centreLon_ = real(6.6, 18.5), centreLat_ = real(36.6, 47.1); break;
        }
    }

    // A row near the centre: mostly readable, in clusters within a few hundred metres, on cell
    // borders, at the edges of the boxes, duplicated; some with a field that cannot be read.
    std::string row(const std::vector<std::string>& earlier) {
        if (!earlier.empty() && pick(10) == 0) return earlier[pick(static_cast<int>(earlier.size()))];
        double lon = centreLon_, lat = centreLat_;
        switch (pick(8)) {
            case 6:
            case 7:
            case 0: lon += real(-2, 2) * kHundredMetres, lat += real(-2, 2) * kHundredMetres; break;
            case 1: lon += real(-25, 25) * kHundredMetres, lat += real(-25, 25) * kHundredMetres; break;
            case 2:  // on a line of tenths of a degree, where a grid would draw its cells
                lon = pick(3) ? tenth(lon) + edge() : lon + real(-3, 3) * kHundredMetres;
                lat = pick(3) ? tenth(lat) + edge() : lat + real(-3, 3) * kHundredMetres;
                break;
            case 3: lon += sign() * (0.02 + edge()), lat += real(-1, 1) * kHundredMetres; break;
            case 4: lon += real(-1, 1) * kHundredMetres, lat += sign() * ((pick(2) ? 0.15 : 0.02) + edge()); break;
            case 5: lon += sign() * (0.15 + edge()), lat += sign() * (0.15 + edge()); break;
        }
        const std::string place = number(lon) + ";" + number(lat);
        const std::string heading = number(headingNear(course_));
        const std::string kind = pick(4) == 0 ? "0" : (pick(5) == 0 ? "5" : "1");
        switch (pick(unreadableOneIn_ * 9)) {
            case 0: return "";
            case 1: return "abc";
            case 2: return number(lon) + ";";
            case 3: return place + ";x;1";
            case 4: return place + ";" + heading + ";x";
            case 5: return "x;" + number(lat) + ";" + heading + ";" + kind;
            case 6: return number(lon) + ";abc;" + heading + ";" + kind;
            case 7: return place;
            case 8: {
                const char* fixed[] = {"1.0;", "1.0;2.0;x;1", "1;2;3;x"};
                return fixed[pick(3)];
            }
            default: return place + ";" + heading + ";" + kind;
        }
    }

    std::vector<std::string> rows(int count) {
        std::vector<std::string> out;
        for (int i = 0; i < count; ++i) out.push_back(row(out));
        return out;
    }

    // The course of the drive: often around north, where headings wrap at 0 and 360.
    void pickCourse() {
        const double courses[] = {0.0, 359.5, 0.5, 360.0, 90.0, 180.0};
        course_ = pick(2) ? courses[pick(6)] : real(0.0, 360.0);
    }

    // A fix along the drive: step `k` of a line through the centre in the direction of the
    // course; now and then a position that is not a number.
    GpsFix fix(int k, int steps) {
        const double t = (k - steps / 2) * real(0.3, 1.2) * kHundredMetres;
        const double rad = course_ * 3.14159265358979 / 180.0;
        GpsFix f;
        f.longitude = centreLon_ + t * std::sin(rad) + real(-0.2, 0.2) * kHundredMetres;
        f.latitude = centreLat_ + t * std::cos(rad) + real(-0.2, 0.2) * kHundredMetres;
        f.course = std::fmod(course_ + real(-20.0, 20.0) + 360.0, 360.0);
        if (pick(15) == 0) f.course = course_;
        if (pick(5) == 0) {  // an edge of a box on a line of tenths of a degree
            double& axis = pick(2) ? f.longitude : f.latitude;
            axis = tenth(axis) + sign() * (pick(2) ? 0.02 : 0.15) + edge();
        }
        if (pick(40) == 0) (pick(2) ? f.longitude : f.latitude) = pick(3) == 0 ? kNaN : (pick(2) ? kInf : -kInf);
        f.signal = 50;
        return f;
    }

    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
    double real(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng_); }

private:
    static double tenth(double v) { return std::round(v * 10.0) / 10.0; }
    double sign() { return pick(2) ? 1.0 : -1.0; }
    // Nothing, or a hair either side of an edge.
    double edge() {
        const double hairs[] = {0.0, 0.0, 1e-12, -1e-12, 1e-7, -1e-7, 1e-6, -1e-6};
        return hairs[pick(8)];
    }
    double headingNear(double course) {
        const double offsets[] = {0.0, 74.9, -74.9, 75.0, -75.0, 75.1, 180.0};
        const double h = pick(3) ? course + offsets[pick(7)] : real(0.0, 360.0);
        switch (pick(8)) {
            case 0: return 0.0;
            case 1: return 360.0;
            case 2: return 359.9;
            default: return std::round(std::fmod(h + 720.0, 360.0) * 10.0) / 10.0;
        }
    }
    std::string number(double v) {
        char text[64];
        const char* formats[] = {"%.6f", "%.3f", "%.9f", "%.17g"};
        std::snprintf(text, sizeof text, formats[pick(4)], v);
        return text;
    }

    std::mt19937 rng_;
    double centreLon_ = 0.0, centreLat_ = 0.0, course_ = 0.0;
    int unreadableOneIn_ = 1;
};

TEST(GantrySearchesAgainstPlainWalk, SameAnswersAndStateOnRandomDrives) {
    constexpr std::uint32_t kCases = 2500;
    for (std::uint32_t seed = 1; seed <= kCases && !::testing::Test::HasFailure(); ++seed) {
        SCOPED_TRACE("case " + std::to_string(seed));
        Case c(seed);
        c.pickCentre();
        c.pickCourse();
        GantryList list;
        for (const std::string& row : c.rows(c.pick(40))) list.append(row);

        int lastIndexed = -1, lastPlain = -1;
        bool passingIndexed = false, passingPlain = false;
        if (c.pick(4) == 0) {  // a state left from an earlier list
            lastIndexed = lastPlain = c.pick(static_cast<int>(list.size()) + 3) - 1;
            passingIndexed = passingPlain = c.pick(2) == 0;
        }
        const int steps = 10 + c.pick(30);
        for (int k = 0; k < steps && !::testing::Test::HasFailure(); ++k) {
            SCOPED_TRACE("pass " + std::to_string(k));
            // Rows saved while the program runs; now and then a list built anew.
            if (c.pick(8) == 0) {
                for (const std::string& row : c.rows(1 + c.pick(3))) list.append(row);
            } else if (c.pick(60) == 0) {
                list.clear();
                for (const std::string& row : c.rows(c.pick(20))) list.append(row);
            }
            const GpsFix fix = c.fix(k, steps);
            EXPECT_EQ(findPassedGantry(list, fix, lastIndexed, passingIndexed),
                      plainscan::findPassedGantry(list, fix, lastPlain, passingPlain));
            EXPECT_EQ(lastIndexed, lastPlain);
            EXPECT_EQ(passingIndexed, passingPlain);
            const double ahead = distanceToNextGantry(list, fix);
            const double aheadPlain = plainscan::distanceToNextGantry(list, fix);
            EXPECT_EQ(std::bit_cast<std::uint64_t>(ahead), std::bit_cast<std::uint64_t>(aheadPlain))
                << ahead << " against " << aheadPlain;
            const double radius = c.pick(2) ? kPassageRadiusKm : c.real(0.0, 3.0);
            EXPECT_EQ(sameDirectionRowWithin(list, fix.longitude, fix.latitude, fix.course, radius),
                      plainscan::sameDirectionRowWithin(list, fix.longitude, fix.latitude, fix.course, radius));
        }
    }
}

}  // namespace
}  // namespace sectavel
