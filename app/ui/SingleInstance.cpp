#include "app/ui/SingleInstance.h"
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Message of a second start: "KURIM-OPEN 1", one line per file, "END". The running KURIM
// answers "OK" once it has taken the message.
const QByteArray kHello = "KURIM-OPEN 1\n";
const QByteArray kEnd = "END\n";
// The hello ends in a line break, so every complete message ends in this.
const QByteArray kEndLine = "\nEND\n";
constexpr int kClientTimeoutMs = 5000; // a client that sends nothing complete is dropped

// Whether `st` (of lstat, so a link is seen as a link) is a folder only this user may enter.
bool IsOwnFolder(const QString& path, const struct stat& st, QString* problem) {
    QString why;
    if (S_ISLNK(st.st_mode))
        why = QStringLiteral("%1 is a symbolic link").arg(path);
    else if (!S_ISDIR(st.st_mode))
        why = QStringLiteral("%1 is not a folder").arg(path);
    else if (st.st_uid != getuid())
        why = QStringLiteral("%1 belongs to another user").arg(path);
    else if ((st.st_mode & 07777) != 0700)
        why = QStringLiteral("%1 has mode %2, not 0700")
                  .arg(path)
                  .arg(st.st_mode & 07777, 4, 8, QLatin1Char('0'));
    if (why.isEmpty()) return true;
    if (problem) *problem = why;
    return false;
}

// A file of the kind `type` (S_IFREG, S_IFSOCK) of this user, not through a link.
bool IsOwnFile(const QString& path, mode_t type) {
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 &&
           (st.st_mode & S_IFMT) == type && st.st_uid == getuid();
}

// Where the version before kept its lock: the runtime folder, else the temporary folder; its
// socket was always in the temporary folder (a plain socket name).
QString OldLockFolder() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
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

QString PrivateInstanceFolder(const QString& base, QString* problem) {
    const QString path = QDir::cleanPath(base + QStringLiteral("/kurim-%1").arg(getuid()));
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) == 0) {
        // The umask may have taken bits away; nobody else can have changed the new folder yet.
        ::chmod(native.constData(), 0700);
    } else if (errno != EEXIST) {
        if (problem)
            *problem = QStringLiteral("cannot make %1: %2")
                           .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return {};
    }
    struct stat st;
    if (::lstat(native.constData(), &st) != 0) {
        if (problem)
            *problem =
                QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return {};
    }
    return IsOwnFolder(path, st, problem) ? path : QString();
}

QString InstanceFolder(QString* problem) {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    struct stat st;
    if (!runtime.isEmpty() && ::lstat(QFile::encodeName(runtime).constData(), &st) == 0 &&
        IsOwnFolder(runtime, st, nullptr))
        return QDir::cleanPath(runtime);
    return PrivateInstanceFolder(QDir::tempPath(), problem);
}

HandOverMessage ReadHandOverMessage(const QByteArray& received) {
    HandOverMessage message;
    if (received.size() > TSingleInstance::kMaxMessageBytes ||
        !kHello.startsWith(received.left(kHello.size()))) {
        message.state = HandOverMessage::State::Foreign; // not one of ours, or far too long
        return message;
    }
    if (received.size() < kHello.size() || !received.endsWith(kEndLine)) return message;
    message.state = HandOverMessage::State::Complete;
    const QByteArray body =
        received.mid(kHello.size(), received.size() - kHello.size() - kEnd.size());
    for (const QByteArray& line : body.split('\n')) {
        if (line.isEmpty()) continue;
        const QString path = QString::fromUtf8(line);
        // Only absolute paths without control characters are taken.
        if (!QDir::isAbsolutePath(path)) continue;
        if (std::any_of(path.begin(), path.end(), [](QChar c) { return c.unicode() < 0x20; }))
            continue;
        message.files << path;
    }
    return message;
}

TSingleInstance::TSingleInstance(const QString& name, QObject* parent)
    : QObject(parent), name_(name) {
    folder_ = InstanceFolder(&problem_);
}

