// A drive's NMEA recording on real files: names, the size bound, the free-space floor, a folder
// that cannot be written, and the settings key that turns it on.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "program/NmeaRecorder.h"
#include "program/ProgramSettings.h"
#include "support/TempFolder.h"

namespace sectavel {
namespace {

using Trouble = DriveRecorder::Trouble;

std::tm at(int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = 2026 - 1900;
    t.tm_mon = 2;  // March
    t.tm_mday = 7;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return t;
}

std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The files in logs/, by name, with their contents.
std::vector<std::pair<std::string, std::string>> logs(const testing::TempFolder& dir) {
    std::vector<std::pair<std::string, std::string>> files;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path() / "logs", ec))
        files.emplace_back(entry.path().filename().string(), readFile(entry.path()));
    std::sort(files.begin(), files.end());
    return files;
}

struct Fixture {
    testing::TempFolder dir;
    std::tm now = at(8, 5, 9);
    std::optional<std::uint64_t> free = std::uint64_t{1} << 40;
    bool enabled = true;

    NmeaRecorder make(std::uint64_t maxBytes = NmeaRecorder::kMaxFileBytes) {
        NmeaRecorder::Options options;
        options.maxFileBytes = maxBytes;
        options.minFreeBytes = 1000;
        options.freeSpace = [this](const std::filesystem::path&) { return free; };
        options.localTime = [this] { return now; };
        return NmeaRecorder(dir.path(), [this] { return enabled; }, options);
    }
};

TEST(NmeaRecorderTest, OneFilePerDriveWithEveryBlockAsHandedOver) {
    Fixture f;
    NmeaRecorder recorder = f.make();
    recorder.StartRecording();
    recorder.blockRead("$GPGGA,1*00\r\n$GPRMC,a*00\r\n");
    recorder.blockRead("junk without a tag\r\n");
    recorder.StopRecording();
    // A second drive in the same second gets a suffix; a drive that brought nothing leaves no file.
    recorder.StartRecording();
    recorder.blockRead("$GPRMC,b*00\r\n");
    recorder.StopRecording();
    recorder.StartRecording();
    recorder.StopRecording();
    f.enabled = false;
    recorder.StartRecording();
    recorder.blockRead("$GPRMC,not recorded*00\r\n");
    recorder.StopRecording();

    EXPECT_EQ(logs(f.dir), (std::vector<std::pair<std::string, std::string>>{
                               {"drive-20260307-080509-2.nmea", "$GPRMC,b*00\r\n"},
                               {"drive-20260307-080509.nmea", "$GPGGA,1*00\r\n$GPRMC,a*00\r\n" "junk without a tag\r\n"},
                           }));
    EXPECT_EQ(recorder.TakeTrouble(), Trouble::None);
}

TEST(NmeaRecorderTest, ADriveGoesOnInANewFilePastTheSizeBound) {
    Fixture f;
    NmeaRecorder recorder = f.make(30);
    recorder.StartRecording();
    recorder.blockRead("0123456789\r\n");            // 12
    recorder.blockRead("abcdefghij\r\n");            // 24
    f.now = at(8, 6, 0);
    recorder.blockRead("ABCDEFGHIJ\r\n");            // 36 > 30: a new file, named from now
    recorder.blockRead(std::string(40, 'x'));        // larger than the bound alone: its own file
    recorder.blockRead("end\r\n");
    recorder.StopRecording();

    EXPECT_EQ(logs(f.dir), (std::vector<std::pair<std::string, std::string>>{
                               {"drive-20260307-080509.nmea", "0123456789\r\nabcdefghij\r\n"},
                               {"drive-20260307-080600-2.nmea", std::string(40, 'x')},
                               {"drive-20260307-080600-3.nmea", "end\r\n"},
                               {"drive-20260307-080600.nmea", "ABCDEFGHIJ\r\n"},
                           }));
    EXPECT_EQ(recorder.TakeTrouble(), Trouble::None);
}

// A file may grow to the bound exactly; only a block that would take it past the bound begins a
// new file.
TEST(NmeaRecorderTest, AFileExactlyAtTheBoundStaysOneFile) {
    Fixture f;
    NmeaRecorder recorder = f.make(30);
    recorder.StartRecording();
    recorder.blockRead("0123456789\r\n");          // 12
    recorder.blockRead("abcdefghijklmnop\r\n");    // 30: at the bound, not past it
    f.now = at(8, 6, 0);
    recorder.blockRead("x");                       // 31: past it
    recorder.StopRecording();
    recorder.StartRecording();
    recorder.blockRead(std::string(30, 'y'));      // a first block of the bound's size
    recorder.StopRecording();

    EXPECT_EQ(logs(f.dir), (std::vector<std::pair<std::string, std::string>>{
                               {"drive-20260307-080509.nmea", "0123456789\r\nabcdefghijklmnop\r\n"},
                               {"drive-20260307-080600-2.nmea", std::string(30, 'y')},
                               {"drive-20260307-080600.nmea", "x"},
                           }));
}

