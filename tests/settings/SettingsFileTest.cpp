#include "settings/SettingsFile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <sstream>

#include "common/AtomicFile.h"
#include "support/FileSizeLimit.h"
#include "support/CaseName.h"

namespace sectavel {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pair;

// A fresh folder for each test, removed afterwards.
class SettingsFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "sectavel-settings-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        file_ = folder_ / kSettingsFileName;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }

    void put(const std::string& bytes) const { put(file_, bytes); }
    static void put(const fs::path& path, const std::string& bytes) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
        ASSERT_TRUE(out.good());
    }
    std::string contents() const {
        std::ifstream in(file_, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    std::vector<std::string> folderListing() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder_)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path folder_;
    fs::path file_;
};

TEST_F(SettingsFileTest, MissingFileGivesDefaultsAndIsNotCreatedByReading) {
    const SettingsFile file = SettingsFile::open(file_);
    EXPECT_EQ(file.readInteger("settaggi", "velmax", 130), 130);
    EXPECT_EQ(file.readInteger("settaggi", "comport", 7), 7);
    EXPECT_FALSE(file.readBool("settaggi", "english", false));
    EXPECT_TRUE(file.readBool("settaggi", "autos", true));
    EXPECT_EQ(file.readString("logs", "x", "none"), "none");
    EXPECT_FALSE(file.hasSection("settaggi"));
    EXPECT_THAT(file.entries("positions"), IsEmpty());
    EXPECT_FALSE(fs::exists(file_));
}

TEST_F(SettingsFileTest, FirstWriteCreatesTheFile) {
    SettingsFile file = SettingsFile::open(file_);
    file.writeInteger("settaggi", "velmax", -5);
    file.writeBool("settaggi", "Mph", true);
    EXPECT_EQ(contents(), "[settaggi]\nvelmax=-5\nMph=1\n");
    const SettingsFile again = SettingsFile::open(file_);
    EXPECT_EQ(again.readInteger("settaggi", "velmax", 130), -5);
    EXPECT_TRUE(again.readBool("settaggi", "Mph", false));
}

struct BoolCase {
    const char* stored;  // nullptr: no such key
    bool expectedWithDefaultOff;
    bool expectedWithDefaultOn;
};

void PrintTo(const BoolCase& c, std::ostream* os) { *os << (c.stored ? '"' + std::string(c.stored) + '"' : "missing"); }

class BooleanReadTest : public SettingsFileTest, public ::testing::WithParamInterface<BoolCase> {};

TEST_P(BooleanReadTest, OnExactlyWhenTheFirstCharacterIsOne) {
    const BoolCase& c = GetParam();
    put(c.stored ? std::string("[settaggi]\nenglish=") + c.stored + "\n" : "[settaggi]\nvelmax=81\n");
    const SettingsFile file = SettingsFile::open(file_);
    EXPECT_EQ(file.readBool("settaggi", "english", false), c.expectedWithDefaultOff);
    EXPECT_EQ(file.readBool("settaggi", "english", true), c.expectedWithDefaultOn);
}

INSTANTIATE_TEST_SUITE_P(Values, BooleanReadTest,
                         ::testing::Values(BoolCase{"1", true, true}, BoolCase{"10", true, true},
                                           BoolCase{"1abc", true, true}, BoolCase{"0", false, false},
                                           BoolCase{"yes", false, false}, BoolCase{"true", false, false},
                                           BoolCase{"01", false, false}, BoolCase{"", false, true},
                                           BoolCase{nullptr, false, true}),
                         testing::NameFromValue());

struct IntegerCase {
    const char* stored;  // nullptr: no such key
    std::int32_t expected;
};

void PrintTo(const IntegerCase& c, std::ostream* os) { *os << (c.stored ? '"' + std::string(c.stored) + '"' : "missing"); }

class IntegerReadTest : public SettingsFileTest, public ::testing::WithParamInterface<IntegerCase> {};

