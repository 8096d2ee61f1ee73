// The main window with gpsd as its GPS service: the source it chooses at start-up, START in
// driver mode against a real gpsd fed by gpsfake, a gpsd that goes away mid-run, and STOP.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/MainWindow.h"
#include "tests/platform/linux/CaptureFixes.h"
#include "tests/platform/linux/GpsFake.h"
#include "platform/linux/GpsdService.h"
#include "program/ProgramSettings.h"
#include "platform/testing/FakeDevices.h"
#include "support/PlatformInFolder.h"

namespace sectavel {
namespace {

using namespace std::chrono_literals;

const std::filesystem::path kDrive =
    std::filesystem::path(SECTAVEL_TEST_DATA) / "nmea/drives/excerpt_reno_022524-023924.nmea";

class DriverModeTest : public ::testing::Test, protected testing::PlatformInFolder {
protected:
    std::filesystem::path settings() const { return folder.path() / "settings.ini"; }
    void writeSettings(int gpsdPort) {
        std::ofstream(settings())
            << "[settaggi]\nvelmax=130\ncomport=7\ncomportopt=0\n[gpsd]\nhost=localhost\nport=" << gpsdPort
            << "\n";
    }
    TForm1& create(const std::string& library = GpsdService::defaultLibraryName()) {
        gps = std::make_unique<GpsdService>(gpsdAddressFrom(settings()), library, folder.path() / "root");
        devices = std::make_unique<Devices>(Devices{serial, receiver, *gps, power});
        form = std::make_unique<TForm1>(platform, *devices);
        form->banner().onBanner = [this](const std::string& text, bool dropped) {
            if (!dropped) banners.push_back(text);
        };
        form->FormCreate();
        return *form;
    }
    // One monitor tick a second of the simulated clock, after a pause in real time in which
    // gpsfake feeds gpsd some more of the drive.
    void tick() {
        std::this_thread::sleep_for(250ms);
        clock.advanceMs(1000);
        form->Timer1Timer();
    }
    bool bannerShown(const std::string& text) const {
        for (const auto& b : banners)
            if (b == text) return true;
        return false;
    }

    testing::FakeSerialDevice serial;
    testing::FakeReceiver receiver;
    testing::FakePowerServices power;
    std::unique_ptr<GpsdService> gps;
    std::unique_ptr<Devices> devices;
    std::unique_ptr<TForm1> form;
    std::vector<std::string> banners;
};

TEST_F(DriverModeTest, WithoutLibgpsTheSerialPortIsTheSourceAndSetComPortIsHidden) {
    writeSettings(testing::freeLoopbackPort());
    TForm1& f = create("libgps-not-installed.so.99");
    EXPECT_FALSE(f.GpsLibraryLoaded);
    EXPECT_FALSE(f.MenuItem15.visible());
    EXPECT_FALSE(f.state.UseGpsDriver);
    EXPECT_TRUE(f.comport.visible());
    EXPECT_TRUE(f.Label2.visible());

    f.start_btClick();
    EXPECT_TRUE(f.GpsRunning);
    ASSERT_FALSE(serial.calls.empty());
    EXPECT_NE(std::find(serial.calls.begin(), serial.calls.end(), "open com7:"), serial.calls.end());
    f.stop_btClick();
    EXPECT_FALSE(f.GpsRunning);
}

TEST_F(DriverModeTest, StartInDriverModeTakesFixesFromGpsdAndKeepsThemWhenGpsdStops) {
    const std::string missing = testing::gpsfakeMissing();
    if (!missing.empty()) GTEST_SKIP() << "gpsd tests need gpsfake and gpsd; not installed: " << missing;
    const auto fixes = testing::captureFixes(kDrive);
    testing::GpsFake fake(kDrive, folder.path() / "gpsfake.out");
    writeSettings(fake.port());
    TForm1& f = create();
    ASSERT_TRUE(f.GpsLibraryLoaded);
    EXPECT_TRUE(f.MenuItem15.visible());
    EXPECT_TRUE(f.state.UseGpsDriver);
    EXPECT_FALSE(f.comport.visible());

    f.start_btClick();
    ASSERT_TRUE(f.GpsRunning);
    EXPECT_TRUE(bannerShown("GPS opened...")) << (banners.empty() ? "" : banners.back());
    EXPECT_TRUE(serial.calls.empty()) << "the serial port stays closed in driver mode";

    // The fixes the monitor takes are the drive's, speed in km/h.
    std::vector<std::size_t> seen;
    for (int i = 0; i < 120 && seen.size() < 6; ++i) {
        tick();
        const GpsFix& fix = f.state.Fix;
        if (fix.latitude == 0.0 && fix.longitude == 0.0) continue;
        const auto at = testing::findFix(fixes, fix.latitude, fix.longitude);
        ASSERT_TRUE(at) << "position not in the drive: " << fix.latitude << " " << fix.longitude;
        EXPECT_NEAR(fix.speed, fixes[*at].knots * 1.852, 0.02);
        EXPECT_NEAR(fix.course, fixes[*at].track, 0.01);
        if (seen.empty() || *at != seen.back()) seen.push_back(*at);
    }
    ASSERT_GE(seen.size(), 6u) << fake.output();

    // gpsd goes away: the monitor keeps the fix it had.
    fake.stop();
    tick();  // a report that came just before the end may still be read here
    const GpsFix kept = f.state.Fix;
    for (int i = 0; i < 4; ++i) {
        tick();
        EXPECT_EQ(f.state.Fix.latitude, kept.latitude);
        EXPECT_EQ(f.state.Fix.longitude, kept.longitude);
        EXPECT_EQ(f.state.Fix.speed, kept.speed);
        EXPECT_EQ(f.state.Fix.course, kept.course);
    }

    f.stop_btClick();
    EXPECT_FALSE(f.GpsRunning) << "closing a connection gpsd dropped succeeds";
    EXPECT_FALSE(bannerShown("Failed closing GPS!"));
}

TEST_F(DriverModeTest, AFailedOpenShowsTheHintAndUndoesTheStart) {
    writeSettings(testing::freeLoopbackPort());  // nobody listens there
    std::filesystem::create_directories(folder.path() / "root/etc/default");
    std::ofstream(folder.path() / "root/etc/default/gpsd") << "START_DAEMON=\"false\"\n";
    TForm1& f = create();
    ASSERT_TRUE(f.state.UseGpsDriver);

    f.start_btClick();
    EXPECT_FALSE(f.GpsRunning);
    EXPECT_TRUE(
        bannerShown("Fallita apertura GPS. Controlla i settings del dispositivo maybe GPS not enabled"))
        << (banners.empty() ? "" : banners.back());

    std::filesystem::remove(folder.path() / "root/etc/default/gpsd");
    banners.clear();
    f.start_btClick();
    EXPECT_FALSE(f.GpsRunning);
    EXPECT_TRUE(bannerShown("Fallita apertura GPS. Controlla i settings del dispositivo"));
}

}  // namespace
}  // namespace sectavel
