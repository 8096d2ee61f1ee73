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
#include "settings/SettingsFile.h"
#include "support/FileSizeLimit.h"
#include "support/PlatformInFolder.h"

namespace sectavel {
namespace {

using Records = std::vector<std::pair<std::string, std::string>>;

class JournalQueueTest : public ::testing::Test, protected testing::PlatformInFolder {
protected:
    std::filesystem::path settingsFile() const { return folder.path() / "settings.ini"; }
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

// The last save of a run writes what waits; what a full storage still refuses is lost, and the
// driver is told how many records, in the chosen language.
TEST_F(JournalQueueTest, ExitSaveWritesWhatWaitsOrTellsHowManyAreLost) {
    for (const bool fullAtExit : {false, true}) {
        for (const bool inEnglish : {true, false}) {
            SCOPED_TRACE(std::string(fullAtExit ? "full" : "room") + (inEnglish ? " English" : " Italian"));
            std::ofstream(settingsFile()) << "[settaggi]\n";
            dialogs.errors.clear();
            queue = newQueue();
            english = inEnglish;
            addRecord("waiting");
            saveOnFullStorage();
            addRecord("closed at exit");
            const std::string before = settingsText();
            if (fullAtExit) {
                testing::FileSizeLimit full(before.size());
                queue->saveAtExit();
            } else {
                queue->saveAtExit();
            }
            EXPECT_TRUE(queue->empty());
            if (fullAtExit) {
                ASSERT_EQ(dialogs.errors.size(), 2u);
                EXPECT_EQ(dialogs.errors[1], texts::kJournalLost.pick(inEnglish) + "2");
                EXPECT_EQ(settingsText(), before);
            } else {
                EXPECT_EQ(dialogs.errors.size(), 1u);
                const Records written = logs();
                ASSERT_EQ(written.size(), 2u);
                EXPECT_EQ(written[0].second, "waiting");
                EXPECT_EQ(written[1].second, "closed at exit");
            }
        }
    }
}

}  // namespace
}  // namespace sectavel
