// The power keep-alive on a Linux desktop: KeepAlive driving DbusPowerServices against logind,
// UPower, a screen saver and the desktop portal's settings, all mocked with python3-dbusmock on
// a private system bus and a private session bus.

#include <gtest/gtest.h>
#include <systemd/sd-bus.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "elements/WindowElements.h"
#include "platform/linux/DbusPowerServices.h"
#include "power/KeepAlive.h"
#include "tests/platform/linux/PrivateBus.h"
#include "tests/support/TempFolder.h"

namespace sectavel {
namespace {

using testing::BusClient;
using testing::eventually;
using testing::MockService;
using testing::PrivateBus;

constexpr const char* kLogind = "org.freedesktop.login1";
constexpr const char* kLogindPath = "/org/freedesktop/login1";
constexpr const char* kLogindManager = "org.freedesktop.login1.Manager";
// This serves both as the bus name and as the interface of the root object: setBattery sets
// OnBattery on kUPowerPath with it.
constexpr const char* kUPower = "org.freedesktop.UPower";
constexpr const char* kUPowerPath = "/org/freedesktop/UPower";
// UPower's composite device, which sums up the machine's batteries in one object. Percentage,
// State and IsPresent are set here, while OnBattery belongs to the root object.
constexpr const char* kDisplayDevice = "/org/freedesktop/UPower/devices/DisplayDevice";
constexpr const char* kUPowerDevice = "org.freedesktop.UPower.Device";
constexpr const char* kScreenSaver = "org.freedesktop.ScreenSaver";
constexpr const char* kScreenSaverPath = "/org/freedesktop/ScreenSaver";
constexpr const char* kPortal = "org.freedesktop.portal.Desktop";

// logind gives IdleActionUSec in microseconds, while DbusPowerServices reports whole seconds; the
// idle action cases are written as multiples of this.
constexpr std::uint64_t kSecondUsec = 1'000'000;

// The four strings that open an entry of ListInhibitors; the uid and pid that follow them are read
// but not kept.
struct LogindInhibitor {
    std::string what, who, why, mode;
};

// An inhibition in force at the screen saver mock. The cookie is the number UnInhibit has to name
// to give this inhibition back.
struct ScreenSaverInhibition {
    std::uint32_t cookie;
    std::string application, reason;
};

// Everything on two private buses; each test starts the services it needs.
class PowerOverDbus : public ::testing::Test {
protected:
    // The buses come first because the clients need their addresses. A skip or a failed assertion
    // returns from here, and gtest then leaves out the test body, so the pointers still null at
    // that point are not used.
    void SetUp() override {
        if (const std::string why = testing::whyNoPrivateBus(); !why.empty()) GTEST_SKIP() << why;
        systemBus_ = std::make_unique<PrivateBus>(folder_.path(), "system");
        sessionBus_ = std::make_unique<PrivateBus>(folder_.path(), "session");
        ASSERT_TRUE(systemBus_->running()) << testing::logText(systemBus_->logFile());
        ASSERT_TRUE(sessionBus_->running()) << testing::logText(sessionBus_->logFile());
        system_ = std::make_unique<BusClient>(systemBus_->address());
        session_ = std::make_unique<BusClient>(sessionBus_->address());
        ASSERT_TRUE(system_->connected());
        ASSERT_TRUE(session_->connected());
    }

