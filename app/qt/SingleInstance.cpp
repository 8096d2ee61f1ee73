/*
 * Lets a later start find the first one through a local socket and ask it to come forward. Call
 * anotherRuns before listen: listen removes a name it finds taken, trusting that nobody answered
 * there. Incoming requests are then served by the event loop, so onRaise runs only while that loop
 * does.
 */
#include "app/qt/SingleInstance.h"

#include <QCryptographicHash>
#include <QLocalSocket>

namespace sectavel::qt {

namespace {
constexpr char kRaise[] = "raise\n";
constexpr int kWaitMs = 1000;
}  // namespace

QString instanceServerName(const QString& caption, unsigned userId) {
    // The newline keeps caption and user apart: without it, "A1" with user 2 and "A" with user 12
    // would both give "A12".
    const QByteArray key = caption.toUtf8() + '\n' + QByteArray::number(userId);
    return QStringLiteral("sectavel-") +
           QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(24));
}

SingleInstance::SingleInstance(QString serverName) : name_(std::move(serverName)) {}

bool SingleInstance::anotherRuns() {
    QLocalSocket socket;
    socket.connectToServer(name_);
    if (!socket.waitForConnected(kWaitMs)) return false;
    socket.write(kRaise);
    socket.waitForBytesWritten(kWaitMs);
    socket.disconnectFromServer();
    return true;
}

bool SingleInstance::listen() {
    // Only this user may knock; a socket left behind by a crashed instance is taken over.
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_.listen(name_)) {
        QLocalServer::removeServer(name_);
        if (!server_.listen(name_)) return false;
    }
    QObject::connect(&server_, &QLocalServer::newConnection, &server_, [this] {
        while (QLocalSocket* socket = server_.nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
                // A short fixed word is all a later start says; anything else is ignored.
                if (socket->bytesAvailable() > 64) return socket->abort();
                // Until the newline has arrived the bytes stay buffered, and the next readyRead
                // looks again.
                if (socket->canReadLine() && socket->readLine() == kRaise && onRaise) onRaise();
            });
        }
    });
    return true;
}

}  // namespace sectavel::qt
