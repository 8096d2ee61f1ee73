#include "geo/LocalPlane.h"

#include <cmath>

#include "geo/Wgs84.h"

namespace sectavel {

LocalPlane::LocalPlane(double latitude, double longitude) : latitude_(latitude), longitude_(longitude) {
    using namespace wgs84;
    const double s = std::sin(latitude * kRadiansPerDegree);
    const double w = std::sqrt(1.0 - kEccentricitySquared * s * s);
    // The meridian's radius of curvature, and the prime vertical's times cos(latitude).
    metresPerDegreeLatitude_ = kSemiMajorAxisMetres * (1.0 - kEccentricitySquared) / (w * w * w) * kRadiansPerDegree;
    metresPerDegreeLongitude_ = kSemiMajorAxisMetres * std::cos(latitude * kRadiansPerDegree) / w * kRadiansPerDegree;
}

PlanePoint LocalPlane::at(double latitude, double longitude) const {
    return {std::remainder(longitude - longitude_, 360.0) * metresPerDegreeLongitude_,
            (latitude - latitude_) * metresPerDegreeLatitude_};
}

}  // namespace sectavel