    // A failed assertion leaves only this function, not the test that called it, which is why
    // callers wrap the start functions in ASSERT_NO_FATAL_FAILURE. The new mock is built before
    // the assignment destroys the one already in the slot, so a service to be restarted needs its
    // slot reset first.
    void startMock(std::unique_ptr<MockService>& slot, const std::string& templateName,
                   const std::string& busName, const std::string& parameters, bool onSystemBus) {
        slot = std::make_unique<MockService>(folder_.path(), templateName, busName, parameters, *systemBus_,
                                             *sessionBus_, onSystemBus);
        ASSERT_TRUE(slot->running()) << templateName << " did not come up:\n"
                                     << testing::logText(slot->logFile());
    }
    void startLogind(const std::string& parameters = "") {
        startMock(logind_, "logind", kLogind, parameters, true);
    }
    void startUPower() { startMock(upower_, "upower", kUPower, "", true); }
    void startScreenSaver() {
        // python3-dbusmock takes either the name of a template it ships, as for logind and UPower,
        // or the path of a template file, as here and for the portal.
        startMock(screenSaver_, (testing::mockTemplateFolder() / "screensaver.py").string(), kScreenSaver, "",
                  false);
    }
    void startPortal(const std::string& parameters) {
        startMock(portal_, (testing::mockTemplateFolder() / "portal_settings.py").string(), kPortal,
                  parameters, false);
    }
    // The portal is left out, so tests that use this see no desktop delays. The wrapping stops at
    // the first service that does not come up.
    void startDesktop() {
        ASSERT_NO_FATAL_FAILURE(startLogind());
        ASSERT_NO_FATAL_FAILURE(startUPower());
        ASSERT_NO_FATAL_FAILURE(startScreenSaver());
    }

    // A new instance with its own connections, given the private addresses directly so that the
    // machine's real buses are left alone. Tests call it again to start from an instance that
    // holds nothing.
    std::unique_ptr<DbusPowerServices> connect() {
        return std::make_unique<DbusPowerServices>(systemBus_->address(), sessionBus_->address());
    }

    // Asks logind over the fixture's own connection, so the answer shows what the service has on
    // record and not what DbusPowerServices believes. A failed call also returns an empty list,
    // but records a test failure, so it cannot pass for "nothing held".
    std::vector<LogindInhibitor> logindInhibitors() {
        std::vector<LogindInhibitor> result;
        sd_bus_error error{};
        sd_bus_message* reply = nullptr;
        // The order of the two conditions matters: the reply is only opened once the call has
        // succeeded, since it is still null after a failed one.
        if (sd_bus_call_method(system_->bus(), kLogind, kLogindPath, kLogindManager, "ListInhibitors", &error,
                               &reply, "") >= 0 &&
            sd_bus_message_enter_container(reply, SD_BUS_TYPE_ARRAY, "(ssssuu)") > 0) {
            // sd-bus hands out pointers into the reply, so the strings have to be copied into the
            // result before the message is released below.
            const char *what, *who, *why, *mode;
            std::uint32_t uid, pid;
            // The read returns a positive number per entry, 0 at the end of the array and a
            // negative number on an error; the last two both end the loop.
            while (sd_bus_message_read(reply, "(ssssuu)", &what, &who, &why, &mode, &uid, &pid) > 0)
                result.push_back({what, who, why, mode});
        } else {
            ADD_FAILURE() << "ListInhibitors failed: " << (error.message ? error.message : "");
        }
        // Reached on success and failure alike; sd-bus accepts a null message here.
        sd_bus_message_unref(reply);
        sd_bus_error_free(&error);
        return result;
    }
    // logind notices a lock given back when the last copy of its descriptor is closed.
    bool logindLockGoneEventually() {
        return eventually([this] { return logindInhibitors().empty(); });
    }

    // Lists what is in force now, through a method on the mock's own interface that a real screen
    // saver does not offer. It follows the same pattern as logindInhibitors, including the
    // recorded failure when nobody answers, so it needs the screen saver mock to be running.
    std::vector<ScreenSaverInhibition> screenSaverInhibitions() {
        std::vector<ScreenSaverInhibition> result;
        sd_bus_error error{};
        sd_bus_message* reply = nullptr;
        if (sd_bus_call_method(session_->bus(), kScreenSaver, kScreenSaverPath, "org.freedesktop.DBus.Mock",
                               "GetInhibitions", &error, &reply, "") >= 0 &&
            sd_bus_message_enter_container(reply, SD_BUS_TYPE_ARRAY, "(uss)") > 0) {
            std::uint32_t cookie;
            const char *application, *reason;
            while (sd_bus_message_read(reply, "(uss)", &cookie, &application, &reason) > 0)
                result.push_back({cookie, application, reason});
        } else {
            ADD_FAILURE() << "GetInhibitions failed: " << (error.message ? error.message : "");
        }
        sd_bus_message_unref(reply);
        sd_bus_error_free(&error);
        return result;
    }
    // The count adds up over the life of the mock and does not drop when an inhibition ends.
    // Compare it with a total for the whole test, or with a count taken just before the step under
    // test.
    int screenSaverCalls(const std::string& method) {
        return session_->callCount(kScreenSaver, kScreenSaverPath, method);
    }

