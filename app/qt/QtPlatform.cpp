#include "app/qt/QtPlatform.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QEventLoop>
#include <QMessageBox>
#include <QTimer>
#include <QUrl>

#include <algorithm>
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
    const Answer unanswered = buttons == Buttons::Ok ? Answer::Ok : Answer::No;
    if (boxesEnded_) {
        writeInstead(text);
        return unanswered;
    }
    QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(caption), QString::fromStdString(text),
                    buttons == Buttons::YesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok, owner_);
    box.setWindowModality(Qt::WindowModal);
    const int chosen = show(box);
    if (buttons == Buttons::Ok || boxesEnded_) return unanswered;
    return chosen == QMessageBox::Yes ? Answer::Yes : Answer::No;
}

void QtDialogs::reportError(const std::string& text) {
    if (boxesEnded_) {
        writeInstead(text);
        return;
    }
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Sectavel"), QString::fromStdString(text),
                    QMessageBox::Ok, owner_);
    show(box);
}

int QtDialogs::show(QMessageBox& box) {
    open_.emplace_back(&box);
    const int chosen = box.exec();
    open_.erase(std::remove(open_.begin(), open_.end(), QPointer<QMessageBox>(&box)), open_.end());
    return chosen;
}

void QtDialogs::endWithoutBoxes() {
    if (boxesEnded_) return;
    boxesEnded_ = true;
    // Innermost first: each box's wait returns as its window goes.
    for (auto box = open_.rbegin(); box != open_.rend(); ++box) {
        if (!*box) continue;
        writeInstead((*box)->text().toStdString());
        (*box)->done(QDialog::Rejected);
    }
}

void QtDialogs::writeInstead(const std::string& text) {
    if (text != lastNote_) note(text);  // a text already noted beside its box is not written twice
}

void QtDialogs::note(const std::string& text) {
    lastNote_ = text;
    std::fprintf(stderr, "sectavel: %s\n", text.c_str());
    std::fflush(stderr);
}

void QtDialogs::openPage(const std::filesystem::path& page) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(page.string())));
}

}  // namespace sectavel::qt
