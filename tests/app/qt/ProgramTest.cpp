// The program `sectavel` as real processes: one instance per program folder, a second start on it
// brings the first forward and ends at once, and a signal ends the program as the close box does.

#include <gtest/gtest.h>

#include <signal.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "QtTestMain.h"
#include "support/TempFolder.h"

namespace sectavel::qt {
namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::size_t entriesIn(const fs::path& folder) {
    std::error_code ec;
    std::size_t count = 0;
    for (fs::directory_iterator entry(folder, ec), last; !ec && entry != last; entry.increment(ec)) ++count;
    return count;
}

std::map<fs::path, fs::file_time_type> filesIn(const fs::path& folder) {
    std::map<fs::path, fs::file_time_type> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) files[entry.path()] = entry.last_write_time();
    return files;
}

// Waits until the program has written `text` on standard error; what it wrote so far in `seen`.
bool waitForError(QProcess& program, const std::string& text, std::string& seen) {
    QElapsedTimer waited;
    waited.start();
    while (seen.find(text) == std::string::npos && waited.elapsed() < 20000) {
        program.waitForReadyRead(100);
        seen += program.readAllStandardError().toStdString();
    }
    return seen.find(text) != std::string::npos;
}

void startWindow(QProcess& program, const QProcessEnvironment& env, const fs::path& folder) {
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(SECTAVEL_EXE),
                  {QStringLiteral("--dir"), QString::fromStdString(folder.string()), QStringLiteral("--scale"),
                   QStringLiteral("1")});
}

// One program per program folder: a second start on the folder brings the first forward and ends
// at once, writing nothing; a start on another folder opens its own window.
TEST(Program, ASecondStartOnTheFolderRaisesTheFirstAnotherFolderRunsAndASignalEndsBothAsTheCloseBoxDoes) {
    sectavel::testing::TempFolder runtime, first, second;
    std::ofstream(first.path() / "settings.ini") << "[settaggi]\nvelmax=120\n";
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("SECTAVEL_REPORT_FIRST_FRAME"), QStringLiteral("1"));  // "first frame": the window is up
    fs::permissions(runtime.path(), fs::perms::owner_all);
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString(runtime.path().string()));
    const fs::path sockets = runtime.path() / "sectavel";

    QProcess running;
    startWindow(running, env, first.path());
    std::string told;
    ASSERT_TRUE(waitForError(running, "first frame", told)) << told;
    EXPECT_EQ(entriesIn(sockets), 1u);

    const auto before = filesIn(first.path());
    QProcess later;
    startWindow(later, env, first.path() / ".");  // another name of the same folder
    ASSERT_TRUE(later.waitForFinished(20000));
    EXPECT_EQ(later.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(later.exitCode(), 0);
    EXPECT_EQ(later.readAllStandardError().toStdString(), "");
    EXPECT_TRUE(waitForError(running, "brought forward by a later start", told)) << told;
    EXPECT_EQ(filesIn(first.path()), before);
    EXPECT_EQ(running.state(), QProcess::Running);

    QProcess elsewhere;
    startWindow(elsewhere, env, second.path());
    std::string toldElsewhere;
    ASSERT_TRUE(waitForError(elsewhere, "first frame", toldElsewhere)) << toldElsewhere;
    EXPECT_EQ(entriesIn(sockets), 2u);
    EXPECT_EQ(running.state(), QProcess::Running);

    for (QProcess* program : {&running, &elsewhere}) {
        ::kill(static_cast<pid_t>(program->processId()), SIGTERM);
        ASSERT_TRUE(program->waitForFinished(20000));
        EXPECT_EQ(program->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program->exitCode(), 0);
    }
    // FormDestroy ran: the settings of the exit are saved; the ended holders left no socket.
    const std::string saved = readFile(first.path() / "settings.ini");
    EXPECT_NE(saved.find("velmax=120"), std::string::npos) << saved;
    EXPECT_NE(saved.find("comport=7"), std::string::npos) << saved;
    EXPECT_NE(saved.find("autos=0"), std::string::npos) << saved;
    EXPECT_TRUE(fs::exists(second.path() / "settings.ini"));
    EXPECT_EQ(entriesIn(sockets), 0u);
}

