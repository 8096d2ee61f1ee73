#pragma once

#include <QLocalServer>
#include <QString>

#include <functional>

namespace sectavel::qt {

// The name of the running instance's local server: from the main window's caption and the user,
// so that each user has one instance of the program.
QString instanceServerName(const QString& caption, unsigned userId);

// The single-instance rule: the first start listens under the name; a later start finds it,
// asks it to come forward and is told to end.
class SingleInstance {
public:
    explicit SingleInstance(QString serverName);

    // True when another instance runs: it has been asked to restore and raise its window.
    bool anotherRuns();
    // Listens for later starts; each one calls onRaise. False when the name cannot be taken.
    bool listen();
    std::function<void()> onRaise;

private:
    QString name_;
    QLocalServer server_;
};

}  // namespace sectavel::qt
