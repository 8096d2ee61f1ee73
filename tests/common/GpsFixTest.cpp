#include <gtest/gtest.h>

#include <optional>

#include "common/GpsFix.h"

namespace sectavel {
namespace {

// A reading of the GPS service as the monitor takes it: the speed from m/s into the display unit,
// and what the service did not know filled as the monitor expects.
TEST(FixFromReading, SpeedInTheDisplayUnitAndWhatTheServiceDidNotKnow) {
    const struct {
        const char* name;
        std::optional<double> course, speed;  // m/s
        bool mph;
        double wantCourse, wantSpeed;
    } cases[] = {
        {"km/h", 84.4, 25.0, false, 84.4, 90.0},
        {"mph", 84.4, 25.0, true, 84.4, 90.0 * 0.62},
        {"no course: the one before stays", std::nullopt, 25.0, false, 200.0, 90.0},
        {"no speed: standing", 84.4, std::nullopt, true, 84.4, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const GpsFix fix = fixFromReading(GpsReading{44.5, 11.3, c.course, c.speed, 40}, c.mph, 200.0);
        EXPECT_EQ(fix.latitude, 44.5);
        EXPECT_EQ(fix.longitude, 11.3);
        EXPECT_EQ(fix.course, c.wantCourse);
        EXPECT_NEAR(fix.speed, c.wantSpeed, 1e-9);
        EXPECT_EQ(fix.signal, 40);
    }
}

}  // namespace
}  // namespace sectavel