// A signal while a box waits for an answer ends the program all the same: the box at start (a
// settings.ini that cannot be read in full) closes, its words go on standard error, no window
// opens, and the file is left as it was, the journey records in it kept for the next start.
TEST(Program, ASignalEndsTheProgramWhileABoxWaitsAtStart) {
    sectavel::testing::TempFolder dir;
    using namespace std::string_literals;
    const std::string unreadable = "[settaggi]\nvelmax=110\n[logs]\n16/12/2026 10:00:00=46006.41;45.1;9.1;45.2;9.2;97;12.3;46006.42\n\0tail\n"s;
    std::ofstream(dir.path() / "settings.ini", std::ios::binary) << unreadable;
    fs::create_directory(dir.path() / "sockets");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("TMPDIR"), QString::fromStdString((dir.path() / "sockets").string()));
    // The first frame painted is the box's: the main window opens only after it.
    env.insert(QStringLiteral("SECTAVEL_REPORT_FIRST_FRAME"), QStringLiteral("1"));
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(SECTAVEL_EXE), {QStringLiteral("--dir"), QString::fromStdString(dir.path().string())});
    ASSERT_TRUE(program.waitForStarted(10000));
    QByteArray err;
    QElapsedTimer waited;
    waited.start();
    while (!err.contains("first frame") && waited.elapsed() < 20000) {
        program.waitForReadyRead(100);
        err += program.readAllStandardError();
    }
    ASSERT_TRUE(err.contains("first frame")) << err.toStdString();

    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(20000)) << "the program still waits for its box";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    err += program.readAllStandardError();
    EXPECT_TRUE(err.contains("sectavel: Impossibile leggere per intero settings.ini")) << err.toStdString();
    EXPECT_EQ(readFile(dir.path() / "settings.ini"), unreadable);
}

// The window on the real serial path: sectavel-sim plays a capture on a pseudo-terminal, START is
// pressed by --start, the receiver thread's hand-offs are served by the window's event loop, and a
// SIGTERM in the middle of the drive still writes the stretch's journey record.
TEST(Program, DrivesFromTheSerialReceiverAndASignalKeepsTheStretch) {
    sectavel::testing::TempFolder dir;
    QProcess sim;
    sim.start(QStringLiteral(SECTAVEL_SIM),
              {QStringLiteral("play"), QStringLiteral(SECTAVEL_TEST_DATA "/nmea/drives/excerpt_reno_022524-023924.nmea")});
    ASSERT_TRUE(sim.waitForReadyRead(10000));
    const std::string port = sim.readLine().trimmed().toStdString();
    ASSERT_FALSE(port.empty());
    std::ofstream(dir.path() / "settings.ini") << "[settaggi]\ncomport=4\ncomportopt=1\nenglish=1\nlog=1\n[ports]\n4="
                                               << port << "\n";
    fs::create_directory(dir.path() / "runtime");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QString::fromStdString((dir.path() / "runtime").string()));
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(SECTAVEL_EXE),
                  {QStringLiteral("--dir"), QString::fromStdString(dir.path().string()), QStringLiteral("--start")});
    ASSERT_TRUE(program.waitForStarted(10000));
    QThread::sleep(25);
    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(20000));
    EXPECT_EQ(program.exitCode(), 0);
    sim.terminate();
    sim.waitForFinished(5000);

    // One record "end=start;lat;lon;lat;lon;average;distance;end"; the capture drives at 71 to 107 km/h.
    const std::string saved = readFile(dir.path() / "settings.ini");
    const auto logs = saved.find("[logs]");
    ASSERT_NE(logs, std::string::npos) << saved;
    std::stringstream record(saved.substr(saved.find('=', logs) + 1));
    std::string field;
    for (int i = 0; i < 6; ++i) std::getline(record, field, ';');
    EXPECT_GT(std::stoi(field), 65) << saved;
    EXPECT_LT(std::stoi(field), 112) << saved;
}

}  // namespace
}  // namespace sectavel::qt