TEST_P(IntegerReadTest, WholeNumberOrTheDefault) {
    const IntegerCase& c = GetParam();
    put(c.stored ? std::string("[settaggi]\nvelmax=") + c.stored + "\n" : "[settaggi]\ncomport=3\n");
    EXPECT_EQ(SettingsFile::open(file_).readInteger("settaggi", "velmax", 130), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Values, IntegerReadTest,
                         ::testing::Values(IntegerCase{"81", 81}, IntegerCase{"-5", -5}, IntegerCase{"+7", 7},
                                           IntegerCase{"0", 0}, IntegerCase{"2147483647", 2147483647},
                                           IntegerCase{"2147483648", 130}, IntegerCase{"abc", 130},
                                           IntegerCase{"", 130}, IntegerCase{"12.5", 130},
                                           IntegerCase{"12abc", 130}, IntegerCase{nullptr, 130}),
                         testing::NameFromValue());

TEST_F(SettingsFileTest, SectionAndKeyNamesIgnoreLetterCase) {
    put("[Settaggi]\nMPH=1\n");
    SettingsFile file = SettingsFile::open(file_);
    EXPECT_TRUE(file.readBool("settaggi", "Mph", false));
    EXPECT_TRUE(file.hasKey("SETTAGGI", "mph"));
    file.writeBool("settaggi", "Mph", false);
    EXPECT_THAT(SettingsFile::open(file_).entries("settaggi"), ElementsAre(Pair("Mph", "0")));
}

// A file as a device leaves it: a comment, the log first (with a Windows-1252 "ì"), the user's
// settings, then gantry rows.
const std::string kDeviceFile =
    "; written on the handheld\n"
    "\n"
    "[logs]\n"
    "01/03/2024 10:00:00=01/03/2024 09:54:00;44.352975;11.818064;44.439812;8.735325;124;12;01/03/2024 10:00:00\n"
    "Forl\xEC=kept as bytes\n"
    "\n"
    "[settaggi]\n"
    "velmax=130\n"
    "Mph=0\n"
    "\n"
    "; 1 for English, 0 for Italian\n"
    "english=1\n"
    "\n"
    "; the user's own gantries\n"
    "[positions]\n"
    "b=11.1;44.1;90;1\n"
    "a=11.2;44.2;90;1\n";

TEST_F(SettingsFileTest, WriteKeepsOrderCommentsAndOtherSectionsAsTheyStand) {
    put(kDeviceFile);
    SettingsFile file = SettingsFile::open(file_);
    file.writeBool("settaggi", "Mph", true);           // existing key: stays in its place
    file.writeInteger("settaggi", "comport", 5);       // new key: end of its section
    file.writeString("ports", "7", "/dev/ttyUSB0");    // new section: end of the file

    std::string expected = kDeviceFile;
    expected.replace(expected.find("Mph=0"), 5, "Mph=1");
    expected.replace(expected.find("english=1\n"), 10, "english=1\ncomport=5\n");
    expected += "\n[ports]\n7=/dev/ttyUSB0\n";
    EXPECT_EQ(contents(), expected);

    const SettingsFile again = SettingsFile::open(file_);
    EXPECT_THAT(again.entries("positions"), ElementsAre(Pair("b", "11.1;44.1;90;1"), Pair("a", "11.2;44.2;90;1")));
    EXPECT_EQ(again.readString("logs", "Forl\xEC", ""), "kept as bytes");
}

TEST_F(SettingsFileTest, DuplicateKeysAreAllReadInFileOrderAndKeptByOtherWrites) {
    put("[logs]\nk=1\nother=2\nk=3\n[settaggi]\nvelmax=90\n");
    SettingsFile file = SettingsFile::open(file_);
    EXPECT_THAT(file.entries("logs"), ElementsAre(Pair("k", "1"), Pair("other", "2"), Pair("k", "3")));
    EXPECT_EQ(file.readString("logs", "k", ""), "1");

    file.writeInteger("settaggi", "velmax", 100);
    EXPECT_THAT(SettingsFile::open(file_).entries("logs"),
                ElementsAre(Pair("k", "1"), Pair("other", "2"), Pair("k", "3")));

    // Writing the key itself leaves one entry, in the place of the first.
    file.writeString("logs", "k", "new");
    EXPECT_THAT(SettingsFile::open(file_).entries("logs"), ElementsAre(Pair("k", "new"), Pair("other", "2")));
}

TEST_F(SettingsFileTest, EntryWithoutValueAndEntriesBeforeAnySection) {
    put("loose=1\n[positions]\nempty=\nnot an entry\nrow=1;2;3;1\n");
    const SettingsFile file = SettingsFile::open(file_);
    EXPECT_THAT(file.entries(""), ElementsAre(Pair("loose", "1")));
    EXPECT_THAT(file.entries("positions"), ElementsAre(Pair("empty", ""), Pair("row", "1;2;3;1")));
}

// A section line left open names no section: the entries after it stay in the section before
// it, and saving again and again gives the same file (it used to grow by a line per save).
TEST_F(SettingsFileTest, SectionLineWithoutItsBracketNamesNoSection) {
    put("[positions]\np1=11.8;44.3;113;1\n[settaggi\nvelmax=90\n[logs]\na=b\n");
    SettingsFile file = SettingsFile::open(file_);
    EXPECT_THAT(file.entries("positions"), ElementsAre(Pair("p1", "11.8;44.3;113;1"), Pair("velmax", "90")));
    file.writeString("logs", "a", "c");
    const std::string saved = contents();
    SettingsFile::open(file_).writeString("logs", "a", "c");
    EXPECT_EQ(contents(), saved);
    EXPECT_THAT(SettingsFile::open(file_).entries("positions"),
                ElementsAre(Pair("p1", "11.8;44.3;113;1"), Pair("velmax", "90")));
}

TEST_F(SettingsFileTest, EraseSectionLeavesTheOthers) {
    put(kDeviceFile);
    SettingsFile file = SettingsFile::open(file_);
    file.eraseSection("logs");
    EXPECT_FALSE(file.hasSection("logs"));

    const SettingsFile again = SettingsFile::open(file_);
    EXPECT_FALSE(again.hasSection("logs"));
    EXPECT_THAT(again.entries("logs"), IsEmpty());
    EXPECT_EQ(again.readInteger("settaggi", "velmax", 0), 130);
    EXPECT_EQ(again.entries("positions").size(), 2u);
}

// Entries a rule picks are replaced by new ones after the section's last; the lines around them
// stay in their order, a comment of an entry taken out before the next entry that stays (here the
// first new one), and a new entry that could not be read back changes nothing.
TEST_F(SettingsFileTest, ReplacedEntriesLeaveEveryOtherLineInItsPlace) {
    const std::string before = "[positions]\nmine=1\nx-1=old\n; about x-2\nx-2=old\n[logs]\nk=v\n";
    put(before);
    SettingsFile file = SettingsFile::open(file_);
    const auto picked = [](std::string_view key) { return key.starts_with("x-"); };
    EXPECT_THROW(file.replaceEntries("positions", picked, {{"x-3", "a\nb"}}), std::invalid_argument);
    EXPECT_EQ(contents(), before);
    EXPECT_EQ(file.replaceEntries("positions", picked, {{"x-3", "new"}, {"x-3", "again"}}), 2u);
    EXPECT_EQ(contents(), "[positions]\nmine=1\n\n; about x-2\nx-3=new\nx-3=again\n\n[logs]\nk=v\n");
}

TEST_F(SettingsFileTest, ErasingAMissingSectionWritesNothing) {
    SettingsFile file = SettingsFile::open(file_);
    file.eraseSection("logs");
    EXPECT_FALSE(fs::exists(file_));
}

TEST_F(SettingsFileTest, CrLfLineEndingsReadFine) {
    put("[settaggi]\r\nvelmax=81\r\nMph=1\r\nenglish=\r\n\r\n[positions]\r\np1=11.818064;44.352975;113;1\r\n");
    const SettingsFile file = SettingsFile::open(file_);
    EXPECT_EQ(file.readInteger("settaggi", "velmax", 130), 81);
    EXPECT_TRUE(file.readBool("settaggi", "Mph", false));
    EXPECT_TRUE(file.readBool("settaggi", "english", true));  // empty -> default
    EXPECT_THAT(file.entries("positions"), ElementsAre(Pair("p1", "11.818064;44.352975;113;1")));
}

TEST_F(SettingsFileTest, Utf8SignatureIsReadPastAndKept) {
    put("\xEF\xBB\xBF[settaggi]\nvelmax=81\n");
    SettingsFile file = SettingsFile::open(file_);
    EXPECT_EQ(file.readInteger("settaggi", "velmax", 130), 81);
    file.writeInteger("settaggi", "comport", 3);
    EXPECT_EQ(contents(), "\xEF\xBB\xBF[settaggi]\nvelmax=81\ncomport=3\n");
}

// A signature written twice: the second one is text, and stays in its key across saves.
TEST_F(SettingsFileTest, SecondSignatureStaysInTheKeyItBegins) {
    put("\xEF\xBB\xBF\xEF\xBB\xBFloose=1\n[logs]\na=b\n");
    SettingsFile file = SettingsFile::open(file_);
    EXPECT_THAT(file.entries(""), ElementsAre(Pair("\xEF\xBB\xBFloose", "1")));
    file.writeString("logs", "a", "c");
    EXPECT_THAT(SettingsFile::open(file_).entries(""), ElementsAre(Pair("\xEF\xBB\xBFloose", "1")));
}

// The signature's bytes at the start of a key that a blank put off the file's start: a save that
// drops the blank writes a signature in front, so that the key keeps them, save after save.
TEST_F(SettingsFileTest, SignatureBytesOpeningTheSavedTextStayInTheirKey) {
    put(" \xEF\xBB\xBFloose=1\n[ports]\n7=/dev/ttyUSB0\n");
    SettingsFile file = SettingsFile::open(file_);
    ASSERT_THAT(file.entries(""), ElementsAre(Pair("\xEF\xBB\xBFloose", "1")));
    file.writeString("logs", "a", "b");
    const std::string once = contents();
    EXPECT_THAT(SettingsFile::open(file_).entries(""), ElementsAre(Pair("\xEF\xBB\xBFloose", "1")));
    SettingsFile::open(file_).writeString("logs", "a", "b");
    EXPECT_EQ(contents(), once);
}

TEST_F(SettingsFileTest, GarbageFileReadsAsDefaults) {
    std::mt19937 bytes(20240301);
    std::string garbage;
    for (int i = 0; i < 65536; ++i) garbage += static_cast<char>(bytes() % 256);
    put(garbage);
    const SettingsFile file = SettingsFile::open(file_);
    EXPECT_EQ(file.readInteger("settaggi", "velmax", 130), 130);
    EXPECT_FALSE(file.readBool("settaggi", "Mph", false));
    EXPECT_FALSE(file.hasSection("settaggi"));
    EXPECT_THAT(file.entries("positions"), IsEmpty());
}

TEST_F(SettingsFileTest, ZeroFilledTailAfterPowerCutKeepsTheTextBeforeIt) {
    put(std::string("[settaggi]\nvelmax=81\n") + std::string(512, '\0') + "[settaggi]\nvelmax=99\n");
    EXPECT_EQ(SettingsFile::open(file_).readInteger("settaggi", "velmax", 130), 81);
}

TEST_F(SettingsFileTest, BatchSavesOnlyAtCommit) {
    put("[settaggi]\nvelmax=130\n");
    SettingsFile file = SettingsFile::open(file_);
    {
        SettingsFile::Batch batch(file);
        for (int i = 0; i < 300; ++i) file.writeString("positions", "p" + std::to_string(i), "11.8;44.3;113;1");
        EXPECT_EQ(contents(), "[settaggi]\nvelmax=130\n");
        batch.commit();
    }
    EXPECT_EQ(SettingsFile::open(file_).entries("positions").size(), 300u);

    {
        SettingsFile::Batch abandoned(file);
        file.writeInteger("settaggi", "velmax", 50);
    }
    EXPECT_EQ(SettingsFile::open(file_).readInteger("settaggi", "velmax", 0), 130);
}

TEST_F(SettingsFileTest, ReplacedFileKeepsItsPermissions) {
    put("[settaggi]\nvelmax=130\n");
    fs::permissions(file_, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    SettingsFile file = SettingsFile::open(file_);
    file.writeInteger("settaggi", "velmax", 90);
    EXPECT_EQ(fs::status(file_).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(SettingsFileTest, SettingsFileThroughALinkStaysALink) {
    const fs::path real = folder_ / "real.ini";
    put(real, "[settaggi]\nvelmax=130\n");
    fs::create_symlink(real, file_);
    SettingsFile file = SettingsFile::open(file_);
    file.writeInteger("settaggi", "velmax", 90);
    EXPECT_TRUE(fs::is_symlink(file_));
    EXPECT_EQ(SettingsFile::open(real).readInteger("settaggi", "velmax", 0), 90);
}

TEST_F(SettingsFileTest, EntriesThatWouldNotReadBackAreRefused) {
    SettingsFile file = SettingsFile::open(file_);
    EXPECT_THROW(file.writeString("logs", "a\nb", "v"), std::invalid_argument);
    EXPECT_THROW(file.writeString("logs", "a=b", "v"), std::invalid_argument);
    EXPECT_THROW(file.writeString("logs", ";a", "v"), std::invalid_argument);
    EXPECT_THROW(file.writeString("logs", "", "v"), std::invalid_argument);
    EXPECT_THROW(file.writeString("logs", "k", "line\r\nbreak"), std::invalid_argument);
    EXPECT_THROW(file.writeString("lo]gs", "k", "v"), std::invalid_argument);
    EXPECT_FALSE(fs::exists(file_));
}

// ---- Writes that cannot be saved ----------------------------------------------------------

TEST_F(SettingsFileTest, SettingsPathThatIsAFolderReadsAsDefaultsAndRefusesWrites) {
    fs::create_directory(file_);
    SettingsFile file = SettingsFile::open(file_);
    EXPECT_EQ(file.readInteger("settaggi", "velmax", 130), 130);
    EXPECT_THROW(file.writeInteger("settaggi", "velmax", 90), SettingsWriteError);
    EXPECT_TRUE(fs::is_directory(file_));
    EXPECT_THAT(folderListing(), ElementsAre(kSettingsFileName));
}

TEST_F(SettingsFileTest, FolderThatIsGoneGivesAWriteError) {
    SettingsFile file = SettingsFile::open(folder_ / "gone" / kSettingsFileName);
    EXPECT_EQ(file.readInteger("settaggi", "velmax", 130), 130);
    EXPECT_THROW(file.writeInteger("settaggi", "velmax", 90), SettingsWriteError);
}

using testing::FileSizeLimit;

TEST_F(SettingsFileTest, FullStorageLeavesTheOldFileWhole) {
    put(kDeviceFile);
    SettingsFile file = SettingsFile::open(file_);
    {
        // The storage takes no file larger than the one already there.
        FileSizeLimit limit(kDeviceFile.size());
        EXPECT_THROW(file.writeString("logs", "02/03/2024 08:00:00", std::string(150, 'x')), SettingsWriteError);
    }
    EXPECT_EQ(contents(), kDeviceFile);
    EXPECT_THAT(folderListing(), ElementsAre(kSettingsFileName));  // no temporary file left behind

    // The failed write is still held, and saved by the next write that succeeds.
    file.writeBool("settaggi", "alarm", true);
    const SettingsFile again = SettingsFile::open(file_);
    EXPECT_EQ(again.readString("logs", "02/03/2024 08:00:00", ""), std::string(150, 'x'));
    EXPECT_TRUE(again.readBool("settaggi", "alarm", false));
}

TEST_F(SettingsFileTest, FullStorageFailsACommit) {
    put(kDeviceFile);
    SettingsFile file = SettingsFile::open(file_);
    SettingsFile::Batch batch(file);
    for (int i = 0; i < 10; ++i) file.writeString("positions", "p" + std::to_string(i), "11.8;44.3;113;1");
    FileSizeLimit limit(kDeviceFile.size());
    EXPECT_THROW(batch.commit(), SettingsWriteError);
    EXPECT_EQ(contents(), kDeviceFile);
}

// The file is never saved larger than it is read: a write that would take it past the limit fails
// as a write that cannot be saved does, and the file stays as it was, readable.
TEST_F(SettingsFileTest, WriteThatWouldTakeTheFilePastTheReadLimitFails) {
    std::string text = "[logs]\n";
    const std::string value(1000, 'x');
    for (int i = 0; text.size() + value.size() + 10 < kSettingsFileMaxBytes - 64; ++i) {
        char key[16];
        std::snprintf(key, sizeof key, "k%07d=", i);
        text += key + value + "\n";
    }
    text += "last=" + std::string(kSettingsFileMaxBytes - 64 - text.size() - 6, 'y') + "\n";
    ASSERT_EQ(text.size(), kSettingsFileMaxBytes - 64);
    put(text);
    setScratchFolder(folder_);  // 16 MiB need not wait for the disk here
    struct EndScratch {
        ~EndScratch() { setScratchFolder({}); }
    } endScratch;
    {
        SettingsFile file = SettingsFile::open(file_);
        ASSERT_FALSE(file.unreadable());
        file.writeString("logs", "fits", std::string(64 - 6, 'z'));  // to the last byte
        EXPECT_EQ(fs::file_size(file_), kSettingsFileMaxBytes);
        EXPECT_THROW(file.writeBool("settaggi", "alarm", true), SettingsWriteError);
    }
    EXPECT_EQ(fs::file_size(file_), kSettingsFileMaxBytes);
    const SettingsFile again = SettingsFile::open(file_);
    EXPECT_FALSE(again.unreadable());
    EXPECT_EQ(again.readString("logs", "fits", ""), std::string(64 - 6, 'z'));
    EXPECT_FALSE(again.hasSection("settaggi"));
}

// --- files that are not what they seem --------------------------------------------------------

// A file saved as UTF-16 ("Unicode" in Windows editors) reads whole, and is written back as UTF-8
// with its signature: no setting, row or record is lost.
TEST_F(SettingsFileTest, Utf16FileWithByteOrderMarkIsReadAndWrittenBackAsUtf8) {
    const std::string text = "; my settings\r\n[settaggi]\r\nvelmax=110\r\nenglish=1\r\n"
                             "[logs]\r\nForl\u00EC \U0001F697=a;b\r\n";
    const std::string expected = "\xEF\xBB\xBF; my settings\n\n[settaggi]\nvelmax=110\nenglish=1\nalarm=1\n\n"
                                 "[logs]\nForl\xC3\xAC \xF0\x9F\x9A\x97=a;b\n";
    for (const bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "UTF-16 BE" : "UTF-16 LE");
        std::u16string units = u"\uFEFF";
        // text is UTF-8 here; widen it by hand (ASCII, ì and one pair of surrogates).
        for (std::size_t i = 0; i < text.size(); ++i) {
            const auto c = static_cast<unsigned char>(text[i]);
            if (c < 0x80) {
                units += static_cast<char16_t>(c);
            } else if (c == 0xC3) {
                units += static_cast<char16_t>(0xC0 | (static_cast<unsigned char>(text[++i]) & 0x3F));
            } else {
                units += u"\U0001F697";
                i += 3;
            }
        }
        std::string bytes;
        for (const char16_t u : units) {
            const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
            bytes += bigEndian ? hi : lo;
            bytes += bigEndian ? lo : hi;
        }
        put(bytes);
        SettingsFile file = SettingsFile::open(file_);
        EXPECT_FALSE(file.unreadable());
        EXPECT_EQ(file.readInteger("settaggi", "velmax", 130), 110);
        EXPECT_TRUE(file.readBool("settaggi", "english", false));
        EXPECT_THAT(file.entries("logs"), ElementsAre(Pair("Forl\xC3\xAC \xF0\x9F\x9A\x97", "a;b")));
        file.writeBool("settaggi", "alarm", true);
        EXPECT_EQ(contents(), expected);
    }
}

// What cannot be read as a settings file reads as the defaults, is marked, and is never written
// over: the user's file (or the device it points to) stays as it was.
TEST_F(SettingsFileTest, FileThatIsNotASettingsFileIsNeverWrittenOver) {
    struct Case {
        const char* what;
        std::function<void()> make;
        std::function<void()> check;  // the file is as it was after a refused write
    };
    const std::string oddUtf16 = std::string("\xFF\xFE[\0s\0]\0\x00\xDC", 10);  // a lone low surrogate
    const Case cases[] = {
        {"FIFO (would block the start)",
         [&] { ASSERT_EQ(::mkfifo(file_.c_str(), 0600), 0); },
         [&] { EXPECT_EQ(fs::status(file_).type(), fs::file_type::fifo); }},
        {"link to /dev/zero (would fill the memory)",
         [&] { fs::create_symlink("/dev/zero", file_); },
         [&] { EXPECT_EQ(fs::read_symlink(file_), "/dev/zero"); }},
        {"larger than any settings file",
         [&] {
             put("[settaggi]\nvelmax=90\n");
             fs::resize_file(file_, std::uintmax_t{17} << 20);
         },
         [&] { EXPECT_EQ(fs::file_size(file_), std::uintmax_t{17} << 20); }},
        {"malformed UTF-16", [&] { put(oddUtf16); }, [&] { EXPECT_EQ(contents(), oddUtf16); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(file_);
        c.make();
        SettingsFile file = SettingsFile::open(file_);
        EXPECT_TRUE(file.unreadable());
        EXPECT_EQ(file.readInteger("settaggi", "velmax", 130), 130);
        EXPECT_THROW(file.writeInteger("settaggi", "velmax", 90), SettingsWriteError);
        c.check();
        EXPECT_THAT(folderListing(), ElementsAre(kSettingsFileName));
    }
}

// A NUL byte (SD-card or FAT damage) would cut the file there at the next save.
TEST_F(SettingsFileTest, FileWithANulByteIsNeverWrittenOver) {
    const std::string damaged = std::string("[settaggi]\nvelmax=81\n\0\0", 22) + "[logs]\nk=v\n";
    put(damaged);
    SettingsFile file = SettingsFile::open(file_);
    EXPECT_TRUE(file.unreadable());
    EXPECT_THROW(file.writeBool("settaggi", "alarm", true), SettingsWriteError);
    EXPECT_THROW(file.eraseSection("logs"), SettingsWriteError);
    EXPECT_EQ(contents(), damaged);
}

// Lines the reader does not use stay where they stood through a save: a comment after the last
// entry, a section line without its "]" (which must not take the next line with it), a line
// without "=".
TEST_F(SettingsFileTest, CommentsAndUnusableLinesSurviveASave) {
    put("; head\n[settaggi\nvelmax=90\n[positions]\n  # about p1\np1=1;2;3;1\nnot an entry\n=no key\n"
        "p2=4;5;6;2\n; the end\n\n# really\n");
    SettingsFile file = SettingsFile::open(file_);
    EXPECT_EQ(file.readInteger("", "velmax", 130), 90);  // before any section, as the file says
    EXPECT_THAT(file.entries("positions"), ElementsAre(Pair("p1", "1;2;3;1"), Pair("p2", "4;5;6;2")));
    file.writeString("positions", "p3", "7;8;9;1");
    const std::string saved = contents();
    EXPECT_EQ(saved,
              "; head\n[settaggi\n\nvelmax=90\n\n[positions]\n\n# about p1\np1=1;2;3;1\n\nnot an entry\n=no key\n"
              "p2=4;5;6;2\np3=7;8;9;1\n\n; the end\n\n# really\n");
    // Saving again changes nothing.
    SettingsFile::open(file_).writeString("positions", "p3", "7;8;9;1");
    EXPECT_EQ(contents(), saved);
}

}  // namespace
}  // namespace sectavel
