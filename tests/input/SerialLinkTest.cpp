// Open, setup and close of the serial link, and the COM port names it accepts.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "input/SerialLink.h"
#include "tests/input/ScriptedPort.h"
#include "support/CaseName.h"

namespace sectavel {
namespace {

using testing::ScriptedPort;
using testing::SimClock;
using Calls = std::vector<std::string>;

// A port name paired with the number it must give; nullopt marks a name that must be refused.
struct NameCase {
    const char* name;
    std::optional<unsigned> number;
};

class PortNames : public ::testing::TestWithParam<NameCase> {};

// The whole optional is compared, so "com0:" giving 0 stays distinct from a refused name.
TEST_P(PortNames, OnlyComAndANumberFromZeroTo255) {
    EXPECT_EQ(comPortNumber(GetParam().name), GetParam().number) << "name: " << GetParam().name;
}

// The rows probe both ends of the range (0 and 255 pass, 256 fails) and overflow: 4294967297 is
// 2^32 + 1, which would wrap to 1 in 32 bits, and the twenty nines do not fit in 64 bits. Exactly
// one closing colon is required, and a plus sign is accepted while a minus is refused even before
// 0. The names go through nameFromText because gtest takes only letters, digits and underscores in
// a test name.
INSTANTIATE_TEST_SUITE_P(
    Table, PortNames,
    ::testing::Values(NameCase{"com1:", 1u}, NameCase{"com6:", 6u}, NameCase{"com255:", 255u},
                      NameCase{"com07:", 7u},  // the port box accepts leading zeros
                      NameCase{"com+7:", 7u}, NameCase{"COM3:", 3u}, NameCase{"com0:", 0u},
                      NameCase{"com-0:", std::nullopt}, NameCase{"com256:", std::nullopt},
                      NameCase{"com-1:", std::nullopt}, NameCase{"com4294967297:", std::nullopt},
                      NameCase{"com99999999999999999999:", std::nullopt}, NameCase{"com:", std::nullopt},
                      NameCase{"com 7:", std::nullopt}, NameCase{"com7 :", std::nullopt},
                      NameCase{"com7", std::nullopt}, NameCase{"com7::", std::nullopt},
                      NameCase{"com7:x", std::nullopt}, NameCase{"com1e1:", std::nullopt},
                      NameCase{"com0x10:", std::nullopt}, NameCase{"com7.0:", std::nullopt},
                      NameCase{"com/dev/ttyUSB0:", std::nullopt}, NameCase{"com../../etc/passwd:", std::nullopt},
                      NameCase{"com1;reboot:", std::nullopt}, NameCase{"co7:", std::nullopt},
                      NameCase{"", std::nullopt}, NameCase{"com", std::nullopt}, NameCase{"lpt1:", std::nullopt}),
                         [](const ::testing::TestParamInfo<NameCase>& p) { return testing::nameFromText(p.param.name); });

class LinkOnScriptedPort : public ::testing::Test {
protected:
    // A ScriptedPort starts out open, so without this close the first OpenCOMPort would find a
    // port to close. The close itself is logged, hence the clear after it.
    void SetUp() override {
        port.close();  // not open at program start
        port.calls.clear();
    }
    // Declaration order matters: the port reads the clock in its constructor, and the link is
    // built on both.
    SimClock clock;
    ScriptedPort port{clock, {}};
    SerialLink link{port, clock};
};

TEST_F(LinkOnScriptedPort, ABadNameNeverReachesThePort) {
    // "com300:" is well formed but out of range; the others fail on their form.
    for (const char* name : {"com/dev/sda:", "com1;x:", "com:", "com300:"}) EXPECT_FALSE(link.OpenCOMPort(name));
    EXPECT_TRUE(port.calls.empty());
}

TEST_F(LinkOnScriptedPort, OpensByNumberAndClosesAPortLeftOpenFirst) {
    EXPECT_TRUE(link.OpenCOMPort("com07:"));
    EXPECT_TRUE(link.OpenCOMPort("com3:"));
    // The purge and close belong to the second OpenCOMPort, which finds port 7 still open.
    EXPECT_EQ(port.calls, (Calls{"open 7", "purge", "close", "open 3"}));
}

TEST_F(LinkOnScriptedPort, AnOpenTheDeviceRefusesIsFalse) {
    // The fake stores this flag as its open state, so a refused open also leaves the port closed.
    port.openSucceeds = false;
    EXPECT_FALSE(link.OpenCOMPort("com4:"));
    EXPECT_FALSE(link.isOpen());
}

TEST_F(LinkOnScriptedPort, ClosingTwiceOrBeforeAnyOpenDoesNothing) {
    link.CloseCOMPort();
    EXPECT_TRUE(port.calls.empty());
    ASSERT_TRUE(link.OpenCOMPort("com1:"));
    link.CloseCOMPort();
    link.CloseCOMPort();
    // One purge and close pair for two CloseCOMPort calls: the second finds the port closed and
    // leaves it alone.
    EXPECT_EQ(port.calls, (Calls{"open 1", "purge", "close"}));
}

struct SetupCase {
    const char* name;
    bool queues, line, timeouts;
    bool result;
};

// WithParamInterface adds only the parameter, since the fixture already brings in ::testing::Test.
class Setup : public LinkOnScriptedPort, public ::testing::WithParamInterface<SetupCase> {};

// Whatever the port refuses, DTR, RTS and the purge still run.
TEST_P(Setup, IsTrueOnlyWhenQueuesLineAndTimeoutsAreTaken) {
    ASSERT_TRUE(link.OpenCOMPort("com2:"));
    // Drops "open 2", leaving only the calls of the setup to compare.
    port.calls.clear();
    port.queuesTaken = GetParam().queues;
    port.lineTaken = GetParam().line;
    port.timeoutsTaken = GetParam().timeouts;
    EXPECT_EQ(link.SetupCOMPort(), GetParam().result);
    // The list is the same for every row because the fake logs a call before it refuses it.
    EXPECT_EQ(port.calls, (Calls{"queues 2048 2048", "line", "timeouts", "dtr", "rts", "purge"}));
}

// Each step is refused alone once, so a result that ignored one of the three would fail in its own
// row.
INSTANTIATE_TEST_SUITE_P(Table, Setup,
                         ::testing::Values(SetupCase{"AllTaken", true, true, true, true},
                                           SetupCase{"QueuesRefused", false, true, true, false},
                                           SetupCase{"NineThousandSixHundredRefused", true, false, true, false},
                                           SetupCase{"TimeoutsRefused", true, true, false, false},
                                           SetupCase{"AllRefused", false, false, false, false}),
                         [](const auto& tested) { return std::string(tested.param.name); });

TEST_F(LinkOnScriptedPort, SetupWithNoPortOpenIsFalse) {
    EXPECT_FALSE(link.SetupCOMPort());
    // The empty list shows that the open check comes before the first setting.
    EXPECT_TRUE(port.calls.empty());
}

}  // namespace
}  // namespace sectavel
