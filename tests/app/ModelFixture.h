#pragma once

// A main window on a real settings.ini in a temporary folder, with simulated clock, sounds,
// dialogs and devices, and a straight road to drive it along: the tests press the buttons,
// choose menu items and let the monitor tick once a second with the receiver's newest block.

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/MainWindow.h"
#include "settings/SettingsFile.h"
#include "common/SplitString.h"
#include "journal/LocaleGuard.h"
#include "platform/testing/FakeDevices.h"
#include "platform/testing/FakePlatform.h"
#include "platform/testing/SimClock.h"
#include "support/NmeaBuilder.h"
#include "support/TempFolder.h"

namespace sectavel {

// Message boxes as FakeDialogs answers them; a message box or an error report may also run a hook
// (a test changes the settings file there while the box is open).
class HookedDialogs : public testing::FakeDialogs {
public:
    Answer message(const std::string& caption, const std::string& text, Buttons buttons) override {
        const Answer answer = FakeDialogs::message(caption, text, buttons);
        if (onMessage) onMessage(text);
        return answer;
    }
    void reportError(const std::string& text) override {
        FakeDialogs::reportError(text);
        if (onError) onError(text);
    }
    std::function<void(const std::string&)> onMessage, onError;
};

// A serial port that can be told to fail with an exception (a driver that breaks underneath).
class ThrowingSerialDevice : public testing::FakeSerialDevice {
public:
    bool OpenCOMPort(const std::string& portName) override {
        if (throwOnOpen) throw std::runtime_error("serial driver failure");
        return FakeSerialDevice::OpenCOMPort(portName);
    }
    void CloseCOMPort() override {
        if (throwOnClose) throw std::runtime_error("serial driver failure");
        FakeSerialDevice::CloseCOMPort();
    }
    bool throwOnOpen = false, throwOnClose = false;
};

// A straight road due east along a parallel, driven at a steady speed. The car's position
// follows the simulated clock, so it moves on while a banner pauses or a sound plays.
struct Road {
    double latitude = 48.0;  // far from every built-in gantry
    double startLongitude = 2.0;
    double speedKmh = 120.0;
    double course = 90.0;

    // Kilometres per degree of longitude on this parallel (WGS84).
    double kmPerDegree() const {
        constexpr double a = 6378.137, e2 = 0.00669437999014;
        constexpr double degree = std::numbers::pi / 180.0;
        const double phi = latitude * degree;
        return a * std::cos(phi) / std::sqrt(1.0 - e2 * std::sin(phi) * std::sin(phi)) * degree;
    }
    double longitudeAt(double km) const { return startLongitude + km / kmPerDegree(); }
    double kmAt(double longitude) const { return (longitude - startLongitude) * kmPerDegree(); }
};

// A gantry row as the list holds it: "longitude;latitude;heading;kind".
inline std::string gantryRow(double longitude, double latitude, int heading, int kind) {
    char row[80];
    std::snprintf(row, sizeof row, "%.6f;%.6f;%d;%d", longitude, latitude, heading, kind);
    return row;
}

class ModelTest : public ::testing::Test {
protected:
    testing::TempFolder folder;
    testing::SimClock clock;
    testing::CountingEventPump pump;
    testing::RecordingSoundPlayer sound;
    HookedDialogs dialogs;
    Platform platform{clock, pump, sound, dialogs, folder.path()};
    testing::FakeDeviceSet devices;
    std::unique_ptr<TForm1> form;

    struct BannerRequest {
        std::string text;
        bool dropped;
    };
    std::vector<BannerRequest> banners;                           // every banner asked for
    std::vector<std::pair<std::string, std::string>> records;     // every journey record written

    Road road;
    std::uint64_t roadStartMs = 0;  // clock tick when the car was at km 0

