#include "app/ui/SingleInstance.h"
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <unistd.h>

namespace {

// Message of a second start: "KURIM-OPEN 1", one line per file, "END". The running KURIM
// answers "OK" once it has taken the message.
const QByteArray kHello = "KURIM-OPEN 1\n";
const QByteArray kEnd = "END\n";
constexpr int kClientTimeoutMs = 5000; // a client that sends nothing complete is dropped

// The user's runtime folder; without one (a plain X session, a test) the temporary folder.
QString LockFolder() {
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) return QDir::tempPath();
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return runtime.isEmpty() ? QDir::tempPath() : runtime;
}

} // namespace

QString InstanceName(const QString& programFolder) {
    const QFileInfo info(programFolder);
    QString folder = info.canonicalFilePath();
    if (folder.isEmpty()) folder = info.absoluteFilePath();
    if (folder.endsWith(QLatin1Char('/')) && folder.size() > 1) folder.chop(1);
    const QByteArray hash =
        QCryptographicHash::hash(folder.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    return QStringLiteral("kurim-%1-%2").arg(getuid()).arg(QString::fromLatin1(hash));
}

TSingleInstance::TSingleInstance(const QString& name, QObject* parent)
    : QObject(parent), name_(name) {}

TSingleInstance::~TSingleInstance() {
    if (server_) server_->close();
}

bool TSingleInstance::Claim() {
    if (lock_) return true;
    const QString lockPath = LockFolder() + QLatin1Char('/') + name_ + ".lock";
    auto lock = std::make_unique<QLockFile>(lockPath);
    // A lock whose process is gone is stale at once; a live holder is never broken.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(200)) {
        // Only a lock held by a running KURIM stops this start; a folder where no lock can be
        // made (no permission, no space) must not keep the program from running.
        if (lock->error() == QLockFile::LockFailedError) return false;
        qWarning("KURIM: no single-instance lock: %s", qPrintable(lockPath));
    }
    lock_ = std::move(lock);
    // A socket file left by a crashed run would make listen fail: the lock says nobody uses it.
    QLocalServer::removeServer(name_);
    auto* server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(name_)) {
        // The program runs on; a second start cannot hand its files over and says so.
        qWarning("KURIM: cannot listen for a second start: %s", qPrintable(server->errorString()));
        delete server;
        return true;
    }
    server_ = server;
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] { ReadClient(socket); });
            // Whatever a client does, it does not keep a connection open for long.
            QTimer* limit = new QTimer(socket);
            limit->setSingleShot(true);
            connect(limit, &QTimer::timeout, socket, &QLocalSocket::abort);
            limit->start(kClientTimeoutMs);
            if (socket->bytesAvailable() > 0) ReadClient(socket);
        }
    });
    return true;
}

void TSingleInstance::ReadClient(QLocalSocket* socket) {
    if (socket->property("done").toBool()) return;
    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    if (buffer.size() > kMaxMessageBytes || !kHello.startsWith(buffer.left(kHello.size()))) {
        socket->abort(); // not one of ours, or far too long
        return;
    }
    if (!buffer.endsWith(kEnd)) {
        socket->setProperty("buffer", buffer);
        return;
    }
    socket->setProperty("done", true);
    QStringList files;
    const QList<QByteArray> lines = buffer.mid(kHello.size()).split('\n');
    for (const QByteArray& line : lines) {
        if (line.isEmpty() || line == "END") continue;
        const QString path = QString::fromUtf8(line);
        // Only absolute paths without control characters are taken.
        if (!QDir::isAbsolutePath(path)) continue;
        if (std::any_of(path.begin(), path.end(), [](QChar c) { return c.unicode() < 0x20; }))
            continue;
        files << path;
    }
    socket->write("OK\n");
    socket->flush();
    socket->disconnectFromServer();
    emit activationRequested(files);
}

bool TSingleInstance::HandOver(const QStringList& files, int timeoutMs) const {
    const QDeadlineTimer deadline(timeoutMs);
    QByteArray message = kHello;
    for (const QString& f : files) {
        QString path = QFileInfo(f).absoluteFilePath();
        path.remove(QLatin1Char('\n'));
        message += path.toUtf8() + '\n';
    }
    message += kEnd;
    if (message.size() > kMaxMessageBytes) return false;
    // The running KURIM may be starting up itself: try again until the time is up.
    while (!deadline.hasExpired()) {
        QLocalSocket socket;
        socket.connectToServer(name_);
        if (socket.waitForConnected(int(std::min<qint64>(500, deadline.remainingTime())))) {
            socket.write(message);
            socket.flush();
            QByteArray answer;
            while (!answer.contains('\n') && !deadline.hasExpired() &&
                   socket.state() == QLocalSocket::ConnectedState) {
                if (socket.bytesAvailable() > 0 ||
                    socket.waitForReadyRead(int(std::min<qint64>(200, deadline.remainingTime()))))
                    answer += socket.readAll();
            }
            answer += socket.readAll();
            if (answer.startsWith("OK")) return true;
        }
        QThread::msleep(100);
    }
    return false;
}
