#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/AtomicFile.h"
#include "support/FileSizeLimit.h"
#include "support/TempFolder.h"

namespace sectavel {
namespace {

namespace fs = std::filesystem;

std::string readText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The pid of a process that has ended and been reaped.
pid_t deadPid() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

class AtomicFileTest : public ::testing::Test {
protected:
    testing::TempFolder folder;
    fs::path file() const { return folder.path() / "page.htm"; }
};

TEST_F(AtomicFileTest, ReplacesTheFileKeepingItsPermissionsAndItsLink) {
    writeFileAtomically(file(), "first");
    EXPECT_EQ(readText(file()), "first");
    ::chmod(file().c_str(), 0640);
    writeFileAtomically(file(), std::string("second\0x", 8));
    EXPECT_EQ(readText(file()), std::string("second\0x", 8));
    EXPECT_EQ(fs::status(file()).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    fs::create_symlink(file(), folder.path() / "link.htm");
    writeFileAtomically(folder.path() / "link.htm", "through the link");
    EXPECT_TRUE(fs::is_symlink(folder.path() / "link.htm"));
    EXPECT_EQ(readText(file()), "through the link");
    EXPECT_EQ(namesIn(folder.path()), (std::vector<std::string>{"link.htm", "page.htm"}));
}

// A write that fails at any step leaves the old file as it was and no temporary file behind.
TEST_F(AtomicFileTest, FailedWriteLeavesTheOldFileAndNoTemporaryFile) {
    writeFileAtomically(file(), "old");
    {
        testing::FileSizeLimit fullDisk(16);  // the write itself fails (as on a full disk)
        EXPECT_THROW(writeFileAtomically(file(), std::string(4096, 'x')), FileWriteError);
    }
    EXPECT_EQ(readText(file()), "old");
    EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"page.htm"});

    // The rename fails: a folder with something in it stands where the file goes.
    fs::create_directories(folder.path() / "busy" / "inside");
    EXPECT_THROW(writeFileAtomically(folder.path() / "busy", "data"), FileWriteError);
    EXPECT_EQ(namesIn(folder.path()), (std::vector<std::string>{"busy", "page.htm"}));

    // No temporary file can be created: the folder is missing.
    EXPECT_THROW(writeFileAtomically(folder.path() / "missing" / "page.htm", "data"), FileWriteError);
}

// A throwaway folder's files skip the waits for the storage; its neighbours, and every folder once
// it is let go, keep them. The file is replaced all the same.
TEST_F(AtomicFileTest, OnlyTheScratchFolderAndItsSubfoldersSkipTheSync) {
    const fs::path scratch = folder.path() / "scratch";
    fs::create_directories(scratch / "logs");
    fs::create_directories(folder.path() / "scratch-2");
    setScratchFolder(scratch / "");  // a trailing separator names the same folder
    EXPECT_FALSE(writesWaitForStorage(scratch));
    EXPECT_FALSE(writesWaitForStorage(scratch / "logs"));
    EXPECT_FALSE(writesWaitForStorage(scratch / "logs" / ".."));
    EXPECT_TRUE(writesWaitForStorage(folder.path() / "scratch-2"));
    EXPECT_TRUE(writesWaitForStorage(folder.path()));
    EXPECT_TRUE(writesWaitForStorage(scratch / ".."));

    writeFileAtomically(scratch / "settings.ini", "old");
    writeFileAtomically(scratch / "settings.ini", "new");
    EXPECT_EQ(readText(scratch / "settings.ini"), "new");
    EXPECT_EQ(namesIn(scratch), (std::vector<std::string>{"logs", "settings.ini"}));

    setScratchFolder({});
    EXPECT_TRUE(writesWaitForStorage(scratch));
}

TEST_F(AtomicFileTest, RemovesOnlyTheTemporaryFilesOfDeadProcesses) {
    const std::string dead = std::to_string(deadPid());
    const std::string alive = std::to_string(::getpid());
    const std::vector<std::string> stale = {".settings.ini." + dead + ".0.tmp", ".SectavelLog.htm." + dead + ".12.tmp"};
    const std::vector<std::string> kept = {
        ".settings.ini." + alive + ".3.tmp",  // a write in progress
        "settings.ini." + dead + ".0.tmp",    // not our pattern: no leading dot
        ".settings.ini." + dead + ".tmp",     // no serial number
        ".settings.ini.x" + dead + ".0.tmp",  // not a pid
        "." + dead + ".0.tmp",                // no file name
        "notes.tmp",
        "settings.ini",
    };
    for (const auto& name : stale) std::ofstream(folder.path() / name) << "half a file";
    for (const auto& name : kept) std::ofstream(folder.path() / name) << "keep";
    // A folder or a link with such a name is never removed.
    fs::create_directory(folder.path() / (".logs." + dead + ".1.tmp"));
    fs::create_symlink(folder.path() / "settings.ini", folder.path() / (".link." + dead + ".2.tmp"));

    EXPECT_EQ(removeStaleTemporaryFiles(folder.path()), stale.size());
    for (const auto& name : stale) EXPECT_FALSE(fs::exists(folder.path() / name)) << name;
    for (const auto& name : kept) EXPECT_TRUE(fs::exists(folder.path() / name)) << name;
    EXPECT_TRUE(fs::is_directory(folder.path() / (".logs." + dead + ".1.tmp")));
    EXPECT_TRUE(fs::is_symlink(folder.path() / (".link." + dead + ".2.tmp")));

    EXPECT_EQ(removeStaleTemporaryFiles(folder.path() / "no such folder"), 0u);
}

}  // namespace
}  // namespace sectavel