    // The properties change one after the other, so a status read in between would mix the old
    // battery with the new one; read it only after this returns.
    void setBattery(double percentage, std::uint32_t state, bool present, bool onBattery) {
        ASSERT_TRUE(system_->setDouble(kUPower, kDisplayDevice, kUPowerDevice, "Percentage", percentage));
        ASSERT_TRUE(system_->setUint32(kUPower, kDisplayDevice, kUPowerDevice, "State", state));
        ASSERT_TRUE(system_->setBool(kUPower, kDisplayDevice, kUPowerDevice, "IsPresent", present));
        ASSERT_TRUE(system_->setBool(kUPower, kUPowerPath, kUPower, "OnBattery", onBattery));
    }
    void setIdleAction(const char* action, std::uint64_t usec) {
        ASSERT_TRUE(system_->setString(kLogind, kLogindPath, kLogindManager, "IdleAction", action));
        ASSERT_TRUE(system_->setUint64(kLogind, kLogindPath, kLogindManager, "IdleActionUSec", usec));
    }

    // Both halves of the backlight hold are in force, and nothing else.
    void expectHeldOnce() {
        // Read once without waiting, because a lock has to be in place as soon as the request
        // returns. Only giving one back needs the polling in expectNothingHeld.
        const auto locks = logindInhibitors();
        ASSERT_EQ(locks.size(), 1u);
        // logind joins the kinds of a lock with colons, so this is one lock against both idling
        // and sleep. Mode "block" prevents them for as long as it is held, where "delay" would
        // only postpone sleep.
        EXPECT_EQ(locks[0].what, "idle:sleep");
        EXPECT_EQ(locks[0].who, DbusPowerServices::kApplicationName);
        EXPECT_EQ(locks[0].why, DbusPowerServices::kInhibitReason);
        EXPECT_EQ(locks[0].mode, "block");
        const auto inhibitions = screenSaverInhibitions();
        ASSERT_EQ(inhibitions.size(), 1u);
        EXPECT_EQ(inhibitions[0].application, DbusPowerServices::kApplicationName);
        EXPECT_EQ(inhibitions[0].reason, DbusPowerServices::kInhibitReason);
    }
    void expectNothingHeld() {
        EXPECT_TRUE(logindLockGoneEventually());
        EXPECT_TRUE(screenSaverInhibitions().empty());
    }

