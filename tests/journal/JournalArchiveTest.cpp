// The journal's bound on a real settings.ini: the oldest records move, whole and in file order, to
// the yearly archive files in logs/, which only ever grow.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "LocaleGuard.h"
#include "journal/DateTimeText.h"
#include "journal/JournalArchive.h"
#include "settings/SettingsFile.h"
#include "support/TempFolder.h"

namespace sectavel {
namespace {

namespace fs = std::filesystem;
using Entries = std::vector<std::pair<std::string, std::string>>;
using ::testing::ElementsAre;
using ::testing::Pair;

std::string record(int i) { return "a;44.35;11.81;44.5;11.9;11" + std::to_string(i % 10) + ";12;b"; }

class JournalArchiveTest : public ::testing::Test {
protected:
    testing::TempFolder folder;
    fs::path settings() const { return folder.path() / kSettingsFileName; }
    fs::path archiveFolder() const { return folder.path() / "logs"; }
    fs::path archive(int year) const { return archiveFolder() / journalArchiveFileName(year); }
    static void put(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }
    static std::string bytesOf(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static Entries logsOf(const fs::path& file) { return SettingsFile::open(file).entries("logs"); }

    // settings.ini with the options, a user gantry and records keyed in the years given, one each.
    Entries writeJournal(const std::vector<int>& years) {
        std::string text = "[settaggi]\nlog=1\n[positions]\np=11.8;44.3;113;1\n[logs]\n";
        Entries records;
        for (std::size_t i = 0; i < years.size(); ++i) {
            const std::string key = "05/0" + std::to_string(1 + i % 9) + "/" + std::to_string(years[i] % 100) +
                                    " 09:" + std::to_string(10 + i % 50) + ":00";
            records.emplace_back(key, record(static_cast<int>(i)));
            text += key + "=" + records.back().second + "\n";
        }
        put(settings(), text);
        return records;
    }

    // One new record written and saved as the journal does it.
    ArchivedRecords addRecord(const std::string& key, const JournalBound& bound) {
        SettingsFile ini = SettingsFile::open(settings());
        SettingsFile::Batch batch(ini);
        ini.writeString("logs", key, record(7));
        const ArchivedRecords archived = archiveOldestRecords(ini, 1, archiveFolder(), bound, 2030);
        batch.commit();
        return archived;
    }
};

TEST_F(JournalArchiveTest, BelowTheBoundNothingMoves) {
    const Entries before = writeJournal({2025, 2025, 2025});
    const ArchivedRecords archived = addRecord("06/01/26 10:00:00", {.high = 1 << 20, .low = 1 << 19});
    EXPECT_EQ(archived.count, 0u);
    EXPECT_EQ(logsOf(settings()).size(), 4u);
    EXPECT_FALSE(fs::exists(archiveFolder()));
}

// Over the bound, the oldest records go (whole, in file order) until the low mark, each to the
// file of its year; the new record and the rest of the file stay.
TEST_F(JournalArchiveTest, OldestRecordsMoveToTheFileOfTheirYear) {
    testing::LocaleGuard time(LC_TIME);
    ASSERT_TRUE(time.use("C"));
    const Entries before = writeJournal({2024, 2024, 2024, 2025, 2025, 2025, 2025, 2025, 2025, 2025});
    const std::size_t start = fs::file_size(settings());
    const std::size_t line = before[0].first.size() + before[0].second.size() + 2;
    // Room for the file less four records (give or take the blank lines a save puts between
    // sections): five go, the new one being one more line.
    const JournalBound bound{.high = start, .low = start - 4 * line + line / 2};
    const ArchivedRecords archived = addRecord("06/01/26 10:00:00", bound);

    EXPECT_EQ(archived.count, 5u);
    EXPECT_THAT(archived.files, ElementsAre("journal-2024.ini", "journal-2025.ini"));
    EXPECT_EQ(logsOf(archive(2024)), Entries(before.begin(), before.begin() + 3));
    EXPECT_EQ(logsOf(archive(2025)), Entries(before.begin() + 3, before.begin() + 5));
    const SettingsFile kept = SettingsFile::open(settings());
    Entries rest(before.begin() + 5, before.end());
    rest.emplace_back("06/01/26 10:00:00", record(7));
    EXPECT_EQ(kept.entries("logs"), rest);
    EXPECT_EQ(kept.readString("positions", "p", ""), "11.8;44.3;113;1");
    EXPECT_TRUE(kept.readBool("settaggi", "log", false));
    EXPECT_LE(fs::file_size(settings()), bound.low);
}

// An archive is appended to, never written over with less; a record it already holds (a save of
// settings.ini that failed after the archive's) is not added again, and another record under a
// key it holds keeps both.
TEST_F(JournalArchiveTest, ArchiveOnlyGrowsAndTakesNoRecordTwice) {
    testing::LocaleGuard time(LC_TIME);
    ASSERT_TRUE(time.use("C"));
    const Entries before = writeJournal({2025, 2025, 2025, 2025});
    fs::create_directories(archiveFolder());
    const std::string earlier = "; kept by hand\n[logs]\n01/01/25 08:00:00=older\n" + before[0].first + "=" +
                                before[0].second + "\n" + before[1].first + "=another record\n";
    put(archive(2025), earlier);
    const ArchivedRecords archived = addRecord("06/01/26 10:00:00", {.high = 10, .low = 10});

    EXPECT_EQ(archived.count, 4u);  // all but the new one
    EXPECT_THAT(logsOf(archive(2025)),
                ElementsAre(Pair("01/01/25 08:00:00", "older"), before[0], Pair(before[1].first, "another record"),
                            Pair(before[1].first + " #2", before[1].second), before[2], before[3]));
    EXPECT_TRUE(bytesOf(archive(2025)).starts_with("; kept by hand\n"));
    EXPECT_THAT(logsOf(settings()), ElementsAre(Pair("06/01/26 10:00:00", record(7))));
}

// An archive that cannot be read is never written over, and the records it would have taken stay
// in settings.ini; those of an earlier year already archived leave it.
TEST_F(JournalArchiveTest, UnreadableArchiveKeepsItsRecordsInTheSettingsFile) {
    testing::LocaleGuard time(LC_TIME);
    ASSERT_TRUE(time.use("C"));
    const Entries before = writeJournal({2024, 2025, 2025});
    fs::create_directories(archiveFolder());
    const std::string damaged = std::string("[logs]\nx=1\n\0\0", 13);
    put(archive(2025), damaged);
    const ArchivedRecords archived = addRecord("06/01/26 10:00:00", {.high = 10, .low = 10});

    EXPECT_EQ(archived.count, 1u);
    EXPECT_THAT(archived.files, ElementsAre("journal-2024.ini"));
    EXPECT_EQ(bytesOf(archive(2025)), damaged);
    EXPECT_EQ(logsOf(archive(2024)), Entries(before.begin(), before.begin() + 1));
    EXPECT_EQ(logsOf(settings()).size(), 3u);
}

// The bound a program folder gets: a journal just under 12 MiB keeps every record; the record that
// takes it past 12 MiB moves the oldest out until the file holds 10 MiB at most.
TEST_F(JournalArchiveTest, TheDefaultBoundIsTwelveMebibytesDownToTen) {
    testing::LocaleGuard time(LC_TIME);
    ASSERT_TRUE(time.use("C"));
    constexpr std::size_t kMiB = std::size_t{1} << 20;
    const std::string head = "[settaggi]\nlog=1\n[logs]\n";
    std::string text = head;
    const auto line = [](int i) {
        char key[64];
        std::snprintf(key, sizeof key, "%02d/%02d/25 %02d:%02d:%02d", 1 + i / 86400 % 28, 1 + i / (86400 * 28) % 12,
                      i / 3600 % 24, i / 60 % 60, i % 60);
        return std::string(key) + "=" + record(i) + "\n";
    };
    const std::size_t recordLine = line(0).size();
    int n = 0;
    while (text.size() < 12 * kMiB - 4 * recordLine) text += line(n++);
    put(settings(), text);
    // Records added one by one: each keeps the file whole until one would take it past 12 MiB.
    ArchivedRecords archived;
    std::size_t before = 0;
    int added = 0;
    while (archived.count == 0 && added < 8) {
        before = fs::file_size(settings());
        archived = addRecord("01/01/26 00:00:0" + std::to_string(added++), JournalBound{});
    }
    ASSERT_GT(archived.count, 0u);
    EXPECT_GT(before, 12 * kMiB - 3 * recordLine);  // the file had grown to just under the bound
    EXPECT_LE(before, 12 * kMiB);
    EXPECT_LE(fs::file_size(settings()), 10 * kMiB);
    EXPECT_GT(fs::file_size(settings()), 10 * kMiB - 2 * recordLine);
}

// A key whose date the locale cannot read (a hand-made entry, another locale) goes to the file
// of the year given for it.
TEST_F(JournalArchiveTest, KeyWithoutAReadableDateGoesToTheFallbackYear) {
    testing::LocaleGuard time(LC_TIME);
    ASSERT_TRUE(time.use("C"));
    put(settings(), "[logs]\nmy trip=" + record(1) + "\n");
    const ArchivedRecords archived = addRecord("06/01/26 10:00:00", {.high = 10, .low = 10});
    EXPECT_THAT(archived.files, ElementsAre("journal-2030.ini"));
    EXPECT_EQ(logsOf(archive(2030)), (Entries{{"my trip", record(1)}}));
}

TEST(YearOfDateTimeTextTest, ReadsTheYearOfTheLocaleDate) {
    testing::LocaleGuard time(LC_TIME);
    ASSERT_TRUE(time.use("C"));
    EXPECT_EQ(yearOfDateTimeText(dateTimeText(dayCount(2024, 3, 2, 8, 0, 0))), 2024);
    EXPECT_EQ(yearOfDateTimeText(dateTimeText(dayCount(2026, 12, 31))), 2026);
    EXPECT_EQ(yearOfDateTimeText("05/01/26 09:10:00 #2"), 2026);
    EXPECT_EQ(yearOfDateTimeText("my trip"), std::nullopt);
    if (testing::useItalian(time)) {
        EXPECT_EQ(yearOfDateTimeText(dateTimeText(dayCount(2023, 11, 30, 17, 5))), 2023);
    }
}

}  // namespace
}  // namespace sectavel
