// The desktop's colour scheme read from the portal's settings and followed through its
// SettingChanged signal, against a python3-dbusmock portal on a private session bus.

#include "platform/linux/DesktopColourScheme.h"

#include <gtest/gtest.h>
#include <systemd/sd-bus.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/platform/linux/PrivateBus.h"
#include "tests/support/TempFolder.h"

namespace sectavel {
namespace {

using testing::BusClient;
using testing::eventually;
using testing::MockService;
using testing::PrivateBus;

constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";

class ColourSchemeOverDbus : public ::testing::Test {
protected:
    void SetUp() override {
        if (const std::string why = testing::whyNoPrivateBus(); !why.empty()) GTEST_SKIP() << why;
        systemBus_ = std::make_unique<PrivateBus>(folder_.path(), "system");
        sessionBus_ = std::make_unique<PrivateBus>(folder_.path(), "session");
        ASSERT_TRUE(sessionBus_->running()) << testing::logText(sessionBus_->logFile());
        session_ = std::make_unique<BusClient>(sessionBus_->address());
        ASSERT_TRUE(session_->connected());
    }

    void startPortal(const std::string& parameters) {
        portal_ = std::make_unique<MockService>(folder_.path(),
                                                (testing::mockTemplateFolder() / "portal_settings.py").string(),
                                                kPortal, parameters, *systemBus_, *sessionBus_, false);
        ASSERT_TRUE(portal_->running()) << testing::logText(portal_->logFile());
    }

    // The desktop changes a setting: the portal keeps it and tells its listeners.
    void change(const char* nameSpace, const char* key, const std::string& json) {
        sd_bus_error error{};
        const int r = sd_bus_call_method(session_->bus(), kPortal, kPortalPath, "org.freedesktop.portal.Settings.Test",
                                         "Change", &error, nullptr, "sss", nameSpace, key, json.c_str());
        EXPECT_GE(r, 0) << (error.message ? error.message : "");
        sd_bus_error_free(&error);
    }

    // Takes changes until `wanted` has come; every value taken is kept in `taken`.
    bool changeArrives(DesktopColourScheme& scheme, std::uint32_t wanted, std::vector<std::uint32_t>& taken) {
        return eventually([&] {
            if (const std::optional<std::uint32_t> value = scheme.takeChanges()) taken.push_back(*value);
            return !taken.empty() && taken.back() == wanted;
        });
    }

    static std::string withScheme(int value, int version = 2) {
        return R"({"version": )" + std::to_string(version) +
               R"(, "settings": {"org.freedesktop.appearance": {"color-scheme": )" + std::to_string(value) + "}}}";
    }

    sectavel::testing::TempFolder folder_;
    std::unique_ptr<PrivateBus> systemBus_, sessionBus_;
    std::unique_ptr<BusClient> session_;
    std::unique_ptr<MockService> portal_;
};

TEST_F(ColourSchemeOverDbus, ReadsThePreferenceThroughEitherVersionOfThePortal) {
    struct Case {
        int value, version;
        std::uint32_t expected;
    } cases[] = {{1, 2, 1}, {2, 2, 2}, {0, 2, 0}, {1, 1, 1}, {2, 1, 2},
                 // Values the interface does not define count as no preference.
                 {7, 2, 0}, {-1, 2, 0}};
    for (const Case& c : cases) {
        portal_.reset();
        ASSERT_NO_FATAL_FAILURE(startPortal(withScheme(c.value, c.version)));
        DesktopColourScheme scheme(sessionBus_->address());
        EXPECT_EQ(scheme.read(), c.expected) << "value " << c.value << ", version " << c.version;
    }
}

TEST_F(ColourSchemeOverDbus, NoPortalOrNoBusIsNoPreference) {
    DesktopColourScheme onBus(sessionBus_->address());
    EXPECT_EQ(onBus.read(), 0u);
    EXPECT_FALSE(onBus.takeChanges());
    DesktopColourScheme nowhere((folder_.path() / "no-bus").string().insert(0, "unix:path="));
    EXPECT_EQ(nowhere.read(), 0u);
    EXPECT_EQ(nowhere.descriptor(), -1);
    EXPECT_FALSE(nowhere.takeChanges());
    DesktopColourScheme noAddress{std::string()};
    EXPECT_EQ(noAddress.read(), 0u);
}

TEST_F(ColourSchemeOverDbus, FollowsTheDesktopWhenItChanges) {
    ASSERT_NO_FATAL_FAILURE(startPortal(withScheme(2)));
    DesktopColourScheme scheme(sessionBus_->address());
    ASSERT_EQ(scheme.read(), 2u);
    ASSERT_GE(scheme.descriptor(), 0);

    std::vector<std::uint32_t> taken;
    change("org.freedesktop.appearance", "color-scheme", "1");
    ASSERT_TRUE(changeArrives(scheme, 1, taken));
    EXPECT_EQ(taken, (std::vector<std::uint32_t>{1}));

    // Another setting of the desktop, or the same key of another namespace, is not the scheme.
    taken.clear();
    change("org.gnome.desktop.session", "idle-delay", "300");
    change("org.gnome.desktop.interface", "color-scheme", "2");
    change("org.freedesktop.appearance", "color-scheme", "0");
    ASSERT_TRUE(changeArrives(scheme, 0, taken));
    EXPECT_EQ(taken, (std::vector<std::uint32_t>{0}));

    // The changes are what a fresh read gives.
    EXPECT_EQ(scheme.read(), 0u);
}

TEST_F(ColourSchemeOverDbus, APortalThatComesLaterIsReadAtTheNextRead) {
    DesktopColourScheme scheme(sessionBus_->address());
    EXPECT_EQ(scheme.read(), 0u);
    ASSERT_NO_FATAL_FAILURE(startPortal(withScheme(1)));
    EXPECT_EQ(scheme.read(), 1u);
    std::vector<std::uint32_t> taken;
    change("org.freedesktop.appearance", "color-scheme", "2");
    EXPECT_TRUE(changeArrives(scheme, 2, taken));
}

}  // namespace
}  // namespace sectavel
