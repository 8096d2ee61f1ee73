#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "journal/JournalArchive.h"
#include "platform/Platform.h"

namespace sectavel {

// The journey records on their way into the journal ([logs] of settings.ini in the program
// folder). A record that cannot be written (full or read-only storage) waits here and is written,
// in order and under the time it was closed, with the next save; the driver is told once per
// failure streak. At exit what still cannot be written is kept in the program folder
// (kPendingRecordsFile) and taken into the journal at the next start; only when that file cannot
// be written either are the records lost, and the driver is told how many.
class JournalQueue {
public:
    using Record = std::pair<std::string, std::string>;  // key (the time it was closed), value
    // Told of every record written, with the key it was written under.
    using RecordListener = std::function<void(const std::string& key, const std::string& value)>;

    // `bound` and `english` are read at each save; `onRecord` may be empty.
    JournalQueue(Platform& platform, const JournalBound& bound, std::function<bool()> english,
                 RecordListener onRecord);

    // A record closed now (a value of `recordValue`), kept until a save writes it.
    void add(std::string value);
    // Writes every waiting record; a failure keeps them and is told once until a save succeeds.
    void save();
    // The last save of the run: what cannot be written is kept for the next start, else dropped; the
    // driver is told how many, and which.
    void saveAtExit();
    // At start: the records an earlier run kept are written into the journal, under the times they
    // were closed, and their file removed; those the journal already holds (a run that ended
    // between the two) are not taken twice. While the journal cannot be written they wait as any
    // record does (and stay in their file).
    void takeKeptRecords();

    bool empty() const { return unsaved_.empty(); }
    const std::vector<Record>& unsaved() const { return unsaved_; }

private:
    bool write();  // false when the journal could not be written
    bool keepForNextStart();  // false when the records could not be kept
    std::filesystem::path keptRecordsFile() const;

    Platform& platform_;
    const JournalBound& bound_;
    std::function<bool()> english_;
    RecordListener onRecord_;
    std::vector<Record> unsaved_;
    bool failureTold_ = false;  // the driver knows the journal cannot be written
    bool keptRecordsTaken_ = false;  // the queue holds the records of the file of kept records
};

}  // namespace sectavel
