// The lock of a program folder on real files: who holds it is told, and nothing but a plain file
// serves as the lock file (a link, a FIFO or a folder in its place refuses the lock, at once).

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "program/FolderLock.h"
#include "support/TempFolder.h"

namespace sectavel {
namespace {

namespace fs = std::filesystem;
using Result = FolderLockAttempt::Result;

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(FolderLock, TheHolderIsNamedAndTheFolderFreedWhenItEnds) {
    testing::TempFolder folder;
    FolderLockAttempt first = takeFolderLock(folder.path(), "sectavel-cli live");
    ASSERT_EQ(first.result, Result::taken) << first.trouble;
    struct stat status {};
    ASSERT_EQ(::stat((folder.path() / kFolderLockFile).c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);

    const FolderLockAttempt second = takeFolderLock(folder.path(), "sectavel-cli replay");
    EXPECT_EQ(second.result, Result::heldByAnother);
    EXPECT_FALSE(second.lock);
    const std::string holder = "sectavel-cli live (process " + std::to_string(::getpid()) + ")";
    EXPECT_EQ(second.holder, holder);
    EXPECT_EQ(folderLockRefusal(second, folder.path()),
              "the program folder " + folder.path().string() + " is in use by " + holder +
                  "; nothing written, try again once it has ended");

    first.lock.reset();
    const FolderLockAttempt third = takeFolderLock(folder.path(), "sectavel-cli replay");
    EXPECT_EQ(third.result, Result::taken);
    EXPECT_EQ(readFile(folder.path() / kFolderLockFile), std::to_string(::getpid()) + " sectavel-cli replay\n");
}

// What an older program, or anyone, left in the lock file is shown checked, or not at all.
TEST(FolderLock, WhatTheLockFileSaysOfItsHolderIsChecked) {
    struct Case {
        const char* name;
        std::string text;
        std::string holder;
    };
    const std::vector<Case> cases{
        {"plain", "4321 sectavel\n", "sectavel (process 4321)"},
        {"controls escaped", "4321 sec\x1b[2J\xe2\x80\xaetavel\n", "sec\\x1b[2J\\u202etavel (process 4321)"},
        {"empty", "", ""},
        {"no process", "sectavel\n", ""},
        {"not a number", "12ab sectavel\n", ""},
        {"no name", "4321 \n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempFolder folder;
        std::ofstream(folder.path() / kFolderLockFile, std::ios::binary) << c.text;
        const int held = ::open((folder.path() / kFolderLockFile).c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
        const FolderLockAttempt attempt = takeFolderLock(folder.path(), "sectavel-cli replay");
        EXPECT_EQ(attempt.result, Result::heldByAnother);
        EXPECT_EQ(attempt.holder, c.holder);
        EXPECT_NE(folderLockRefusal(attempt, folder.path()).find("is in use by"), std::string::npos);
        ::close(held);
    }
}

// A link (to a file, or to nothing), a FIFO or a folder at the lock file's place: the lock is
// refused at once, and nothing a link names is made or changed.
TEST(FolderLock, NothingButAPlainFileServesAsTheLockFile) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& lockFile, const fs::path& elsewhere)> put;
    };
    const std::vector<Case> cases{
        {"link to a file",
         [](const fs::path& lockFile, const fs::path& elsewhere) {
             std::ofstream(elsewhere / "target") << "kept\n";
             fs::create_symlink(elsewhere / "target", lockFile);
         }},
        {"link to nothing",
         [](const fs::path& lockFile, const fs::path& elsewhere) { fs::create_symlink(elsewhere / "missing", lockFile); }},
        {"FIFO", [](const fs::path& lockFile, const fs::path&) { ASSERT_EQ(::mkfifo(lockFile.c_str(), 0600), 0); }},
        {"FIFO others may not write", [](const fs::path& lockFile, const fs::path&) { ASSERT_EQ(::mkfifo(lockFile.c_str(), 0400), 0); }},
        {"folder", [](const fs::path& lockFile, const fs::path&) { fs::create_directory(lockFile); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempFolder folder, elsewhere;
        const fs::path lockFile = folder.path() / kFolderLockFile;
        c.put(lockFile, elsewhere.path());
        const FolderLockAttempt attempt = takeFolderLock(folder.path(), "sectavel-cli replay");
        EXPECT_EQ(attempt.result, Result::notAPlainFile) << attempt.trouble;
        EXPECT_FALSE(attempt.lock);
        EXPECT_NE(attempt.trouble.find(lockFile.string()), std::string::npos) << attempt.trouble;
        EXPECT_NE(folderLockRefusal(attempt, folder.path()).find("remove it and try again"), std::string::npos);
        if (fs::exists(elsewhere.path() / "target")) {
            EXPECT_EQ(readFile(elsewhere.path() / "target"), "kept\n");
        }
        EXPECT_FALSE(fs::exists(elsewhere.path() / "missing"));
    }
}

}  // namespace
}  // namespace sectavel
