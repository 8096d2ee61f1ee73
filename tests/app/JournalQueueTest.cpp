// The journey records on their way into the journal, on a real settings.ini: what a full storage
// keeps, when it is written after all, what the driver is told, and the last save at exit.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/JournalQueue.h"
#include "app/Texts.h"
#include "journal/DateTimeText.h"
#include "journal/JournalArchive.h"
#include "settings/SettingsFile.h"
#include "support/FileSizeLimit.h"
#include "support/PlatformInFolder.h"

namespace sectavel {
namespace {

using Records = std::vector<std::pair<std::string, std::string>>;

class JournalQueueTest : public ::testing::Test, protected testing::PlatformInFolder {
protected:
    std::filesystem::path settingsFile() const { return folder.path() / "settings.ini"; }
    std::filesystem::path keptFile() const { return folder.path() / kPendingRecordsFile; }
    std::string settingsText() const {
        std::ifstream in(settingsFile(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    Records logs() const { return SettingsFile::open(settingsFile()).entries("logs"); }
    // A record closed a minute after the one before.
    void addRecord(const std::string& value) {
        clock.advanceMs(60'000);
        queue->add(value);
    }
    // Saves while the storage holds no byte more than settings.ini has now.
    void saveOnFullStorage() {
        testing::FileSizeLimit full(settingsText().size());
        queue->save();
    }

    JournalBound bound;
    bool english = true;
    Records heard;
    // A queue of a run of its own.
    std::unique_ptr<JournalQueue> newQueue() {
        return std::make_unique<JournalQueue>(
            platform, bound, [this] { return english; },
            [this](const std::string& key, const std::string& value) { heard.emplace_back(key, value); });
    }
    std::unique_ptr<JournalQueue> queue = newQueue();
};

// On a full storage the records are kept, the driver is told once while the storage stays full,
// and the records are written in order, under the time each was closed, as soon as a save
// succeeds; a new failure after that is a new streak and is told again.
TEST_F(JournalQueueTest, RecordsAFullStorageRefusesWaitForTheNextSave) {
    std::ofstream(settingsFile()) << "[settaggi]\nenglish=1\n";
    const std::string before = settingsText();
    addRecord("first");
    const std::string firstKey = dateTimeText(clock.now());
    saveOnFullStorage();
    addRecord("second");
    const std::string secondKey = dateTimeText(clock.now());
    saveOnFullStorage();
    ASSERT_EQ(dialogs.errors, std::vector<std::string>{texts::kJournalNotSaved.english});
    EXPECT_EQ(settingsText(), before);
    EXPECT_EQ(queue->unsaved(), (Records{{firstKey, "first"}, {secondKey, "second"}}));
    EXPECT_TRUE(heard.empty());

    addRecord("third");
    queue->save();  // the storage has room again
    const Records written = logs();
    ASSERT_EQ(written.size(), 3u);
    EXPECT_EQ(written[0], (std::pair<std::string, std::string>{firstKey, "first"}));
    EXPECT_EQ(written[1], (std::pair<std::string, std::string>{secondKey, "second"}));
    EXPECT_EQ(written[2].second, "third");
    EXPECT_EQ(heard, written);
    EXPECT_TRUE(queue->empty());

    english = false;
    addRecord("fourth");
    saveOnFullStorage();
    ASSERT_EQ(dialogs.errors.size(), 2u);
    EXPECT_EQ(dialogs.errors[1], texts::kJournalNotSaved.italian);
    EXPECT_EQ(queue->unsaved().size(), 1u);
}

// The last save of a run writes what waits; what a full storage still refuses is kept for the
// next start (the small file of kept records still fits) or, when that cannot be written either,
// lost; the driver is told how many records, in the chosen language.
TEST_F(JournalQueueTest, ExitSaveWritesWhatWaitsKeepsItOrTellsHowManyAreLost) {
    enum class AtExit { Room, Full, FullAndNowhereToKeep };
    for (const AtExit atExit : {AtExit::Room, AtExit::Full, AtExit::FullAndNowhereToKeep}) {
        for (const bool inEnglish : {true, false}) {
            const char* names[] = {"room", "full", "full, nowhere to keep"};
            SCOPED_TRACE(std::string(names[static_cast<int>(atExit)]) + (inEnglish ? " English" : " Italian"));
            std::filesystem::remove_all(keptFile());
            if (atExit == AtExit::FullAndNowhereToKeep) std::filesystem::create_directory(keptFile());
            // A journal as one has them: longer than the little file of what waits.
            std::ofstream(settingsFile()) << "[settaggi]\n; " << std::string(300, '-') << "\n";
            dialogs.errors.clear();
            queue = newQueue();
            english = inEnglish;
            addRecord("waiting");
            saveOnFullStorage();
            addRecord("closed at exit");
            const std::string before = settingsText();
            if (atExit == AtExit::Room) {
                queue->saveAtExit();
            } else {
                testing::FileSizeLimit full(before.size());
                queue->saveAtExit();
            }
            EXPECT_TRUE(queue->empty());
            if (atExit == AtExit::Room) {
                EXPECT_EQ(dialogs.errors.size(), 1u);
                const Records written = logs();
                ASSERT_EQ(written.size(), 2u);
                EXPECT_EQ(written[0].second, "waiting");
                EXPECT_EQ(written[1].second, "closed at exit");
                EXPECT_FALSE(std::filesystem::exists(keptFile()));
                continue;
            }
            ASSERT_EQ(dialogs.errors.size(), 2u);
            EXPECT_EQ(settingsText(), before);
            if (atExit == AtExit::Full) {
                EXPECT_EQ(dialogs.errors[1], texts::kJournalKept.pick(inEnglish) + "2");
                EXPECT_EQ(SettingsFile::open(keptFile()).entries("logs").size(), 2u);
            } else {
                EXPECT_EQ(dialogs.errors[1], texts::kJournalLost.pick(inEnglish) + "2");
            }
        }
    }
}

// Records a run could not write at its end are written by the next start, under the times they
// were closed and before anything newer, their file then removed; the user's alone meanwhile.
// A start that still cannot write keeps them, and a later save writes them once.
TEST_F(JournalQueueTest, RecordsKeptAtExitAreWrittenAtTheNextStart) {
    std::ofstream(settingsFile()) << "[settaggi]\nenglish=1\n; " << std::string(300, '-') << "\n";
    addRecord("first");
    const std::string firstKey = dateTimeText(clock.now());
    addRecord("second");
    const std::string secondKey = dateTimeText(clock.now());
    {
        testing::FileSizeLimit full(settingsText().size());
        queue->saveAtExit();
    }
    ASSERT_TRUE(std::filesystem::is_regular_file(keptFile()));
    EXPECT_EQ(std::filesystem::status(keptFile()).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_TRUE(logs().empty());

    // The next start, on a storage still full: nothing is lost, the file stays.
    dialogs.errors.clear();
    queue = newQueue();
    {
        testing::FileSizeLimit full(settingsText().size());
        queue->takeKeptRecords();
    }
    EXPECT_EQ(dialogs.errors, std::vector<std::string>{texts::kJournalNotSaved.english});
    EXPECT_TRUE(std::filesystem::exists(keptFile()));
    EXPECT_EQ(queue->unsaved().size(), 2u);

    // Room again: the next record's save writes all three, in order; the file goes.
    addRecord("third");
    queue->save();
    const Records written = logs();
    ASSERT_EQ(written.size(), 3u);
    EXPECT_EQ(written[0], (std::pair<std::string, std::string>{firstKey, "first"}));
    EXPECT_EQ(written[1], (std::pair<std::string, std::string>{secondKey, "second"}));
    EXPECT_EQ(written[2].second, "third");
    EXPECT_FALSE(std::filesystem::exists(keptFile()));

    // A start after a run that ended between writing them and removing their file takes none twice.
    {
        SettingsFile kept = SettingsFile::open(keptFile());
        kept.writeString("logs", firstKey, "first");
    }
    queue = newQueue();
    queue->takeKeptRecords();
    EXPECT_EQ(logs(), written);
    EXPECT_FALSE(std::filesystem::exists(keptFile()));
}

}  // namespace
}  // namespace sectavel
