#pragma once

// The lock of a program folder: every program that writes into a program folder (settings.ini, the
// journal, logs/) holds it while it may write, so that two of them never read, change and write
// settings.ini over each other. It is an exclusive flock on `.sectavel.lock` in the folder (the
// kernel drops it when the process ends, however it ends). The holder writes who it is into the
// file ("<process id> <program>"), so that a program refused can name it.
//
// The lock file is opened without following a link and without waiting (a FIFO put in its place
// would hold a plain open forever), and it must be a plain file: anything else refuses the lock,
// and no program then runs without it.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace sectavel {

inline constexpr char kFolderLockFile[] = ".sectavel.lock";

// The lock file opened, or why it could not be.
struct LockFileOpening {
    enum class Result {
        opened,         // `descriptor` is the lock file, a plain file
        notAPlainFile,  // a link, a FIFO, a folder or a device stands at its place
        failed          // it could not be opened or made (`trouble`)
    };
    Result result = Result::failed;
    int descriptor = -1;
    std::string trouble;  // for notAPlainFile and failed: the path and the reason, in English
};

// Opens (making it, mode 0600, when missing) the lock file of a program folder. In a folder the
// user may not write in, a lock file already there still serves (opened for reading).
LockFileOpening openFolderLockFile(const std::filesystem::path& programFolder);

// Writes "<this process id> <program>" into the lock file held through `descriptor` (nothing when
// it was opened for reading only).
void recordLockHolder(int descriptor, std::string_view program);
// Who holds the lock, read from the lock file: "sectavel-cli live (process 4321)", or empty when
// the file does not say. Text from the file is checked: control characters are shown escaped.
std::string lockHolder(int descriptor);

// The held lock of a program folder; released when the object ends (or the process).
class FolderLock {
public:
    FolderLock(FolderLock&& other) noexcept;
    FolderLock& operator=(FolderLock&& other) noexcept;
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    ~FolderLock();

private:
    friend struct FolderLockAttempt takeFolderLock(const std::filesystem::path&, std::string_view);
    explicit FolderLock(int descriptor) : descriptor_(descriptor) {}
    int descriptor_ = -1;
};

struct FolderLockAttempt {
    enum class Result {
        taken,          // `lock` is held
        heldByAnother,  // another process holds the folder (`holder` says who, when it can)
        notAPlainFile,  // the lock file is not a plain file (`trouble`)
        failed          // the lock file could not be opened or locked (`trouble`)
    };
    Result result = Result::failed;
    std::optional<FolderLock> lock;
    std::string holder;
    std::string trouble;
};

// Takes the lock of a program folder at once, or tells why not; `program` is written as its holder.
FolderLockAttempt takeFolderLock(const std::filesystem::path& programFolder, std::string_view program);

// Why a program that must write into `programFolder` does not run, in English, for standard error
// (the command-line programs): the holder named, or the lock file's trouble. Empty when taken.
std::string folderLockRefusal(const FolderLockAttempt& attempt, const std::filesystem::path& programFolder);

// For a command-line program: the lock taken, or nullopt after "<program>: <why>" on standard error.
std::optional<FolderLock> lockFolderOrSay(const std::filesystem::path& programFolder, std::string_view program);

}  // namespace sectavel
