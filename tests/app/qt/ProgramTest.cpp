// The program `sectavel` as real processes: one instance per user, a second start brings the
// first forward and ends at once, and a signal ends the program as the close box does.

#include <gtest/gtest.h>

#include <signal.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "QtTestMain.h"
#include "app/qt/SingleInstance.h"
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

bool anyEntryStartsWith(const fs::path& folder, const std::string& prefix) {
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().rfind(prefix, 0) == 0) return true;
    return false;
}

TEST(SingleInstance, ALaterStartAsksTheFirstToComeForward) {
    const QString name = instanceServerName(QStringLiteral("Sectavel 1.7 test"), 4242);
    SingleInstance first(name);
    ASSERT_FALSE(first.anotherRuns());
    ASSERT_TRUE(first.listen());
    int raised = 0;
    first.onRaise = [&raised] { ++raised; };
    SingleInstance second(name);
    EXPECT_TRUE(second.anotherRuns());
    QElapsedTimer waited;
    waited.start();
    while (raised == 0 && waited.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(raised, 1);
    // Another user, or another caption, is another program.
    EXPECT_NE(instanceServerName(QStringLiteral("Sectavel 1.7"), 1000), instanceServerName(QStringLiteral("Sectavel 1.7"), 1001));
}

TEST(Program, SecondStartEndsAtOnceWritingNothingAndASignalEndsTheFirstAsTheCloseBoxDoes) {
    sectavel::testing::TempFolder sockets, first, second;
    std::ofstream(first.path() / "settings.ini") << "[settaggi]\nvelmax=120\n";
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("TMPDIR"), QString::fromStdString(sockets.path().string()));  // the instances' sockets

    QProcess running;
    running.setProcessEnvironment(env);
    running.start(QStringLiteral(SECTAVEL_EXE),
                  {QStringLiteral("--dir"), QString::fromStdString(first.path().string()), QStringLiteral("--scale"),
                   QStringLiteral("1")});
    ASSERT_TRUE(running.waitForStarted(10000));
    QElapsedTimer waited;
    waited.start();
    while (!anyEntryStartsWith(sockets.path(), "sectavel-") && waited.elapsed() < 20000) QThread::msleep(50);
    ASSERT_TRUE(anyEntryStartsWith(sockets.path(), "sectavel-")) << running.readAllStandardError().toStdString();

    QProcess later;
    later.setProcessEnvironment(env);
    later.start(QStringLiteral(SECTAVEL_EXE), {QStringLiteral("--dir"), QString::fromStdString(second.path().string())});
    ASSERT_TRUE(later.waitForFinished(20000));
    EXPECT_EQ(later.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(later.exitCode(), 0);
    EXPECT_TRUE(fs::is_empty(second.path()));
    EXPECT_EQ(running.state(), QProcess::Running);

    ::kill(static_cast<pid_t>(running.processId()), SIGTERM);
    ASSERT_TRUE(running.waitForFinished(20000));
    EXPECT_EQ(running.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(running.exitCode(), 0);
    // FormDestroy ran: the settings of the exit are saved.
    const std::string saved = readFile(first.path() / "settings.ini");
    EXPECT_NE(saved.find("velmax=120"), std::string::npos) << saved;
    EXPECT_NE(saved.find("comport=7"), std::string::npos) << saved;
    EXPECT_NE(saved.find("autos=0"), std::string::npos) << saved;
}

}  // namespace
}  // namespace sectavel::qt
