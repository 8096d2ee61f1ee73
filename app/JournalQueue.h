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
// failure streak. At exit what still cannot be written is lost, and the driver is told how many.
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
    // The last save of the run: what cannot be written is dropped, and the driver told how many.
    void saveAtExit();

    bool empty() const { return unsaved_.empty(); }
    const std::vector<Record>& unsaved() const { return unsaved_; }

private:
    bool write();  // false when the journal could not be written

    Platform& platform_;
    const JournalBound& bound_;
    std::function<bool()> english_;
    RecordListener onRecord_;
    std::vector<Record> unsaved_;
    bool failureTold_ = false;  // the driver knows the journal cannot be written
};

}  // namespace sectavel
