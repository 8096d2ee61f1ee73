#include "app/qt/QtPlatform.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QEventLoop>
#include <QMessageBox>
#include <QTimer>
#include <QUrl>

#include <cstdio>

namespace sectavel::qt {

namespace {
// Processes the window's events for the given time, sleeping while there are none.
void processEventsFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}
}  // namespace

void QtEventPump::processEvents() {
    if (sinceLast_.isValid()) {
        const qint64 left = kFrameMs - sinceLast_.elapsed();
        if (left > 0) processEventsFor(static_cast<int>(left));
    }
    QCoreApplication::processEvents();
    sinceLast_.start();
}

void QtClock::sleepMs(unsigned ms) { processEventsFor(static_cast<int>(ms)); }

Answer QtDialogs::message(const std::string& caption, const std::string& text, Buttons buttons) {
    QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(caption), QString::fromStdString(text),
                    buttons == Buttons::YesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok, owner_);
    box.setWindowModality(Qt::WindowModal);
    const int chosen = box.exec();
    if (buttons == Buttons::Ok) return Answer::Ok;
    return chosen == QMessageBox::Yes ? Answer::Yes : Answer::No;
}

void QtDialogs::reportError(const std::string& text) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Sectavel"), QString::fromStdString(text),
                    QMessageBox::Ok, owner_);
    box.exec();
}

void QtDialogs::note(const std::string& text) {
    std::fprintf(stderr, "sectavel: %s\n", text.c_str());
    std::fflush(stderr);
}

void QtDialogs::openPage(const std::filesystem::path& page) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(page.string())));
}

}  // namespace sectavel::qt
