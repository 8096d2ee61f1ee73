// sectavel: the average-speed monitor's window.

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QMetaObject>
#include <QCommandLineParser>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <optional>

#include "app/MainWindow.h"
#include "app/Texts.h"
#include "app/qt/EventLoopWaits.h"
#include "app/qt/Layout.h"
#include "app/qt/MainView.h"
#include "app/qt/QtPlatform.h"
#include "common/NumberText.h"
#include "program/FolderLock.h"
#include "program/InstanceLock.h"
#include "program/LinuxDevices.h"
#include "program/ProgramFolder.h"
#include "program/PrivateFolder.h"
#include "program/ProgramSettings.h"
#include "program/WritingProcess.h"
#include "settings/SettingsFile.h"
#include "settings/SettingsKeys.h"

namespace {

// The receiver's hand-off is served from the Qt event loop, which is what processing the
// window's events means here: serving it needs no further processing.
class NothingMoreToProcess : public sectavel::EventPump {
public:
    void processEvents() override {}
};

int signalPipe[2] = {-1, -1};

void onSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

// SIGTERM, SIGINT and SIGHUP end the program as the close box does, with nobody to answer a box:
// a box open at that moment closes (its text goes on standard error), and none is shown any more,
// at start or on the way out, so the program ends without waiting for a person.
void endOnSignals(sectavel::qt::MainView& view, sectavel::qt::QtDialogs& dialogs) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &view);
    QObject::connect(notifier, &QSocketNotifier::activated, &view, [&view, &dialogs] {
        char byte = 0;
        [[maybe_unused]] const auto read = ::read(signalPipe[0], &byte, 1);
        dialogs.endWithoutBoxes();
        view.close();
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(number, &action, nullptr);
}

// With SECTAVEL_REPORT_FIRST_FRAME set, the program writes "first frame <seconds>" on standard
// error once its first paint is done, in the monotonic clock's seconds (CLOCK_MONOTONIC), so a
// benchmark can compare it with the moment it started the program.
class FirstFrameReport : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !seen_) {
            seen_ = true;
            QTimer::singleShot(0, this, [] {
                timespec now{};
                ::clock_gettime(CLOCK_MONOTONIC, &now);
                std::fprintf(stderr, "first frame %lld.%09ld\n", static_cast<long long>(now.tv_sec), now.tv_nsec);
                std::fflush(stderr);
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool seen_ = false;
};

std::optional<double> scaleFrom(const QString& text) {
    const auto value = sectavel::parseReal(text.toStdString());
    if (!value || *value < 0.5 || *value > 20.0) return std::nullopt;
    return value;
}

}  // namespace

int main(int argc, char* argv[]) {
    using namespace sectavel;
    // On X11 the window's frames go to the server in the connection itself, not through shared
    // memory, which would make every frame wait for the server's answer that the last one was
    // taken (a round trip, two wake-ups a second). The frames are small: the radar's picture and
    // a few texts a second. Whoever sets the variable keeps the choice.
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM")) qputenv("QT_XCB_NO_MITSHM", "1");
    ignoreFileSizeSignal();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("sectavel"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Average speed over section control"));
    parser.addHelpOption();
    const QCommandLineOption dirOption(QStringLiteral("dir"),
                                       QStringLiteral("Program folder (settings.ini, logs/, sounds/). Default: this program's "
                                                      "folder when settings.ini or sounds/ stand there, else "
                                                      "$XDG_CONFIG_HOME/sectavel."),
                                       QStringLiteral("DIR"));
    const QCommandLineOption scaleOption(QStringLiteral("scale"), QStringLiteral("Scale factor of the window."),
                                         QStringLiteral("FACTOR"));
    const QCommandLineOption fullOption(QStringLiteral("fullscreen"),
                                        QStringLiteral("Fill the screen (F11 switches)."));
    const QCommandLineOption startOption(QStringLiteral("start"),
                                         QStringLiteral("Press START once the window is shown."));
    parser.addOptions({dirOption, scaleOption, fullOption, startOption});
    parser.process(app);

    ProgramFolders folders;
    try {
        folders = chooseProgramFolders(parser.isSet(dirOption)
                                           ? std::optional<std::filesystem::path>(parser.value(dirOption).toStdString())
                                           : std::nullopt);
    } catch (const ProgramFolderError& e) {
        std::fprintf(stderr, "sectavel: %s\n", e.what());
        return 2;
    }
    const std::filesystem::path& folder = folders.program;

    // One program per program folder: a second start on it brings the first forward and ends,
    // reading and writing nothing. A folder that cannot be locked is never written unguarded: the
    // program says why in the driver's language and does not start.
    InstanceStart instance = startInstance(folder);
    if (instance.role == InstanceStart::Role::raised) return 0;
    if (instance.role == InstanceStart::Role::running || instance.role == InstanceStart::Role::refused) {
        const bool english = SettingsFile::open(folder / kSettingsFileName)
                                 .readBool(settings::settaggi::kSection, settings::settaggi::kEnglish, false);
        std::string why;
        if (instance.role == InstanceStart::Role::running)
            why = texts::filledIn(texts::kFolderInUse, english, folder.string(),
                                  instance.holder.empty() ? std::string("sectavel") : instance.holder);
        else if (instance.lockFileNotPlain)
            why = texts::filledIn(texts::kLockFileNotPlain, english, (folder / kFolderLockFile).string());
        else
            why = texts::filledIn(texts::kFolderNotLocked, english, folder.string(), instance.trouble);
        std::fprintf(stderr, "sectavel: %s\n", why.c_str());
        std::fflush(stderr);
        qt::QtDialogs refusal;
        refusal.reportError(why);
        return instance.role == InstanceStart::Role::running ? 0 : 1;
    }
    if (!instance.trouble.empty()) std::fprintf(stderr, "sectavel: %s\n", instance.trouble.c_str());
    keepProgramFolderPrivate(folder, folders.usersOwn);

    std::optional<double> scale;
    if (parser.isSet(scaleOption)) {
        scale = scaleFrom(parser.value(scaleOption));
        if (!scale) {
            std::fprintf(stderr, "sectavel: --scale takes a factor between 0.5 and 20\n");
            return 2;
        }
    }
    if (!scale) {
        const SettingsFile ini = SettingsFile::open(folder / "settings.ini");
        scale = scaleFrom(QString::fromStdString(ini.readString(settings::view::kSection, settings::view::kScale, "")));
    }
    {
        // Whatever asked for the scale, the window stays within the screen.
        const QScreen* screen = QGuiApplication::primaryScreen();
        const QSize available = screen ? screen->availableGeometry().size() : QSize(800, 480);
        scale = scale ? qt::scaleWithin(*scale, available) : qt::defaultScale(available);
    }

    if (qEnvironmentVariableIsSet("SECTAVEL_REPORT_FIRST_FRAME")) app.installEventFilter(new FirstFrameReport(&app));
    qt::loadStandInFonts();
    qt::QtClock clock;
    qt::QtEventPump pump;
    qt::QtDialogs dialogs;
    // Posted on the receiver thread, served on the window thread by the event loop. The context
    // outlives the devices, whose receiver thread is stopped and joined first.
    QObject handOffContext;
    NothingMoreToProcess servedFromTheLoop;
    LinuxDevices* wired = nullptr;
    LinuxDevices devices(
        folder, servedFromTheLoop,
        [&handOffContext, &wired] {
            QMetaObject::invokeMethod(&handOffContext, [&wired] { if (wired) wired->serveReceiver(); },
                                      Qt::QueuedConnection);
        },
        recordNmeaFrom(folder / "settings.ini"));
    wired = &devices;
    // The receiver's hand-off does not wake a window thread asleep in its event loop.
    const qt::EventLoopWaits loopWaits([&devices](bool waits) { devices.windowWaits(waits); });
    Platform platform{clock, pump, devices.speaker(), dialogs, folder, folders.sounds};

    TForm1 form(platform, devices.devices(), devices.receiverShare());
    qt::MainView view(form, *scale);
    dialogs.setOwner(&view);
    view.onEndRequested = [] { QCoreApplication::quit(); };
    if (instance.lock && instance.lock->raiseDescriptor() >= 0) {
        auto* raises = new QSocketNotifier(instance.lock->raiseDescriptor(), QSocketNotifier::Read, &view);
        QObject::connect(raises, &QSocketNotifier::activated, &view, [&view, &instance] {
            if (!instance.lock->takeRaises()) return;
            std::fprintf(stderr, "sectavel: brought forward by a later start\n");
            std::fflush(stderr);
            view.bringForward();
        });
    }
    endOnSignals(view, dialogs);

    form.FormCreate();
    // A signal during FormCreate (a box at start) has already ended the program: no window opens.
    if (!view.endRequested()) {
        if (parser.isSet(fullOption)) {
            view.setFullScreenMode(true);
        } else {
            view.show();
        }
        if (parser.isSet(startOption)) QTimer::singleShot(0, &view, [&view] { view.pressStart(); });
    }

    if (!view.endRequested()) QApplication::exec();
    view.finish();
    return 0;
}
