// The "Log" menu and the journey records behind it: recording on and off across restarts,
// clearing with a confirmation, the HTML page written into logs/ and opened, and the records a
// drive leaves.

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ModelFixture.h"
#include "app/Texts.h"
#include "journal/DateTimeText.h"
#include "journal/JourneyRecord.h"
#include "journal/LocaleGuard.h"
#include "common/AtomicFile.h"
#include "support/FileSizeLimit.h"

namespace sectavel {
namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

class JournalCommandsTest : public ModelTest {
protected:
    std::filesystem::path pagePath() const { return folder.path() / "logs" / "SectavelLog.htm"; }
    std::filesystem::path picturePath() const { return folder.path() / "logs" / "titoloLog.bmp"; }
    static std::string bytesOf(const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string showLogs() {
        form->chooseMenuItem(form->MenuItem10);
        return bytesOf(pagePath());
    }
    static std::uint32_t le32(const std::string& bytes, std::size_t at) {
        std::uint32_t v = 0;
        for (std::size_t i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
        return v;
    }
};

constexpr const char* kTwoRecords =
    "[settaggi]\nenglish=1\n"
    "[logs]\n"
    "01/05/26 09:00:00=01/05/26 08:50:00;48.1;2.1;48.2;2.2;118;14;01/05/26 09:00:00\n"
    "01/05/26 10:00:00=01/05/26 09:50:00;45.5;9.5;45.6;9.6;97;9;01/05/26 10:00:00\n";

// --- Record Log / Stop Record Log --------------------------------------------------------------

TEST_F(JournalCommandsTest, RecordingIsSwitchedByTheTwoItemsAndKeptAcrossARestart) {
    create();
    ASSERT_FALSE(form->recordingOn());
    form->chooseMenuItem(form->MenuItem8);  // Record Log
    EXPECT_TRUE(form->MenuItem12.visible());
    EXPECT_FALSE(form->MenuItem8.enabled());
    EXPECT_EQ(stored("log"), "1");
    restart();
    EXPECT_TRUE(form->MenuItem12.visible());
    EXPECT_FALSE(form->MenuItem8.enabled());

    form->chooseMenuItem(form->MenuItem12);  // Stop Record Log
    EXPECT_FALSE(form->MenuItem12.visible());
    EXPECT_TRUE(form->MenuItem8.enabled());
    EXPECT_EQ(stored("log"), "0");
    restart();
    EXPECT_FALSE(form->MenuItem12.visible());
    EXPECT_TRUE(form->MenuItem8.enabled());
    EXPECT_TRUE(dialogs.shown.empty());  // both switch without a word
}

TEST_F(JournalCommandsTest, StoppingTheRecordingKeepsTheRecords) {
    writeSettings(kTwoRecords);
    create();
    form->chooseMenuItem(form->MenuItem8);
    form->chooseMenuItem(form->MenuItem12);
    EXPECT_EQ(entries("logs").size(), 2u);
}

// --- Clear Log ---------------------------------------------------------------------------------

TEST_F(JournalCommandsTest, ClearLogAsksFirstAndErasesOnlyOnYes) {
    struct Case {
        bool english;
        Answer answer;
        const char* caption;
        const char* question;
        const char* done;  // nullptr: no second message
    } cases[] = {
        {true, Answer::Yes, "Clear Log", "Sure you want to delete?", "All logs deleted"},
        {false, Answer::Yes, "Cancella Log", "Sicuro di voler cancellare?", "Eliminati tutti i logs"},
        {true, Answer::No, "Clear Log", "Sure you want to delete?", nullptr},
        {false, Answer::No, "Cancella Log", "Sicuro di voler cancellare?", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.question + std::string(c.answer == Answer::Yes ? " yes" : " no"));
        std::string settings = kTwoRecords;
        settings.replace(settings.find("english=1"), 9, c.english ? "english=1" : "english=0");
        writeSettings(settings);
        std::filesystem::create_directories(pagePath().parent_path());
        std::ofstream(pagePath()) << "an earlier page";
        dialogs.shown.clear();
        dialogs.answers = {c.answer};
        create();
        form->chooseMenuItem(form->MenuItem11);

        ASSERT_GE(dialogs.shown.size(), 1u);
        EXPECT_EQ(dialogs.shown[0].caption, c.caption);
        EXPECT_EQ(dialogs.shown[0].text, c.question);
        EXPECT_EQ(dialogs.shown[0].buttons, Buttons::YesNo);
        if (c.done != nullptr) {
            ASSERT_EQ(dialogs.shown.size(), 2u);
            EXPECT_EQ(dialogs.shown[1].caption, c.caption);
            EXPECT_EQ(dialogs.shown[1].text, c.done);
            EXPECT_EQ(dialogs.shown[1].buttons, Buttons::Ok);
            EXPECT_TRUE(entries("logs").empty());
        } else {
            EXPECT_EQ(dialogs.shown.size(), 1u);
            EXPECT_EQ(entries("logs").size(), 2u);
        }
        EXPECT_EQ(stored("english"), c.english ? "1" : "0");  // the other settings stay
        EXPECT_EQ(bytesOf(pagePath()), "an earlier page");    // and so do the report files
        EXPECT_TRUE(dialogs.errors.empty());
    }
}

TEST_F(JournalCommandsTest, ClearedLogShowsNotFound) {
    writeSettings("[settaggi]\nenglish=0\n[logs]\na=01/05/26 08:50:00;48.1;2.1;48.2;2.2;118;14;01/05/26 09:00:00\n");
    create();
    dialogs.answers = {Answer::Yes};
    form->chooseMenuItem(form->MenuItem11);
    const std::string page = showLogs();
    EXPECT_NE(page.find("</h3>Logs non trovati<h2>"), std::string::npos);
    EXPECT_EQ(page.find("<table"), std::string::npos);
}

// --- Show Logs ---------------------------------------------------------------------------------

TEST_F(JournalCommandsTest, ShowLogsWritesThePageAndItsPictureAndOpensThePage) {
    create();  // Italian, no records
    form->chooseMenuItem(form->MenuItem10);
    ASSERT_TRUE(dialogs.errors.empty());
    ASSERT_EQ(dialogs.opened.size(), 1u);
    EXPECT_EQ(dialogs.opened[0], pagePath());

    const std::string page = bytesOf(pagePath());
    EXPECT_TRUE(page.starts_with("<html><head><meta charset=\"windows-1252\">"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"><title>Sectavel</title>\r\n</head><body>"
                                 "<img src=\"titoloLog.bmp\"><h3>"));
    // Windows-1252: "à" is the one byte E0.
    EXPECT_NE(page.find("<h3>Log delle rilevazioni di velocit\xE0:</h3>Logs non trovati<h2>Sectavel 1.7</h2>"),
              std::string::npos);
    EXPECT_EQ(page.find("\xC3\xA0"), std::string::npos);
    EXPECT_TRUE(page.ends_with("</body></html>\r\n"));

    const std::string bmp = bytesOf(picturePath());
    ASSERT_GE(bmp.size(), 54u);
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    EXPECT_EQ(le32(bmp, 2), bmp.size());
    EXPECT_EQ(le32(bmp, 18), 359u);
    EXPECT_EQ(le32(bmp, 22), 167u);
    EXPECT_EQ(static_cast<unsigned char>(bmp[28]), 24);

    // Shown again: both files are rewritten, nothing else is left in the folder.
    form->chooseMenuItem(form->MenuItem10);
    EXPECT_EQ(bytesOf(pagePath()), page);
    int files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(pagePath().parent_path())) ++files;
    EXPECT_EQ(files, 2);
    EXPECT_EQ(dialogs.opened.size(), 2u);
}

TEST_F(JournalCommandsTest, ShowLogsListsTheRecordsInFileOrder) {
    writeSettings(kTwoRecords);
    create();
    const std::string page = showLogs();
    const auto first = page.find("<tr><td>01/05/26 08:50:00 - 01/05/26 09:00:00</td>");
    const auto second = page.find("<tr><td>01/05/26 09:50:00 - 01/05/26 10:00:00</td>");
    ASSERT_NE(first, std::string::npos);
    ASSERT_NE(second, std::string::npos);
    EXPECT_LT(first, second);
    EXPECT_NE(page.find("<td><b> 118</b></td>"), std::string::npos);
    EXPECT_NE(page.find("<a title=\"48.1,2.1\""), std::string::npos);
    EXPECT_NE(page.find("<a title=\"48.2,2.2\""), std::string::npos);
}

TEST_F(JournalCommandsTest, ShowLogsEscapesFieldTexts) {
    // A hand-edited entry: field texts must not become markup or leave their attribute.
    writeSettings(
        "[settaggi]\nenglish=1\n[logs]\n"
        "x=<script>alert(1)</script>;48.1\" onclick=\"x;2.1;48.2;2.2;1<2 & 3>2;14;end\n");
    create();
    const std::string page = showLogs();
    EXPECT_EQ(page.find("<script>"), std::string::npos);
    EXPECT_NE(page.find("&lt;script&gt;alert(1)&lt;/script&gt; - end"), std::string::npos);
    EXPECT_NE(page.find("title=\"48.1&quot; onclick=&quot;x,2.1\""), std::string::npos);
    EXPECT_NE(page.find("<b> 1&lt;2 &amp; 3&gt;2</b>"), std::string::npos);
    EXPECT_EQ(page.find("onclick=\"x"), std::string::npos);
}

TEST_F(JournalCommandsTest, MapLinksGoToOpenStreetMapUnlessAHostIsSet) {
    struct Case {
        const char* map;
        const char* expected;
        const char* absent;
    } cases[] = {
        {"", "https://www.openstreetmap.org/?mlat=48.1&mlon=2.1", "staticmap"},
        {"[map]\nhost=\n", "https://www.openstreetmap.org/?mlat=48.1&mlon=2.1", "staticmap"},
        {"[map]\nhost=maps.example.org\nkey=K123\n",
         "http://maps.example.org/staticmap?markers=48.1,2.1,green&maptype=mobile&size=300x300&key=K123&sensor=false",
         "openstreetmap.org/?mlat"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.map);
        writeSettings(std::string(kTwoRecords) + c.map);
        create();
        const std::string page = showLogs();
        EXPECT_NE(page.find(c.expected), std::string::npos);
        EXPECT_EQ(page.find(c.absent), std::string::npos);
    }
}

TEST_F(JournalCommandsTest, EnglishHeaderNamesKilometresInBothUnits) {
    struct Case {
        const char* settings;
        const char* header;
    } cases[] = {
        {"[settaggi]\nenglish=1\nMph=0\n", "<td>average speed Kmh</td> <td>Km traveled</td> </tr>"},
        {"[settaggi]\nenglish=1\nMph=1\n", "<td>average speed Mph</td> <td>Km traveled</td> </tr>"},
        {"[settaggi]\nenglish=0\nMph=1\n", "<td>velocit\xE0 media</td> <td>km percorsi</td> </tr>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        writeSettings(std::string(c.settings) + "[logs]\na=s;48.1;2.1;48.2;2.2;118;14;e\n");
        create();
        EXPECT_NE(showLogs().find(c.header), std::string::npos);
    }
}

TEST_F(JournalCommandsTest, PageThatCannotBeWrittenIsReportedAndNotOpened) {
    writeSettings(kTwoRecords);
    std::ofstream(folder.path() / "logs") << "a file where the folder should be";
    create();
    form->chooseMenuItem(form->MenuItem10);
    EXPECT_EQ(dialogs.errors.size(), 1u);
    EXPECT_TRUE(dialogs.opened.empty());
}

// A page that cannot be written on a full storage leaves no temporary file to take the last of
// its space (the next journey record would fail for it).
TEST_F(JournalCommandsTest, ShowLogsOnAFullStorageLeavesNoTemporaryFile) {
    writeSettings(kTwoRecords);
    create();
    {
        testing::FileSizeLimit fullStorage(4096);  // the title picture is larger
        form->chooseMenuItem(form->MenuItem10);
    }
    EXPECT_EQ(dialogs.errors.size(), 1u);
    EXPECT_TRUE(dialogs.opened.empty());
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.path()))
        EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
}

// --- the records a drive leaves ------------------------------------------------------------------

// With automatic search off the whole drive from START to STOP is one stretch. Coordinates keep
// the point also where the locale writes decimals with a comma.
TEST_F(JournalCommandsTest, DriveFromStartToStopIsOneRecord) {
    for (const bool commaLocale : {false, true}) {
        SCOPED_TRACE(commaLocale ? "comma locale" : "C locale");
        testing::LocaleGuard numeric(LC_NUMERIC);
        if (commaLocale && !testing::useItalian(numeric)) GTEST_SKIP() << "no Italian locale installed";
        records.clear();
        road.latitude = 48.2;
        writeSettings("[settaggi]\nenglish=1\nlog=1\nautos=0\n");
        create();
        form->start_btClick();
        startRoad();
        // The stretch opens at the first anchored position.
        ASSERT_TRUE(driveUntil([&] { return form->state.StartTime > 0.0; }, 20));
        const double startTime = form->state.StartTime;
        const double anchorLat = form->state.AnchorLat, anchorLon = form->state.AnchorLon;
        driveTo(3.3);
        const std::string average = form->Label1.text();
        const double endLat = form->state.Fix.latitude, endLon = form->state.Fix.longitude;
        form->stop_btClick();

        const Entries logs = entries("logs");
        ASSERT_EQ(logs.size(), 1u);
        EXPECT_EQ(records, logs);
        const StringArray f = recordFields(logs[0].second);
        ASSERT_EQ(f.size(), 8u);
        EXPECT_EQ(f[0], dateTimeText(startTime));
        EXPECT_EQ(f[1], coordinateText(anchorLat));
        EXPECT_EQ(f[2], coordinateText(anchorLon));
        EXPECT_EQ(f[3], coordinateText(endLat));
        EXPECT_EQ(f[4], coordinateText(endLon));
        for (int i = 1; i <= 4; ++i) {
            EXPECT_EQ(f[i].find(','), std::string::npos) << f[i];
            EXPECT_NE(f[i].find('.'), std::string::npos) << f[i];
        }
        EXPECT_EQ(f[5], average);
        EXPECT_EQ(f[5], "120");
        EXPECT_EQ(f[6], "3");

        // A second STOP has nothing left to write.
        form->stop_btClick();
        EXPECT_EQ(entries("logs").size(), 1u);
    }
}

// Summer time begins or ends (or the system time is set) during a drive: the record keeps the
// local times as they were read, while the average and the journey's time at STOP count the time
// really driven.
TEST_F(JournalCommandsTest, ClockChangeDuringADriveKeepsTheAverageAndRecordsLocalTimes) {
    for (const std::int64_t shiftMs : {3'600'000LL, -3'600'000LL}) {
        SCOPED_TRACE(shiftMs);
        records.clear();
        writeSettings("[settaggi]\nenglish=1\nlog=1\nautos=0\n");
        create();
        form->start_btClick();
        startRoad();
        ASSERT_TRUE(driveUntil([&] { return form->state.StartTime > 0.0; }, 20));
        const double startTime = form->state.StartTime;
        const std::uint64_t startTick = clock.tickMs();
        driveTo(2.0);
        clock.shiftLocalMs(shiftMs);
        driveTo(4.0);
        EXPECT_EQ(form->Label1.text(), "120");
        const double stopTime = clock.now();
        const int seconds = static_cast<int>((clock.tickMs() - startTick) / 1000);
        const std::string distance = std::to_string(roundHalfUp(form->state.TotalDistance));
        form->stop_btClick();

        const Entries logs = entries("logs");
        ASSERT_EQ(logs.size(), 1u);
        const StringArray f = recordFields(logs[0].second);
        ASSERT_EQ(f.size(), 8u);
        EXPECT_EQ(f[0], dateTimeText(startTime));
        EXPECT_EQ(f[5], "120");
        EXPECT_EQ(f[7], dateTimeText(stopTime));
        char time[32];
        std::snprintf(time, sizeof time, "00:%02d:%02d", seconds / 60 % 60, seconds % 60);
        EXPECT_EQ(lastBanner(), "COMPort closed!\r\nTot journey " + distance + "\r\ntime " + time);
        clock.shiftLocalMs(-shiftMs);
        form->FormDestroy();
        form.reset();
        std::filesystem::remove(settingsFile());
    }
}

// Two records within one second: the later one gets a key of its own and both stay.
TEST_F(JournalCommandsTest, RecordInTheSameSecondAsAnEarlierOneIsKept) {
    writeSettings("[settaggi]\nenglish=1\nlog=1\n");
    create();
    form->start_btClick();
    startRoad();
    driveTo(1.0);
    const std::string key = dateTimeText(clock.now());
    {
        SettingsFile ini = SettingsFile::open(settingsFile());
        ini.writeString("logs", key, "an earlier record");
    }
    form->stop_btClick();  // writes at the same clock reading
    const Entries logs = entries("logs");
    ASSERT_EQ(logs.size(), 2u);
    EXPECT_EQ(logs[0], (std::pair<std::string, std::string>{key, "an earlier record"}));
    EXPECT_EQ(logs[1].first, key + " #2");
    EXPECT_EQ(recordFields(logs[1].second).size(), 8u);
}

TEST_F(JournalCommandsTest, RecordThatCannotBeWrittenAtStopIsReported) {
    writeSettings("[settaggi]\nenglish=1\nlog=1\n");
    create();
    form->start_btClick();
    startRoad();
    driveTo(1.0);
    makeSettingsUnwritable();
    form->stop_btClick();
    EXPECT_EQ(dialogs.errors.size(), 1u);
    EXPECT_FALSE(form->CommandBusy);
    EXPECT_FALSE(form->Timer1.enabled());
}

// On a full storage the records of the drives wait (the queue's own tests show how), the driver
// is told, and the next STOP with room writes them with its own, in the order driven; a record
// that waits at exit is written then.
TEST_F(JournalCommandsTest, RecordsThatCannotBeWrittenAreWrittenAtTheNextStopOrAtExit) {
    writeSettings("[settaggi]\nenglish=1\nlog=1\n");
    create();
    const std::string before = settingsText();
    const auto driveAStretch = [&] {
        form->start_btClick();
        startRoad();
        driveTo(1.5);
        form->stop_btClick();
    };
    {
        testing::FileSizeLimit fullStorage(before.size());
        driveAStretch();
        driveAStretch();
    }
    ASSERT_EQ(dialogs.errors.size(), 1u);
    EXPECT_EQ(dialogs.errors[0], texts::kJournalNotSaved.english);
    EXPECT_EQ(settingsText(), before);
    EXPECT_TRUE(records.empty());

    driveAStretch();  // the storage has room again
    const Entries logs = entries("logs");
    ASSERT_EQ(logs.size(), 3u);
    EXPECT_EQ(records, logs);
    for (const auto& [key, value] : logs) EXPECT_EQ(recordFields(value).size(), 8u) << key;

    {
        testing::FileSizeLimit fullStorage(settingsText().size());
        driveAStretch();
    }
    form->FormDestroy();
    EXPECT_EQ(entries("logs").size(), 4u);
}

// settings.ini near the size the journal lets it reach: the next record moves the oldest ones to
// the archive of their year in logs/, the driver is told once, in the chosen language, and Show
// Logs lists what stays; the file is read whole at the next start, user gantry included.
TEST_F(JournalCommandsTest, OldestRecordsMoveToTheArchiveWhenTheFileNearsItsBound) {
    for (const bool english : {true, false}) {
        SCOPED_TRACE(english ? "English" : "Italian");
        std::filesystem::remove_all(folder.path() / "logs");
        std::string text = std::string("[settaggi]\nenglish=") + (english ? "1" : "0") +
                           "\nlog=1\n[positions]\np=11.800000;44.300000;113;1\n[logs]\n";
        for (int i = 0; i < 40; ++i)
            text += "05/01/25 09:" + std::to_string(10 + i) + ":00=05/01/25 08:00:00;44.5;11.3;44.6;11.5;11" +
                    std::to_string(i % 10) + ";12;05/01/25 09:" + std::to_string(10 + i) + ":00\n";
        writeSettings(text);
        const Entries before = entries("logs");
        dialogs.shown.clear();
        create();
        form->journalBound = {.high = text.size(), .low = text.size() - 1000};
        form->start_btClick();
        startRoad();
        driveTo(1.5);
        form->stop_btClick();

        const Entries logs = entries("logs");
        ASSERT_LT(logs.size(), before.size());
        const std::size_t moved = before.size() + 1 - logs.size();
        EXPECT_EQ(Entries(before.begin() + static_cast<std::ptrdiff_t>(moved), before.end()),
                  Entries(logs.begin(), logs.end() - 1));
        EXPECT_EQ(SettingsFile::open(folder.path() / "logs" / "journal-2025.ini").entries("logs"),
                  Entries(before.begin(), before.begin() + static_cast<std::ptrdiff_t>(moved)));
        EXPECT_LE(settingsText().size(), text.size() - 1000);
        ASSERT_EQ(dialogs.shown.size(), 1u);
        EXPECT_EQ(dialogs.shown[0].caption, texts::kJournalArchivedCaption.pick(english));
        EXPECT_EQ(dialogs.shown[0].text, texts::journalArchivedNote(english, moved, "logs/journal-2025.ini"));
        EXPECT_TRUE(dialogs.errors.empty());

        // The next record finds room: no second note.
        form->start_btClick();
        startRoad();
        driveTo(1.5);
        form->stop_btClick();
        EXPECT_EQ(entries("logs").size(), logs.size() + 1);
        EXPECT_EQ(dialogs.shown.size(), 1u);

        const std::string page = showLogs();
        EXPECT_EQ(page.find("09:10:00"), std::string::npos);  // the oldest went to the archive
        EXPECT_NE(page.find(logs.front().first), std::string::npos);  // the end time of the oldest kept
        restart();
        EXPECT_EQ(form->gantries.row(0), "11.800000;44.300000;113;1");
    }
}

// The issue the bound closes: a journal at the size that is read back takes one more drive, and
// the file stays readable at the next start (the program's own bound, at its real size).
TEST_F(JournalCommandsTest, JournalAtTheReadLimitTakesOneMoreDriveAndStaysReadable) {
    std::string text = "[settaggi]\nenglish=1\nlog=1\n[positions]\np=11.800000;44.300000;113;1\n[logs]\n";
    const std::string line = "=05/01/25 08:00:00;44.352975;11.818064;44.601234;11.512345;118;14;05/01/25 09:00:00\n";
    for (int i = 0; text.size() + 120 < kSettingsFileMaxBytes; ++i) {
        char key[40];
        std::snprintf(key, sizeof key, "%02d/%02d/25 %02d:%02d:%02d", i / 86400 % 12 + 1, i % 28 + 1, i / 3600 % 24,
                      i / 60 % 60, i % 60);
        text += key + line;
    }
    writeSettings(text);
    setScratchFolder(folder.path());
    struct EndScratch {
        ~EndScratch() { setScratchFolder({}); }
    } endScratch;
    create();
    form->start_btClick();
    startRoad();
    driveTo(1.5);
    form->stop_btClick();
    EXPECT_TRUE(dialogs.errors.empty());
    EXPECT_LE(settingsText().size(), JournalBound{}.low);
    restart();
    EXPECT_TRUE(form->recordingOn());
    EXPECT_EQ(form->gantries.row(0), "11.800000;44.300000;113;1");
    EXPECT_FALSE(SettingsFile::open(folder.path() / "logs" / "journal-2025.ini").unreadable());
}

}  // namespace
}  // namespace sectavel
