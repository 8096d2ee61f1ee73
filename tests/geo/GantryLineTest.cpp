// The crossing of a gantry's line between two fixes, with places laid out by GeographicLib.

#include "geo/GantryLine.h"

#include <GeographicLib/Geodesic.hpp>
#include <gtest/gtest.h>

#include <cmath>

namespace sectavel {
namespace {

// The place `along` metres past the gantry in its heading and `across` metres to its right.
LinePoint placeAt(const GantryLine& g, double along, double across, double tickMs) {
    const GeographicLib::Geodesic& wgs = GeographicLib::Geodesic::WGS84();
    double lat1 = 0, lon1 = 0, lat2 = 0, lon2 = 0;
    // Two geodesic legs: first along the heading, then at a right angle to it. A negative length
    // runs the leg backwards, so along = -20 lands 20 m short of the gantry and across = -6 lands
    // 6 m to its left.
    wgs.Direct(g.latitude, g.longitude, g.heading, along, lat1, lon1);
    wgs.Direct(lat1, lon1, g.heading + 90.0, across, lat2, lon2);
    return {lat2, lon2, tickMs};
}

TEST(GantryLineTest, CrossingBetweenTwoFixes) {
    struct Case {
        const char* name;
        double heading;
        double alongFrom, acrossFrom, alongTo, acrossTo;  // metres from the gantry
        bool crossed;
        // Share of the way from the first fix to the second at which the line is met: from -30 to
        // 10 it is 30 / 40 = 0.75. It is not read when crossed is false.
        double fraction;
    } cases[] = {
        {"north, 20 m short then 16 m past", 0.0, -20.0, 0.0, 16.0, 0.0, true, 20.0 / 36.0},
        {"heading 113, 30 m short then 10 m past", 113.0, -30.0, 3.0, 10.0, 3.0, true, 0.75},
        {"heading 290, in the left lane", 290.0, -5.0, -6.0, 31.0, -6.0, true, 5.0 / 36.0},
        {"changing lanes across it", 45.0, -18.0, -4.0, 18.0, 4.0, true, 0.5},
        {"the second fix on the line", 180.0, -36.0, 0.0, 0.0, 0.0, true, 1.0},
        {"both short of it", 0.0, -72.0, 0.0, -36.0, 0.0, false, 0.0},
        {"both past it", 0.0, 1.0, 0.0, 37.0, 0.0, false, 0.0},
        {"back across it", 0.0, 16.0, 0.0, -20.0, 0.0, false, 0.0},
        {"the opposite carriageway's direction", 180.0, 20.0, 0.0, -16.0, 0.0, false, 0.0},
        {"a road 300 m to the side", 0.0, -20.0, 300.0, 16.0, 300.0, false, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GantryLine g{44.352975, 11.818064, c.heading};
        const LinePoint from = placeAt(g, c.alongFrom, c.acrossFrom, 10'000.0);
        const LinePoint to = placeAt(g, c.alongTo, c.acrossTo, 11'000.0);
        EXPECT_NEAR(metresPastLine(g, from.latitude, from.longitude), c.alongFrom, 0.05);
        EXPECT_NEAR(metresPastLine(g, to.latitude, to.longitude), c.alongTo, 0.05);
        // With 200.0 here, the road 300 m to the side must give no crossing, although its along
        // values change sign just as in the first case.
        const auto crossing = gantryLineCrossing(g, from, to, 200.0);
        // A mismatch ends the whole test, so the cases after it do not run.
        ASSERT_EQ(crossing.has_value(), c.crossed);
        if (!crossing) continue;
        EXPECT_NEAR(crossing->fraction, c.fraction, 0.002);
        // The fixes are 1000 ms apart, so 0.75 means tick 10750, and the 2 ms allowed match the
        // 0.002 allowed on the fraction.
        EXPECT_NEAR(crossing->tickMs, 10'000.0 + 1000.0 * c.fraction, 2.0);
        // The crossing lies on the line, beside the gantry by the lateral offset there.
        EXPECT_NEAR(metresPastLine(g, crossing->latitude, crossing->longitude), 0.0, 0.05);
        // The lateral offset changes linearly between the fixes: the lane change from -4 to 4 is
        // at 0 halfway, right at the gantry. Inverse returns an unsigned distance, hence the fabs
        // below.
        const double across = c.acrossFrom + c.fraction * (c.acrossTo - c.acrossFrom);
        const GeographicLib::Geodesic& wgs = GeographicLib::Geodesic::WGS84();
        double s = 0;
        wgs.Inverse(g.latitude, g.longitude, crossing->latitude, crossing->longitude, s);
        EXPECT_NEAR(s, std::fabs(across), 0.1);
    }
}

// In each call the valid fix lies about 33 m from the line, on the side a crossing needs, so only
// the NaN can rule the crossing out.
TEST(GantryLineTest, PlaceThatIsNotANumberNeverCrosses) {
    const GantryLine g{44.5, 11.0, 0.0};
    EXPECT_FALSE(gantryLineCrossing(g, {NAN, 11.0, 0.0}, {44.5003, 11.0, 1000.0}, 200.0));
    EXPECT_FALSE(gantryLineCrossing(g, {44.4997, 11.0, 0.0}, {NAN, NAN, 1000.0}, 200.0));
}

}  // namespace
}  // namespace sectavel
