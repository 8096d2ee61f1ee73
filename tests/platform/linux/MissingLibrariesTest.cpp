// The sound and power services where their libraries are not installed: built here with SONAMEs
// that no system has, so the program's own code meets a failed load. The program goes on, silent
// and without the power services, and says so once on standard error. The HTTP client, handed
// the name of a libcurl that is not there, fails each request as Unavailable.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "platform/linux/AlsaSoundPlayer.h"
#include "platform/linux/CurlHttpClient.h"
#include "platform/linux/DbusPowerServices.h"
#include "platform/linux/DesktopColourScheme.h"
#include "platform/linux/RuntimeLibrary.h"

namespace sectavel {
namespace {

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST(MissingLibraries, SoundsAreSilentAndToldOnce) {
    ::testing::internal::CaptureStderr();
    AlsaSoundPlayer player("null");
    player.play(std::filesystem::path(SECTAVEL_SOUNDS) / "start.WAV");
    player.play(std::filesystem::path(SECTAVEL_SOUNDS) / "stop.wav");
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(count(err, "no sounds: libsectavel-absent-asound.so.2 cannot be used"), 1u) << err;
}

TEST(MissingLibraries, PowerServicesDoNothingAndAreToldOnce) {
    ::testing::internal::CaptureStderr();
    {
        DbusPowerServices power("unix:path=/nonexistent/system_bus", "unix:path=/nonexistent/session_bus");
        EXPECT_FALSE(power.RequestBacklight());
        power.ResetIdleTimer();
        EXPECT_FALSE(power.ReadPowerStatus());
        EXPECT_EQ(power.ReadPowerTimeouts(), std::vector<std::uint32_t>(DbusPowerServices::TimeoutCount, 0));
        power.ReleaseBacklight();
    }
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(count(err, "no power services: libsectavel-absent-systemd.so.0 cannot be used"), 1u) << err;
}

TEST(MissingLibraries, TheDesktopHasNoColourScheme) {
    ::testing::internal::CaptureStderr();
    {
        DesktopColourScheme scheme("unix:path=/nonexistent/session_bus");
        EXPECT_EQ(scheme.read(), 0u);
        EXPECT_EQ(scheme.read(), 0u);
        EXPECT_EQ(scheme.descriptor(), -1);
        EXPECT_FALSE(scheme.takeChanges());
    }
    // Told once for every user of libsystemd (the power services may have told it already).
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_LE(count(err, "libsectavel-absent-systemd.so.0 cannot be used"), 1u) << err;
}

TEST(MissingLibraries, HttpRequestsFailAsUnavailableAndAreToldOnce) {
    ::testing::internal::CaptureStderr();
    for (int client = 0; client < 2; ++client) {
        CurlHttpClient http("sectavel-test", "libsectavel-absent-curl.so.4");
        for (int request = 0; request < 2; ++request) {
            const HttpResponse response =
                http.post({"http://127.0.0.1:1/", "text/plain", "x"}, HttpLimits{}, [](std::uint64_t) { return true; });
            EXPECT_EQ(response.failure, HttpFailure::Unavailable);
            EXPECT_NE(response.detail.find("libsectavel-absent-curl.so.4"), std::string::npos) << response.detail;
            EXPECT_EQ(response.status, 0);
        }
    }
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(count(err, "no gantry updates: libsectavel-absent-curl.so.4 cannot be used"), 1u) << err;
}

TEST(RuntimeLibrary, BindsFunctionsByName) {
    RuntimeLibrary math("libm.so.6", "no maths");
    const auto cosine = math.function<double (*)(double)>("cos");
    ASSERT_NE(cosine, nullptr);
    EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
    EXPECT_TRUE(math.loaded());

    ::testing::internal::CaptureStderr();
    EXPECT_EQ(math.function<double (*)(double)>("sectavel_no_such_function"), nullptr);
    EXPECT_FALSE(math.loaded());
    EXPECT_NE(::testing::internal::GetCapturedStderr().find(
                  "no maths: libm.so.6 cannot be used: it has no sectavel_no_such_function"),
              std::string::npos);
    EXPECT_EQ(math.problem(), "libm.so.6: it has no sectavel_no_such_function (another version of the library?)");
}

}  // namespace
}  // namespace sectavel