TSingleInstance::~TSingleInstance() {
    if (server_) server_->close();
}

bool TSingleInstance::Claim() {
    if (claimed_) return true;
    if (folder_.isEmpty()) {
        qWarning("KURIM: no private folder for the single-instance lock (%s); a second start "
                 "cannot hand its files over",
                 qPrintable(problem_));
        claimed_ = true;
        return true;
    }
    const QString lockPath = folder_ + QLatin1Char('/') + name_ + ".lock";
    auto lock = std::make_unique<QLockFile>(lockPath);
    // A lock whose process is gone is stale at once; a live holder is never broken.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(200)) {
        // Only a lock held by a running KURIM stops this start; a folder where no lock can be
        // made (no space, ...) must not keep the program from running. The socket there may be
        // a running KURIM's: it is left alone, and this start does not listen.
        if (lock->error() == QLockFile::LockFailedError) return false;
        qWarning("KURIM: no single-instance lock: %s", qPrintable(lockPath));
        claimed_ = true;
        return true;
    }
    if (OlderProgramRunning()) return false; // the new lock goes with `lock`
    lock_ = std::move(lock);
    claimed_ = true;
    Listen();
    return true;
}

// Kept for one release: the version before kept its lock in the temporary folder when the
// runtime folder was not set. Only a lock file of this user counts there.
bool TSingleInstance::OlderProgramRunning() const {
    const QString oldLock = QDir::cleanPath(OldLockFolder() + QLatin1Char('/') + name_ + ".lock");
    if (oldLock == QDir::cleanPath(folder_ + QLatin1Char('/') + name_ + ".lock")) return false;
    if (!IsOwnFile(oldLock, S_IFREG)) return false;
    QLockFile old(oldLock);
    old.setStaleLockTime(0);
    return !old.tryLock(0) && old.error() == QLockFile::LockFailedError;
}

void TSingleInstance::Listen() {
    const QString path = folder_ + QLatin1Char('/') + name_;
    // A socket file left by a crashed run would make listen fail: the lock says nobody uses it.
    QLocalServer::removeServer(path);
    auto* server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(path)) {
        // The program runs on; a second start cannot hand its files over and says so.
        qWarning("KURIM: cannot listen for a second start: %s", qPrintable(server->errorString()));
        delete server;
        return;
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
}

void TSingleInstance::ReadClient(QLocalSocket* socket) {
    if (socket->property("done").toBool()) return;
    const QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    const HandOverMessage message = ReadHandOverMessage(buffer);
    switch (message.state) {
    case HandOverMessage::State::Foreign:
        socket->abort();
        return;
    case HandOverMessage::State::Incomplete:
        socket->setProperty("buffer", buffer);
        return;
    case HandOverMessage::State::Complete:
        break;
    }
    socket->setProperty("done", true);
    socket->write("OK\n");
    socket->flush();
    socket->disconnectFromServer();
    emit activationRequested(message.files);
}

namespace {

// One attempt to hand `message` to whoever listens at `socketPath`: true on its "OK".
bool SendTo(const QString& socketPath, const QByteArray& message, const QDeadlineTimer& deadline) {
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(int(std::min<qint64>(500, deadline.remainingTime()))))
        return false;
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
    return answer.startsWith("OK");
}

} // namespace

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
    // Kept for one release: the version before listened under the plain name in the temporary
    // folder. Only a socket of this user there is spoken to.
    const QString oldSocket = QDir::tempPath() + QLatin1Char('/') + name_;
    // The running KURIM may be starting up itself: try again until the time is up.
    while (!deadline.hasExpired()) {
        if (!folder_.isEmpty() && SendTo(folder_ + QLatin1Char('/') + name_, message, deadline))
            return true;
        if (IsOwnFile(oldSocket, S_IFSOCK) && SendTo(oldSocket, message, deadline)) return true;
        QThread::msleep(100);
    }
    return false;
}
