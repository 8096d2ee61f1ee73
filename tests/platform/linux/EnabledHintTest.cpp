// The hint after a failed open: whether the local gpsd service is known to be switched off, read
// from the files the init system reads, under a fake root folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/linux/GpsdService.h"
#include "program/ProgramSettings.h"
#include "support/TempFolder.h"

namespace sectavel {
namespace {

namespace fs = std::filesystem;

class EnabledHintTest : public ::testing::Test {
protected:
    fs::path root() const { return folder.path() / "root"; }
    fs::path settings() const { return folder.path() / "settings.ini"; }

    void file(const std::string& path, const std::string& text) {
        fs::create_directories((root() / path).parent_path());
        std::ofstream(root() / path) << text;
    }
    void link(const std::string& path, const std::string& target) {
        fs::create_directories((root() / path).parent_path());
        fs::create_symlink(target, root() / path);
    }
    void systemdRunning() { fs::create_directories(root() / "run/systemd/system"); }
    void gpsdUnitsInstalled() {
        file("lib/systemd/system/gpsd.service", "[Service]\n");
        file("lib/systemd/system/gpsd.socket", "[Socket]\n");
    }
    std::string hint(const std::string& library = GpsdService::defaultLibraryName()) {
        GpsdService gps(gpsdAddressFrom(settings()), library, root());
        return gps.EnabledHint();
    }

    testing::TempFolder folder;
};

TEST_F(EnabledHintTest, NothingKnownGivesNoHint) {
    fs::create_directories(root());
    EXPECT_EQ(hint(), "");
}

TEST_F(EnabledHintTest, StartDaemonInTheDefaultsFile) {
    struct Case {
        const char* text;
        bool off;
    } cases[] = {
        {"START_DAEMON=\"false\"\n", true},
        {"START_DAEMON=false\n", true},
        {"  START_DAEMON='false'  # switched off by hand\n", true},
        {"export START_DAEMON=\"FALSE\"\n", true},
        {"START_DAEMON=\"true\"\n", false},
        {"#START_DAEMON=\"false\"\n", false},
        {"START_DAEMON=\"false\"\nSTART_DAEMON=\"true\"\n", false},
        {"START_DAEMON=\"true\"\nSTART_DAEMON=\"false\"\n", true},
        {"DEVICES=\"\"\nGPSD_OPTIONS=\"\"\nUSBAUTO=\"true\"\n", false},
        {"START_DAEMON=\"falsely\"\n", false},
    };
    for (const Case& c : cases) {
        file("etc/default/gpsd", c.text);
        EXPECT_EQ(hint(), c.off ? " maybe GPS not enabled" : "") << c.text;
    }
}

TEST_F(EnabledHintTest, SystemdUnitState) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> links;
        bool off;
    } cases[] = {
        {"neither unit enabled", {}, true},
        {"socket enabled",
         {{"etc/systemd/system/sockets.target.wants/gpsd.socket", "/lib/systemd/system/gpsd.socket"}},
         false},
        {"service enabled",
         {{"etc/systemd/system/multi-user.target.wants/gpsd.service", "/lib/systemd/system/gpsd.service"}},
         false},
        {"service required by a vendor target",
         {{"usr/lib/systemd/system/graphical.target.requires/gpsd.service", "../gpsd.service"}},
         false},
        {"service masked, socket enabled",
         {{"etc/systemd/system/gpsd.service", "/dev/null"},
          {"etc/systemd/system/sockets.target.wants/gpsd.socket", "/lib/systemd/system/gpsd.socket"}},
         true},
        {"socket masked, neither enabled otherwise",
         {{"etc/systemd/system/gpsd.socket", "/dev/null"},
          {"etc/systemd/system/sockets.target.wants/gpsd.socket", "/lib/systemd/system/gpsd.socket"}},
         true},
        {"service masked at run time",
         {{"run/systemd/system/gpsd.service", "/dev/null"},
          {"etc/systemd/system/multi-user.target.wants/gpsd.service", "/lib/systemd/system/gpsd.service"}},
         true},
    };
    for (const Case& c : cases) {
        fs::remove_all(root());
        systemdRunning();
        gpsdUnitsInstalled();
        for (const auto& [path, target] : c.links) link(path, target);
        EXPECT_EQ(hint(), c.off ? " maybe GPS not enabled" : "") << c.what;
    }
}

TEST_F(EnabledHintTest, UnitFilesSayNothingWithoutSystemdOrWithoutAGpsdUnit) {
    gpsdUnitsInstalled();  // installed, enabled nowhere, but systemd does not run here
    EXPECT_EQ(hint(), "");

    fs::remove_all(root());
    systemdRunning();  // systemd runs, but gpsd is not one of its services
    EXPECT_EQ(hint(), "");
}

TEST_F(EnabledHintTest, AGpsdOnAnotherHostGivesNoHint) {
    file("etc/default/gpsd", "START_DAEMON=\"false\"\n");
    struct Case {
        const char* host;
        bool local;
    } cases[] = {{"localhost", true}, {"127.0.0.1", true},        {"::1", true},
                 {"LOCALHOST", true}, {"gps.example.net", false}, {"192.168.1.20", false}};
    for (const Case& c : cases) {
        std::ofstream(settings()) << "[gpsd]\nhost=" << c.host << "\nport=2947\n";
        EXPECT_EQ(hint(), c.local ? " maybe GPS not enabled" : "") << c.host;
    }
    fs::remove(settings());  // no settings: the default host is this machine
    EXPECT_EQ(hint(), " maybe GPS not enabled");
}

TEST_F(EnabledHintTest, TheHintNeedsNoClientLibrary) {
    file("etc/default/gpsd", "START_DAEMON=\"false\"\n");
    EXPECT_EQ(hint("libgps-not-installed.so.99"), " maybe GPS not enabled");
}

}  // namespace
}  // namespace sectavel