    // Members are destroyed in reverse order: the mocks first, then the clients, the buses and
    // last the folder they were given to work in. Keep this order when adding members.
    testing::TempFolder folder_;
    std::unique_ptr<PrivateBus> systemBus_, sessionBus_;
    std::unique_ptr<BusClient> system_, session_;
    std::unique_ptr<MockService> logind_, upower_, screenSaver_, portal_;
};

TEST_F(PowerOverDbus, HeldOnlyWhileASourceRunsAndTheWindowIsActive) {
    ASSERT_NO_FATAL_FAILURE(startDesktop());
    auto power = connect();
    Timer Timer2{"Timer2", 59'400};
    bool GpsRunning = false;
    // The source flag is captured by reference, so changing GpsRunning below is what KeepAlive
    // sees at its next call.
    KeepAlive keepAlive{*power, Timer2, [&] { return GpsRunning; }};

    // The window comes to the front with no source: the desktop keeps its own idle rules.
    keepAlive.KeepAwake();
    EXPECT_FALSE(Timer2.enabled());
    EXPECT_TRUE(logindInhibitors().empty());
    EXPECT_TRUE(screenSaverInhibitions().empty());
    EXPECT_EQ(screenSaverCalls("SimulateUserActivity"), 0);

    // START.
    GpsRunning = true;
    keepAlive.KeepAwake();
    EXPECT_TRUE(keepAlive.backlightHeld());
    EXPECT_TRUE(Timer2.enabled());
    expectHeldOnce();
    EXPECT_EQ(screenSaverCalls("SimulateUserActivity"), 1);

    // A tick on external power keeps the hold without asking for it twice.
    keepAlive.Timer2Timer();
    expectHeldOnce();
    // Still one: the KeepAwake inside the tick finds the hold in place and does not send a second
    // Inhibit, which would have left two cookies to give back.
    EXPECT_EQ(screenSaverCalls("Inhibit"), 1);
    EXPECT_EQ(screenSaverCalls("SimulateUserActivity"), 3);  // KeepAwake within the tick, then the tick's own

    // Another window comes to the front: both halves are given back, the cookie to the screen saver.
    const std::uint32_t cookie = screenSaverInhibitions().at(0).cookie;
    keepAlive.ReleaseKeepAwake();
    EXPECT_FALSE(Timer2.enabled());
    expectNothingHeld();
    EXPECT_EQ(session_->uint32Arguments(kScreenSaver, kScreenSaverPath, "UnInhibit"),
              std::vector<std::uint32_t>{cookie});

    // Back to the main window while the source runs: held again.
    keepAlive.KeepAwake();
    expectHeldOnce();

    // STOP, then the window comes back: nothing is held.
    GpsRunning = false;
    keepAlive.ReleaseKeepAwake();
    keepAlive.KeepAwake();
    expectNothingHeld();
    EXPECT_FALSE(Timer2.enabled());
    // Two pairs: the hold from START and the one after coming back to the window. The last
    // KeepAwake, with the source stopped, adds none.
    EXPECT_EQ(screenSaverCalls("Inhibit"), 2);
    EXPECT_EQ(screenSaverCalls("UnInhibit"), 2);
}

struct BatteryCase {
    std::string name;
    double percentage;
    std::uint32_t state;  // UPower: 1 charging, 2 discharging, 4 fully charged, 6 pending discharge
    bool present;
    bool onBattery;
    // Battery percent, then whether external power is on. Without a battery the percent is
    // expected to be 255.
    PowerStatus expected;
    bool staysAwake;
};

TEST_F(PowerOverDbus, TickLetsGoBelow25PercentOnBatteryOnly) {
    ASSERT_NO_FATAL_FAILURE(startDesktop());
    // The percentage is cut, not rounded, and the limit is strict: 24.9 becomes 24 and lets go,
    // 25.0 stays. 255 for a missing battery is not below 25, so that hold stays even on battery.
    // External power counts only if the battery is not discharging: at 20 % with OnBattery false
    // but state 2, the hold is let go.
    const std::vector<BatteryCase> cases = {
        {"20 %, discharging on battery", 20.0, 2, true, true, {20, false}, false},
        {"24.9 % counts as below 25", 24.9, 2, true, true, {24, false}, false},
        {"exactly 25 % on battery", 25.0, 2, true, true, {25, false}, true},
        {"20 %, charging on external power", 20.0, 1, true, false, {20, true}, true},
        {"20 %, on external power yet discharging", 20.0, 2, true, false, {20, false}, false},
        {"20 %, pending discharge on battery", 20.0, 6, true, true, {20, false}, false},
        {"full, on external power", 100.0, 4, true, false, {100, true}, true},
        {"no battery, on external power", 0.0, 0, false, false, {255, true}, true},
        {"no battery known, yet on battery", 0.0, 0, false, true, {255, false}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto power = connect();
        Timer Timer2{"Timer2", 59'400};
        KeepAlive keepAlive{*power, Timer2, [] { return true; }};
        // The mock still carries the battery of the previous case here, for example 24.9 % and
        // discharging. The hold is expected all the same: the charge is judged by the tick, not by
        // KeepAwake.
        keepAlive.KeepAwake();
        expectHeldOnce();

        setBattery(c.percentage, c.state, c.present, c.onBattery);
        const auto status = power->ReadPowerStatus();
        ASSERT_TRUE(status.has_value());
        EXPECT_EQ(status->batteryPercent, c.expected.batteryPercent);
        EXPECT_EQ(status->acOnline, c.expected.acOnline);

        // The cases share one screen saver mock, so the total already includes the resets of
        // earlier cases and of KeepAwake above; only the growth during the tick counts.
        const int activityBefore = screenSaverCalls("SimulateUserActivity");
        keepAlive.Timer2Timer();
        EXPECT_EQ(keepAlive.backlightHeld(), c.staysAwake);
        EXPECT_EQ(Timer2.enabled(), c.staysAwake);
        if (c.staysAwake) {
            expectHeldOnce();
        } else {
            expectNothingHeld();
        }
        // The idle timer is reset on every tick, also after letting go.
        EXPECT_GT(screenSaverCalls("SimulateUserActivity"), activityBefore);

        // Also called where the tick has already let go, which must do no harm. It leaves both
        // services empty for the next case's expectHeldOnce.
        keepAlive.ReleaseKeepAwake();
        expectNothingHeld();
    }
}

TEST_F(PowerOverDbus, WithoutUPowerTheTickKeepsTheHold) {
    ASSERT_NO_FATAL_FAILURE(startLogind());
    ASSERT_NO_FATAL_FAILURE(startScreenSaver());
    auto power = connect();
    // No value means the status is unknown, and the tick must not take that for a low battery.
    EXPECT_FALSE(power->ReadPowerStatus().has_value());

    Timer Timer2{"Timer2", 59'400};
    KeepAlive keepAlive{*power, Timer2, [] { return true; }};
    keepAlive.KeepAwake();
    keepAlive.Timer2Timer();
    EXPECT_TRUE(keepAlive.backlightHeld());
    EXPECT_TRUE(Timer2.enabled());
    expectHeldOnce();
    // With no status the tick adds a single reset, not the two it adds on external power, where it
    // also goes through KeepAwake.
    EXPECT_EQ(screenSaverCalls("SimulateUserActivity"), 2);  // KeepAwake, then the tick
}

struct IdleActionCase {
    std::string name;
    const char* action;
    std::uint64_t usec;
    std::uint32_t seconds;  // as the platform reports it
    // The interval is 99 % of the shortest delay that is not zero, with the delay capped at 1000
    // s: 60 s gives 59'400 ms, while 5000 s or no delay at all gives 990'000 ms.
    std::uint32_t intervalMs;
};

TEST_F(PowerOverDbus, IntervalFromLogindIdleActionDelay) {
    ASSERT_NO_FATAL_FAILURE(startLogind());
    // Zero means "no delay", so half a second is raised to 1 instead of being rounded down to it.
    // An ignored action and the infinite value, all bits set, do report 0. 2^40 seconds does not
    // fit the 32-bit result and stops at its maximum; the product in microseconds still fits 64
    // bits.
    const std::vector<IdleActionCase> cases = {
        {"suspend after a minute", "suspend", 60 * kSecondUsec, 60, 59'400},
        {"lock after 30.5 s, rounded down", "lock", 30 * kSecondUsec + kSecondUsec / 2, 30, 29'700},
        {"half a second counts as one", "poweroff", kSecondUsec / 2, 1, 990},
        {"no idle action", "ignore", 60 * kSecondUsec, 0, 990'000},
        {"idle action without a delay", "suspend", 0, 0, 990'000},
        {"infinite delay", "suspend", ~std::uint64_t{0}, 0, 990'000},
        {"beyond the ceiling", "hibernate", 5000 * kSecondUsec, 5000, 990'000},
        {"beyond 32 bits of seconds", "suspend", (std::uint64_t{1} << 40) * kSecondUsec, 0xFFFF'FFFFu,
         990'000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setIdleAction(c.action, c.usec);
        auto power = connect();
        const auto timeouts = power->ReadPowerTimeouts();
        ASSERT_EQ(timeouts.size(), std::size_t{DbusPowerServices::TimeoutCount});
        EXPECT_EQ(timeouts[DbusPowerServices::IdleActionTimeout], c.seconds);
        // The free function, not the member of the same name: it turns the list of delays into the
        // timer interval.
        EXPECT_EQ(ReadPowerTimeouts(*power), c.intervalMs);
    }
}

struct DesktopDelayCase {
    std::string name;
    std::string portal;  // parameters of the portal mock
    // In seconds and in this order: logind's idle action, the session's idle delay, suspend on
    // external power, suspend on battery.
    std::vector<std::uint32_t> timeouts;
    std::uint32_t intervalMs;
};

TEST_F(PowerOverDbus, IntervalFromTheDesktopDelaysWhereThePortalHasThem) {
    // 1800 s, beyond the 1000 s cap, so logind alone gives 990'000 ms and a shorter interval can
    // only come from the portal.
    ASSERT_NO_FATAL_FAILURE(startLogind(R"({"IdleAction": "suspend", "IdleActionUSec": 1800000000})"));
    const std::string session = R"("org.gnome.desktop.session": {"idle-delay": 300})";
    // In the suspend case the zero idle delay is skipped and the shortest of 1800, 3600 and 900
    // gives 891'000 ms. A suspend type of "nothing" turns its 120 s into 0, while a delay with no
    // type given, 1200 s, still counts.
    const std::vector<DesktopDelayCase> cases = {
        {"screen blanks after 5 min", "{\"settings\": {" + session + "}}", {1800, 300, 0, 0}, 297'000},
        {"first version of the portal",
         "{\"version\": 1, \"settings\": {" + session + "}}",
         {1800, 300, 0, 0},
         297'000},
        {"suspend delays by line",
         R"({"settings": {"org.gnome.desktop.session": {"idle-delay": 0},
             "org.gnome.settings-daemon.plugins.power": {
               "sleep-inactive-ac-type": "suspend", "sleep-inactive-ac-timeout": 3600,
               "sleep-inactive-battery-type": "suspend", "sleep-inactive-battery-timeout": 900}}})",
         {1800, 0, 3600, 900},
         891'000},
        {"a suspend that does nothing is skipped",
         R"({"settings": {"org.gnome.settings-daemon.plugins.power": {
               "sleep-inactive-battery-type": "nothing", "sleep-inactive-battery-timeout": 120,
               "sleep-inactive-ac-timeout": 1200}}})",
         {1800, 0, 1200, 0},
         990'000},
        {"the portal knows none of them", R"({"settings": {}})", {1800, 0, 0, 0}, 990'000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Ends the previous mock before the next one starts; otherwise both would be running for
        // the same bus name during the assignment in startMock.
        portal_.reset();
        ASSERT_NO_FATAL_FAILURE(startPortal(c.portal));
        auto power = connect();
        EXPECT_EQ(power->ReadPowerTimeouts(), c.timeouts);
        EXPECT_EQ(ReadPowerTimeouts(*power), c.intervalMs);
    }
}

TEST_F(PowerOverDbus, AHalfRefusedIsAskedForAgainWhileTheOtherIsHeld) {
    ASSERT_NO_FATAL_FAILURE(startLogind());
    ASSERT_NO_FATAL_FAILURE(startUPower());
    auto power = connect();

    // No screen saver yet: the sleep lock alone is a hold.
    EXPECT_TRUE(power->RequestBacklight());
    EXPECT_TRUE(power->sleepLockHeld());
    EXPECT_FALSE(power->screenSaverInhibited());
    // expectHeldOnce cannot be used yet: it also asks the screen saver, and with no service there
    // the failed call would count as a test failure.
    EXPECT_EQ(logindInhibitors().size(), 1u);

    // The screen saver comes up later; the next idle-timer reset inhibits it.
    ASSERT_NO_FATAL_FAILURE(startScreenSaver());
    // The reset asks again for the missing half only. The sleep lock must not be taken a second
    // time, which the single lock in expectHeldOnce confirms.
    power->ResetIdleTimer();
    EXPECT_TRUE(power->screenSaverInhibited());
    expectHeldOnce();
    EXPECT_EQ(screenSaverCalls("SimulateUserActivity"), 1);

    power->ReleaseBacklight();
    expectNothingHeld();
    power->ReleaseBacklight();  // twice gives back once
    EXPECT_EQ(screenSaverCalls("UnInhibit"), 1);

    // After a release, an idle-timer reset holds nothing.
    power->ResetIdleTimer();
    EXPECT_TRUE(screenSaverInhibitions().empty());
    EXPECT_TRUE(logindInhibitors().empty());
}

TEST_F(PowerOverDbus, ClosingGivesBackWhatIsHeld) {
    ASSERT_NO_FATAL_FAILURE(startDesktop());
    auto power = connect();
    ASSERT_TRUE(power->RequestBacklight());
    expectHeldOnce();
    // The destructor has to give back both halves. The UnInhibit counted below shows that the
    // screen saver is told explicitly, not left to notice a closed connection.
    power.reset();
    expectNothingHeld();
    EXPECT_EQ(screenSaverCalls("UnInhibit"), 1);
}

// Restores an environment variable at the end of a test.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const std::string& value) : name_(name) {
        // The old value is copied before setenv, which may invalidate the pointer from getenv. If
        // the variable was not set, old_ stays empty and the destructor removes it again instead
        // of leaving an empty one.
        if (const char* old = std::getenv(name)) old_ = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvironment() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
    // A copy would restore the variable a second time, possibly while the original is still in
    // use.
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    // The pointer is kept, not the text, so the name has to outlive the object, as a string
    // literal does.
    const char* name_;
    std::optional<std::string> old_;
};

TEST_F(PowerOverDbus, TheBusesAreTheOnesTheEnvironmentNames) {
    ASSERT_NO_FATAL_FAILURE(startDesktop());
    // Both variables have to be set before the default constructor of DbusPowerServices below
    // picks its buses, and they are restored only after that object is gone.
    ScopedEnvironment system("DBUS_SYSTEM_BUS_ADDRESS", systemBus_->address());
    ScopedEnvironment session("DBUS_SESSION_BUS_ADDRESS", sessionBus_->address());
    DbusPowerServices power;
    ASSERT_TRUE(power.RequestBacklight());
    expectHeldOnce();
    power.ReleaseBacklight();
    expectNothingHeld();
}

TEST_F(PowerOverDbus, BusesWithoutTheServicesRefuseQuietly) {
    // Here both buses answer, but no service owns the names asked for, so each request comes back
    // as an error and not as a failed connection.
    auto power = connect();
    Timer Timer2{"Timer2", 59'400};
    KeepAlive keepAlive{*power, Timer2, [] { return true; }};
    keepAlive.KeepAwake();
    EXPECT_FALSE(keepAlive.backlightHeld());
    EXPECT_TRUE(Timer2.enabled());  // awake with the requirement refused: each tick asks again
    keepAlive.Timer2Timer();
    EXPECT_FALSE(keepAlive.backlightHeld());
    EXPECT_FALSE(power->ReadPowerStatus().has_value());
    // The list keeps its full length with zeros, so indexing it with the timeout constants stays
    // valid even when nothing could be read.
    EXPECT_EQ(power->ReadPowerTimeouts(), std::vector<std::uint32_t>(DbusPowerServices::TimeoutCount, 0));
    EXPECT_EQ(ReadPowerTimeouts(*power), 990'000u);
    keepAlive.ReleaseKeepAwake();
    EXPECT_FALSE(Timer2.enabled());
}

// No bus daemon at all: nothing to skip for, nothing may fail loudly.
TEST(PowerWithoutDbus, EveryCallFailsQuietly) {
    const std::vector<std::pair<std::string, std::string>> addresses = {
        {"unix:path=/nonexistent/sectavel/system_bus_socket", "unix:path=/nonexistent/sectavel/session_bus"},
        {"", ""},
        {"not a bus address", "tcp:host=127.0.0.1,port=1"},
    };
    for (const auto& [system, session] : addresses) {
        SCOPED_TRACE(system + " / " + session);
        DbusPowerServices power{system, session};
        EXPECT_FALSE(power.RequestBacklight());
        EXPECT_FALSE(power.sleepLockHeld());
        EXPECT_FALSE(power.screenSaverInhibited());
        // Resetting and releasing after a refused request must be harmless, with neither a
        // connection nor a hold to work on.
        power.ResetIdleTimer();
        power.ReleaseBacklight();
        EXPECT_FALSE(power.ReadPowerStatus().has_value());
        EXPECT_EQ(power.ReadPowerTimeouts(), std::vector<std::uint32_t>(DbusPowerServices::TimeoutCount, 0));
        EXPECT_EQ(ReadPowerTimeouts(power), 990'000u);
    }
}

}  // namespace
}  // namespace sectavel