// A drive's file is bounded at 64 MiB unless told otherwise, the free-space floor too.
TEST(NmeaRecorderTest, TheDefaultBoundsAre64MiB) {
    testing::TempFolder dir;
    const NmeaRecorder recorder(dir.path(), [] { return true; });  // as the program builds it
    EXPECT_EQ(recorder.maxFileBytes(), 64ull * 1024 * 1024);
    EXPECT_EQ(NmeaRecorder::Options{}.maxFileBytes, 64ull * 1024 * 1024);
    EXPECT_EQ(NmeaRecorder::Options{}.minFreeBytes, 64ull * 1024 * 1024);
}

TEST(NmeaRecorderTest, StopsOnANearlyFullDiskAndTellsItOnce) {
    Fixture f;
    NmeaRecorder recorder = f.make();
    recorder.StartRecording();
    recorder.blockRead("$GPRMC,kept*00\r\n");
    f.free = 999;  // below the floor of 1000
    recorder.blockRead("$GPRMC,lost*00\r\n");
    EXPECT_FALSE(recorder.recording());
    f.free = 1 << 20;
    recorder.blockRead("$GPRMC,still stopped*00\r\n");
    recorder.StopRecording();
    EXPECT_EQ(recorder.TakeTrouble(), Trouble::DiskNearlyFull);
    EXPECT_EQ(recorder.TakeTrouble(), Trouble::None);
    EXPECT_EQ(logs(f.dir), (std::vector<std::pair<std::string, std::string>>{
                               {"drive-20260307-080509.nmea", "$GPRMC,kept*00\r\n"}}));

    // A disk already nearly full at START records nothing; the next drive tries again.
    f.free = 10;
    f.now = at(9, 0, 0);
    recorder.StartRecording();
    EXPECT_FALSE(recorder.recording());
    EXPECT_EQ(recorder.TakeTrouble(), Trouble::DiskNearlyFull);
    f.free = std::nullopt;  // unknown free space refuses nothing
    recorder.StartRecording();
    EXPECT_TRUE(recorder.recording());
    recorder.StopRecording();
    EXPECT_EQ(recorder.TakeTrouble(), Trouble::None);
}

TEST(NmeaRecorderTest, AFolderThatCannotBeWrittenIsAWriteFailure) {
    Fixture f;
    std::ofstream(f.dir.path() / "logs") << "a file where the folder should be";
    NmeaRecorder recorder = f.make();
    recorder.StartRecording();
    EXPECT_FALSE(recorder.recording());
    recorder.blockRead("$GPRMC,x*00\r\n");  // nothing to write to, nothing thrown
    EXPECT_EQ(recorder.TakeTrouble(), Trouble::WriteFailed);
}

TEST(NmeaRecorderTest, FreeSpaceOfARealFolder) {
    testing::TempFolder dir;
    const auto free = NmeaRecorder::freeSpaceOf(dir.path());
    ASSERT_TRUE(free.has_value());
    EXPECT_GT(*free, 0u);
    EXPECT_FALSE(NmeaRecorder::freeSpaceOf(dir.path() / "missing").has_value());
}

TEST(RecordNmeaSettingTest, OnOnlyForOne) {
    const struct {
        const char* content;
        bool on;
    } cases[] = {
        {"[record]\nnmea=1\n", true},
        {"[record]\nnmea = 1 \n", true},
        {"[record]\nnmea=0\n", false},
        {"[record]\n", false},
        {"", false},
        {"[record]\nnmea=yes\n", false},
        {"[record]\nnmea=10\n", false},
        {"[record]\nnmea=\n", false},
        {"[settaggi]\nnmea=1\n", false},
    };
    for (const auto& c : cases) {
        testing::TempFolder dir;
        if (*c.content) std::ofstream(dir.path() / "settings.ini") << c.content;
        EXPECT_EQ(readRecordNmea(dir.path() / "settings.ini"), c.on) << c.content;
        EXPECT_EQ(recordNmeaFrom(dir.path() / "settings.ini")(), c.on) << c.content;
    }
}

}  // namespace
}  // namespace sectavel