    // --- settings.ini ---
    std::filesystem::path settingsFile() const { return folder.path() / "settings.ini"; }
    void writeSettings(const std::string& text) { std::ofstream(settingsFile(), std::ios::binary) << text; }
    std::string settingsText() const {
        std::ifstream in(settingsFile(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::vector<std::pair<std::string, std::string>> entries(const std::string& section) const {
        return SettingsFile::open(settingsFile()).entries(section);
    }
    std::string stored(const std::string& key, const std::string& section = "settaggi") const {
        return SettingsFile::open(settingsFile()).readString(section, key, "<absent>");
    }
    // Replaces settings.ini by a folder of the same name: it can be neither read nor written.
    void makeSettingsUnwritable() {
        std::filesystem::remove(settingsFile());
        std::filesystem::create_directory(settingsFile());
    }

    // --- the window ---
    TForm1& create() { return create(devices.devices); }
    TForm1& create(Devices& deviceSet) {
        form = std::make_unique<TForm1>(platform, deviceSet);
        form->banner().onBanner = [this](const std::string& text, bool dropped) {
            banners.push_back({text, dropped});
        };
        form->onRecord = [this](const std::string& key, const std::string& value) { records.emplace_back(key, value); };
        form->FormCreate();
        return *form;
    }
    // Ends the program as the event loop does after "Esci", and starts it again on the same files.
    TForm1& restart() {
        form->FormDestroy();
        form.reset();
        return create();
    }

    // Texts that slid in (not dropped), in order.
    std::vector<std::string> shownBanners() const {
        std::vector<std::string> shown;
        for (const BannerRequest& b : banners)
            if (!b.dropped) shown.push_back(b.text);
        return shown;
    }
    std::string lastBanner() const {
        const auto shown = shownBanners();
        return shown.empty() ? std::string() : shown.back();
    }
    // File names of the sounds played, in order.
    std::vector<std::string> soundsPlayed() const {
        std::vector<std::string> names;
        for (const auto& p : sound.played) names.push_back(p.filename().string());
        return names;
    }
    int timesPlayed(const std::string& name) const {
        int n = 0;
        for (const auto& s : soundsPlayed()) n += s == name ? 1 : 0;
        return n;
    }

    // --- driving ---
    // Puts the car at km 0 of the road now.
    void startRoad() { roadStartMs = clock.tickMs(); }
    double carKm() const { return road.speedKmh * static_cast<double>(clock.tickMs() - roadStartMs) / 3.6e6; }
    double carLongitude() const { return road.longitudeAt(carKm()); }
    // The clock tick (ms) at a given date-time.
    double tickOf(double days) const {
        return static_cast<double>(clock.tickMs()) - (clock.now() - days) * 86'400'000.0;
    }
    // Where the car was at a given date-time.
    double longitudeAtTime(double days) const {
        return road.longitudeAt(road.speedKmh * (tickOf(days) - static_cast<double>(roadStartMs)) / 3.6e6);
    }

    // One second of road: the receiver delivers the car's fix and the monitor tick runs.
    void pass(const std::string& hdop = "1.0") {
        clock.advanceMs(1000);
        form->receiver.offer(receiverBlock(hdop));
        form->Timer1Timer();
    }
    // The car's fix as the receiver sends it (NMEA numbers always have a point, whatever the
    // locale the program runs in).
    std::string receiverBlock(const std::string& hdop = "1.0") const {
        testing::LocaleGuard numbers(LC_NUMERIC);
        numbers.use("C");
        return testing::fixBlock(road.latitude, carLongitude(), road.speedKmh, road.course, hdop);
    }
    // Drives until the car has covered km, one pass a second (a guard ends a runaway drive).
    void driveTo(double km) {
        for (int guard = 0; carKm() < km && guard < 100000; ++guard) pass();
    }
    // Drives until done() holds after a pass; false when it did not within maxSeconds.
    bool driveUntil(const std::function<bool()>& done, int maxSeconds = 3600) {
        for (int i = 0; i < maxSeconds; ++i) {
            pass();
            if (done()) return true;
        }
        return false;
    }
    void driveSeconds(int seconds) {
        for (int i = 0; i < seconds; ++i) pass();
    }
    // Drives until the monitor has anchored and shows an average.
    void driveUntilAverage() {
        for (int guard = 0; guard < 60 && !(form->state.TotalDistance > 0.0); ++guard) pass();
        ASSERT_GT(form->state.TotalDistance, 0.0);
    }
};

// The eight fields of a journey record value.
inline StringArray recordFields(const std::string& value) { return SplitString(value, ';'); }

}  // namespace sectavel
