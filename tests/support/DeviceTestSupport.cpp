/*
 * Test helpers for device tests. A pseudo-terminal pair gives the test a non-blocking master side,
 * written by Send or by a timer-driven Feed and read by Receive. kurim-sim is started from BinDir
 * with extra environment, and its first output line is awaited. AsOtherUser and AsOtherUserCommand
 * drop root to uid 65534, and DeniedDevice combines them with a pty whose slave has mode 0 to
 * provoke EACCES.
 */
#include "support/DeviceTestSupport.h"
#include "app/Global.h"
#include "app/IniFile.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTcpServer>
#include <QThread>
#include <QTimer>
#include <QFile>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

PtyPair::PtyPair() {
    master = ::posix_openpt(O_RDWR | O_NOCTTY);
    // grantpt and unlockpt must both succeed before the slave can be opened. On any failure master
    // becomes -1, so ok() is false and slave stays empty.
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        CloseMaster();
        return;
    }
    slave = QString::fromLocal8Bit(::ptsname(master));
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
}

PtyPair::~PtyPair() {
    // The feeder timer writes to master, so it is destroyed before master is closed.
    feeder_.reset();
    CloseMaster();
}

void PtyPair::CloseMaster() {
    if (master >= 0) ::close(master);
    master = -1;
}

// Partial writes are continued from `done`. Because master is non-blocking, a full buffer makes
// write fail; the loop then either runs events so a reader in this thread can drain it, or sleeps
// 2 ms. After 5 s it stops without reporting.
void PtyPair::Send(const QByteArray& bytes, bool runEvents) const {
    qsizetype done = 0;
    QElapsedTimer t;
    t.start();
    while (done < bytes.size() && t.elapsed() < 5000) {
        const ssize_t n = ::write(master, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0)
            done += n;
        else if (runEvents)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5); // the reader drains
        else
            QThread::msleep(2);
    }
}

// Later calls only append to feed_. The single timer writes as much as fits every 2 ms and stops
// at a failed write until its next tick.
void PtyPair::Feed(const QByteArray& bytes) {
    feed_ += bytes;
    if (feeder_) return;
    auto* timer = new QTimer;
    feeder_.reset(timer);
    QObject::connect(timer, &QTimer::timeout, timer, [this] {
        while (!feed_.isEmpty() && master >= 0) {
            const ssize_t n = ::write(master, feed_.constData(), size_t(feed_.size()));
            if (n <= 0) return;
            feed_.remove(0, n);
        }
    });
    timer->start(2);
}

// Always runs the full `ms` milliseconds, reading until nothing is left, rather than returning at
// the first data.
QByteArray PtyPair::Receive(int ms, bool runEvents) const {
    QByteArray got;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        char buffer[4096];
        const ssize_t n = ::read(master, buffer, sizeof buffer);
        if (n > 0) {
            got.append(buffer, n);
            continue;
        }
        if (runEvents) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
    return got;
}

SimProcess::SimProcess(const QStringList& args, const QStringList& env, bool waitForLine) {
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    for (const QString& kv : env)
        e.insert(kv.section('=', 0, 0), kv.section('=', 1));
    process.setProcessEnvironment(e);
    process.start(BinDir() + "kurim-sim", args);
    // If the process fails to start, or the caller did not ask to wait, firstLine stays empty and
    // started() is false.
    if (!process.waitForStarted(5000) || !waitForLine) return;
    QElapsedTimer t;
    t.start();
    while (!process.canReadLine() && t.elapsed() < 5000 && process.state() == QProcess::Running)
        process.waitForReadyRead(100);
    if (process.canReadLine()) firstLine = QString::fromLocal8Bit(process.readLine()).trimmed();
}

SimProcess::~SimProcess() {
    process.kill();
    process.waitForFinished(3000);
}

void WritePortMap(const TempProgramFolder& folder, const QList<std::pair<int, QString>>& ports) {
    IniFile ini(folder.file("Kurim.ini"));
    for (const auto& [n, path] : ports)
        ini.WriteString("Ports", QStringLiteral("COM%1").arg(n), path);
    ini.Save();
}

// The kernel picks the port. The server closes when `s` goes out of scope, so the port is free on
// return but may be taken again later.
quint16 FreeTcpPort() {
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

AsOtherUser::AsOtherUser() {
    // Only root switches; for any other user permission checks already apply.
    if (::geteuid() == 0) switched_ = ::seteuid(65534) == 0;
}

AsOtherUser::~AsOtherUser() {
    if (switched_ && ::seteuid(0) != 0) std::abort(); // the rest of the run needs root back
}

QStringList AsOtherUserCommand(const QStringList& command) {
    if (::geteuid() != 0) return command;
    const QString setpriv = QStandardPaths::findExecutable("setpriv");
    // An empty list signals that the command cannot be run as another user.
    if (setpriv.isEmpty()) return {};
    return QStringList{setpriv, "--reuid=65534", "--regid=65534", "--clear-groups"} + command;
}

// The folder gets mode 0755 and the slave gets mode 0. `denied` is true only when the open fails
// with EACCES.
DeniedDevice::DeniedDevice(const TempProgramFolder& folder) {
    if (!pty.ok()) return;
    ::chmod(QFile::encodeName(folder.path()).constData(), 0755);
    ::chmod(QFile::encodeName(pty.slave).constData(), 0);
    AsOtherUser other;
    const int fd = ::open(QFile::encodeName(pty.slave).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    denied = fd < 0 && errno == EACCES;
    if (fd >= 0) ::close(fd);
}
