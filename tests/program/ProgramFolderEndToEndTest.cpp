// The program folder as the programs meet it, with the real programs: every program that writes it
// holds its lock (a second one is refused and names the holder, and no record is lost), what they
// make there is the user's alone, and a write past the user's file-size limit takes the
// could-not-save path instead of killing the program.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "program/FolderLock.h"
#include "settings/SettingsFile.h"
#include "support/NmeaBuilder.h"
#include "support/OverpassServer.h"
#include "support/TempFolder.h"

namespace sectavel {
namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string shellQuoted(const fs::path& path) { return "'" + path.string() + "'"; }

struct ProgramRun {
    int status = -1;
    std::string out, err;
};

// Runs a shell command line with its output and error captured in files of `scratch`.
ProgramRun runCommand(const std::string& command, const fs::path& scratch, const std::string& name = "run") {
    const fs::path out = scratch / (name + ".out"), err = scratch / (name + ".err");
    const int raw = std::system((command + " >" + shellQuoted(out) + " 2>" + shellQuoted(err)).c_str());
    ProgramRun run;
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = readFile(out);
    run.err = readFile(err);
    return run;
}

std::size_t journalRecords(const fs::path& folder) {
    return SettingsFile::open(folder / "settings.ini").entries("logs").size();
}

std::size_t countOf(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// A drive of `stretches` monitored stretches, START to STOP, each leaving one journal record
// (recording on, automatic search off): 1 Hz fixes northbound at 100 km/h.
std::string stretchesScript(int stretches) {
    std::ostringstream script;
    int second = 0;
    double lat = 44.5;
    for (int s = 0; s < stretches; ++s) {
        script << "!" << second * 1000 + 100 << " START\n";
        for (int i = 0; i < 8; ++i, ++second) {
            lat += 100.0 / 3.6 / 111'134.0;
            script << "@" << second * 1000 + 500 << "\n"
                   << testing::gsaSentence("0.9") << "\n"
                   << testing::rmcSentence(lat, 11.3, 100.0, 0.0) << "\n";
        }
        script << "!" << second * 1000 + 600 << " STOP\n";
        ++second;
    }
    return script.str();
}

constexpr char kRecordingSettings[] = "[settaggi]\nvelmax=130\nenglish=1\nlog=1\n";

class ProgramFolderEndToEnd : public ::testing::Test {
protected:
    void SetUp() override { std::ofstream(folder.path() / "settings.ini") << kRecordingSettings; }
    ProgramRun replay(const std::string& script, const std::string& name = "replay") {
        const fs::path input = scratch.path() / (name + ".replay");
        std::ofstream(input, std::ios::binary) << script;
        return runCommand(std::string("'") + SECTAVEL_CLI + "' replay --format json --dir " + shellQuoted(folder.path()) +
                              " " + shellQuoted(input),
                          scratch.path(), name);
    }

    testing::TempFolder folder, scratch;
};

// A folder another program holds is refused by the replay, live and the gantry tools alike: the
// holder is named, nothing is written, and the program ends with status 1. Once the holder has
// ended, the same replay writes its records.
TEST_F(ProgramFolderEndToEnd, AFolderAnotherProgramHoldsIsRefusedNamingIt) {
    const std::string before = readFile(folder.path() / "settings.ini");
    std::optional<FolderLock> held = takeFolderLock(folder.path(), "sectavel").lock;
    ASSERT_TRUE(held);
    const std::string holder = "in use by sectavel (process " + std::to_string(::getpid()) + ")";

    const testing::OverpassServer server(scratch.path() / "requests.jsonl");
    const fs::path extract = fs::path(SECTAVEL_TEST_DATA) / "osm" / "dual_carriageway.osm";
    struct Case {
        const char* who;
        std::string command;
    };
    const std::vector<Case> cases{
        {"sectavel-cli replay", ""},
        {"sectavel-cli live", std::string("'") + SECTAVEL_CLI + "' live --dir " + shellQuoted(folder.path()) + " </dev/null"},
        {"sectavel-gantries import",
         std::string("'") + SECTAVEL_GANTRIES + "' import " + shellQuoted(extract) + " --into " + shellQuoted(folder.path())},
        {"sectavel-gantries update", std::string("'") + SECTAVEL_GANTRIES + "' update --area IT --into " +
                                         shellQuoted(folder.path()) + " --server " + server.url("ok/warning_sign_section.osm")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.who);
        const ProgramRun run = c.command.empty() ? replay(stretchesScript(2)) : runCommand(c.command, scratch.path());
        EXPECT_EQ(run.status, 1) << run.out << run.err;
        EXPECT_NE(run.err.find(std::string(c.who) + ": the program folder " + folder.path().string() + " is " + holder),
                  std::string::npos)
            << run.err;
        EXPECT_EQ(readFile(folder.path() / "settings.ini"), before);
    }

    held.reset();
    const ProgramRun run = replay(stretchesScript(2));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(journalRecords(folder.path()), 2u);
}

// Two replays started together on one folder: each either writes all its records or is refused
// and says so; none is lost between them.
TEST_F(ProgramFolderEndToEnd, TwoReplaysOnOneFolderLoseNoRecord) {
    constexpr int kStretches = 40;
    const fs::path input = scratch.path() / "drive.replay";
    std::ofstream(input, std::ios::binary) << stretchesScript(kStretches);
    const std::string one = std::string("'") + SECTAVEL_CLI + "' replay --format json --dir " + shellQuoted(folder.path()) +
                            " " + shellQuoted(input);
    const fs::path a = scratch.path() / "a", b = scratch.path() / "b";
    const std::string both = "(" + one + " >" + shellQuoted(a.string() + ".out") + " 2>" + shellQuoted(a.string() + ".err") +
                             "; echo $? >" + shellQuoted(a.string() + ".status") + ") & (" + one + " >" +
                             shellQuoted(b.string() + ".out") + " 2>" + shellQuoted(b.string() + ".err") + "; echo $? >" +
                             shellQuoted(b.string() + ".status") + ") & wait";
    ASSERT_EQ(std::system(both.c_str()), 0);
    std::size_t written = 0;
    for (const fs::path& run : {a, b}) {
        const int status = std::stoi(readFile(run.string() + ".status"));
        const std::string out = readFile(run.string() + ".out");
        if (status == 0) {
            EXPECT_EQ(countOf(out, "\"event\":\"record\""), static_cast<std::size_t>(kStretches));
            written += kStretches;
        } else {
            EXPECT_EQ(status, 1);
            EXPECT_NE(readFile(run.string() + ".err").find("in use by sectavel-cli replay (process "), std::string::npos);
        }
    }
    EXPECT_GE(written, static_cast<std::size_t>(kStretches));
    EXPECT_EQ(journalRecords(folder.path()), written);
}

mode_t modeOf(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

// What the programs make in a folder is the user's alone, and what an older version left open is
// closed at the next start; a file the programs do not own, and whatever a link names, stay.
TEST_F(ProgramFolderEndToEnd, WhatTheProgramsKeepThereIsTheUsersAlone) {
    const mode_t savedMask = ::umask(022);
    fs::create_directory(folder.path() / "logs");
    fs::permissions(folder.path() / "logs", fs::perms(0755));
    std::ofstream(folder.path() / "logs" / "journal-2025.ini") << "[logs]\n";
    fs::permissions(folder.path() / "logs" / "journal-2025.ini", fs::perms(0644));
    std::ofstream(folder.path() / "logs" / "notes.txt") << "mine\n";
    fs::permissions(folder.path() / "logs" / "notes.txt", fs::perms(0644));
    std::ofstream(scratch.path() / "elsewhere.htm") << "page\n";
    fs::permissions(scratch.path() / "elsewhere.htm", fs::perms(0644));
    fs::create_symlink(scratch.path() / "elsewhere.htm", folder.path() / "logs" / "titoloLog.bmp");
    fs::permissions(folder.path() / "settings.ini", fs::perms(0644));
    fs::permissions(folder.path(), fs::perms(0755));

    const ProgramRun run = replay(stretchesScript(1) + "");
    ::umask(savedMask);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(journalRecords(folder.path()), 1u);
    EXPECT_EQ(modeOf(folder.path() / "settings.ini"), 0600u);
    EXPECT_EQ(modeOf(folder.path() / ".sectavel.lock"), 0600u);
    EXPECT_EQ(modeOf(folder.path() / "logs"), 0700u);
    EXPECT_EQ(modeOf(folder.path() / "logs" / "journal-2025.ini"), 0600u);
    EXPECT_EQ(modeOf(folder.path() / "logs" / "notes.txt"), 0644u);     // not the programs' file
    EXPECT_EQ(modeOf(scratch.path() / "elsewhere.htm"), 0644u);         // a link is not followed
    EXPECT_EQ(modeOf(folder.path()), 0755u);                            // a folder the user named
}

// Under a file-size limit (ulimit -f) that settings.ini has reached, the journal's save fails as
// on a full storage: the program goes on, tells it, and ends normally, instead of being killed
// by SIGXFSZ.
TEST_F(ProgramFolderEndToEnd, AFileSizeLimitTakesTheCouldNotSavePath) {
    {
        std::ofstream settings(folder.path() / "settings.ini", std::ios::app);
        settings << "; " << std::string(2000, 'x') << "\n";
    }
    const std::string before = readFile(folder.path() / "settings.ini");
    const fs::path input = scratch.path() / "drive.replay";
    std::ofstream(input, std::ios::binary) << stretchesScript(1);
    int pipe[2];
    ASSERT_EQ(::pipe2(pipe, O_CLOEXEC), 0);  // a pipe: the limit is of files, the output must go whole
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // As a shell's ulimit -f leaves it: the limit, and SIGXFSZ at its default (it ends the process).
        ::signal(SIGXFSZ, SIG_DFL);
        const rlimit limit{before.size(), before.size()};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::dup2(pipe[1], STDOUT_FILENO);
        ::dup2(pipe[1], STDERR_FILENO);
        ::execl(SECTAVEL_CLI, SECTAVEL_CLI, "replay", "--format", "json", "--dir", folder.path().c_str(), input.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pipe[1]);
    std::string told;
    char buffer[4096];
    for (ssize_t got; (got = ::read(pipe[0], buffer, sizeof buffer)) > 0;) told.append(buffer, static_cast<std::size_t>(got));
    ::close(pipe[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_FALSE(WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status) << "\n" << told;
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_NE(told.find("\"event\":\"error\""), std::string::npos) << told;
    EXPECT_NE(told.find("could not be saved"), std::string::npos) << told;
    EXPECT_EQ(readFile(folder.path() / "settings.ini"), before);
}

}  // namespace
}  // namespace sectavel
