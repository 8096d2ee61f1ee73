// The flat map of a place's surroundings against GeographicLib's LocalCartesian, the reference:
// within a few kilometres and below 65 degrees of latitude the east and north metres agree to a
// thousandth of the distance.

#include "geo/LocalPlane.h"

#include <GeographicLib/Geodesic.hpp>
#include <GeographicLib/LocalCartesian.hpp>
#include <gtest/gtest.h>

#include <cmath>

namespace sectavel {
namespace {

TEST(LocalPlaneTest, AgreesWithTheTangentPlaneWithinAFewKilometres) {
    const auto& geodesic = GeographicLib::Geodesic::WGS84();
    for (const double latitude : {0.0, 44.5, 60.0, -35.0, 65.0}) {
        for (const double metres : {100.0, 1000.0, 5000.0}) {
            for (double azimuth = 0.0; azimuth < 360.0; azimuth += 45.0) {
                SCOPED_TRACE(::testing::Message() << latitude << " N, " << metres << " m at " << azimuth);
                double lat2 = 0.0, lon2 = 0.0;
                geodesic.Direct(latitude, 11.3, azimuth, metres, lat2, lon2);
                GeographicLib::LocalCartesian tangent(latitude, 11.3, 0.0);
                double x = 0.0, y = 0.0, z = 0.0;
                tangent.Forward(lat2, lon2, 0.0, x, y, z);
                const PlanePoint p = LocalPlane(latitude, 11.3).at(lat2, lon2);
                EXPECT_NEAR(p.east, x, metres * 1e-3);
                EXPECT_NEAR(p.north, y, metres * 1e-3);
            }
        }
    }
}

TEST(LocalPlaneTest, LongitudeAcrossTheAntimeridianCountsTheShortWay) {
    const LocalPlane plane(0.0, 179.999);
    EXPECT_NEAR(plane.at(0.0, -179.999).east, 0.002 * plane.metresPerDegreeLongitude(), 1e-6);
    EXPECT_NEAR(plane.metresPerDegreeLatitude(), 110574.3, 0.5);  // the meridian at the equator
}

}  // namespace
}  // namespace sectavel
