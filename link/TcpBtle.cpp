/*
 * Drives the BLE bridge program over one QTcpSocket. BridgeConnect opens the socket. Each command
 * method (scan, state, data, device, selection) logs what it sends and hands the text to Command,
 * which writes one line and waits through WaitFor for one reply line. Fail records an error, logs
 * it and aborts the socket. Connected gates every command, while busy_ marks a wait in progress,
 * so a second command and the disconnected handler keep out of it. StartBridge, StopBridge and
 * BridgeRunning look after the bridge process itself by its name.
 */
#include "TcpBtle.h"
#include "app/Ansi.h"
#include "app/DialogHook.h"
#include "app/Global.h"
#include "app/IniFile.h"
#include "app/Utils.h"
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpSocket>
#include <QThread>

static const QString kBridgeProgram = QStringLiteral("Btle_server.EXE");

TBridgeClient::TBridgeClient(QObject* parent) : QObject(parent), socket_(new QTcpSocket(this)) {
    setObjectName(QStringLiteral("BridgeClient"));
    // One byte more than a reply may have, so an overlong line is seen without holding more.
    socket_->setReadBufferSize(MaxLineLength + 1);
    // The bridge may go away between two commands (ended, crashed): the next operation then
    // fails, and the log and LastError must say why. Our own disconnects clear Connected first;
    // a loss during a command is reported by that command.
    connect(socket_, &QTcpSocket::disconnected, this, [this] {
        const bool lost = Connected && !busy_;
        Connected = false;
        if (lost) {
            LastError = QStringLiteral("connection lost");
            LogLine(QStringLiteral("Error: connection lost"));
        }
    });
}

int TBridgeClient::TimeoutFromSettings() {
    const int ms = IniFile(SettingsFilePath())
                       .ReadInteger(QStringLiteral("Eingang"), QStringLiteral("TCP_TIMEOUT"), 2000);
    // Out-of-range settings are pulled into 100..60000 ms: 50 gives 100, 90000 gives 60000, and a
    // missing key gives 2000.
    return Clamp(ms, 100, 60000);
}

QString TBridgeClient::Stamp(const QDateTime& t) {
    const QDate d = t.date();
    const QTime h = t.time();
    // two pads to at least two digits and never cuts: month 3 gives "03", the year stays "2024",
    // and 123 ms stays "123", so the milliseconds field is two or three digits wide.
    auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    return two(d.day()) + '.' + two(d.month()) + '.' + two(d.year()) + '_' + two(h.hour()) + ':' +
           two(h.minute()) + ':' + two(h.second()) + ':' + two(h.msec());
}

void TBridgeClient::LogLine(const QString& text) {
    const QString line = Stamp(Now()) + QStringLiteral(" :") + text;
    Log << line;
    // Drops the oldest lines from the front so Log never exceeds MaxLogLines; at MaxLogLines + 1
    // lines, exactly one is removed.
    if (Log.size() > MaxLogLines) Log.remove(0, Log.size() - MaxLogLines);
    // Emitted after trimming, with the full stamped line, so listeners see the same text that Log
    // keeps.
    emit lineLogged(line);
}

// Polls done while the event loop runs, so socket signals and incoming data are processed during
// the wait; each round handles events for up to 10 ms, then sleeps 2 ms unless done already holds.
bool TBridgeClient::WaitFor(const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        // At the deadline done is asked once more, so a condition reached in the last round still
        // counts as success.
        if (clock.elapsed() >= Timeout) return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (!done()) QThread::msleep(2);
    }
    return true;
}

// Connected is cleared before the abort, so the disconnected handler does not log a second
// "connection lost".
void TBridgeClient::Fail(const QString& why) {
    LastError = why;
    LogLine(QStringLiteral("Error: ") + why);
    Connected = false;
    socket_->abort();
}

bool TBridgeClient::BridgeConnect(const QString& host, int port) {
    // Refused without touching LastError while connected or while a wait is in progress.
    if (Connected || busy_) return false;
    LastError.clear();
    // The timeout is reread from the settings on each connect and then serves this connect and
    // every command until the next one.
    Timeout = TimeoutFromSettings();
    if (port <= 0 || port > 65535) {
        Fail(QStringLiteral("invalid port %1").arg(port));
        return false;
    }
    // busy_ keeps the disconnected handler quiet while the socket is reset and the connect runs;
    // the port was checked first, so an invalid one never starts a connect.
    busy_ = true;
    // Dropping any earlier attempt makes the state seen below belong to this connect alone.
    socket_->abort();
    // "localhost" is this machine whatever the name service says: a minimal system may have no
    // hosts file, and the bridge program runs here.
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        socket_->connectToHost(QHostAddress(QHostAddress::LocalHost), quint16(port));
    else
        socket_->connectToHost(host, quint16(port));
    // Host lookup and connecting keep the wait going; reaching either end state stops it.
    const bool ok = WaitFor([this] {
        return socket_->state() == QAbstractSocket::ConnectedState ||
               socket_->state() == QAbstractSocket::UnconnectedState;
    });
    busy_ = false;
    if (!ok || socket_->state() != QAbstractSocket::ConnectedState) {
        // UnconnectedState means the socket itself gave up (refused, unknown host), so its own
        // error text is used; any other state means the deadline passed.
        const QString why = socket_->state() == QAbstractSocket::UnconnectedState
                                ? socket_->errorString()
                                : QStringLiteral("no connection to %1:%2 within %3 ms")
                                      .arg(host)
                                      .arg(port)
                                      .arg(Timeout);
        Fail(why);
        return false;
    }
    LogLine(QStringLiteral("Connected"));
    Connected = true;
    return true;
}

// Clears Connected before the abort so this disconnect is not logged as a loss; returns true even
// when nothing was connected.
bool TBridgeClient::BridgeDisconnect() {
    Connected = false;
    socket_->abort();
    return true;
}

bool TBridgeClient::Command(const QString& command, QString& reply) {
    if (!Connected) return false;
    // Refused with LastError set but without Fail, so the waiting command and the connection stay
    // as they are.
    if (busy_) {
        LastError = QStringLiteral("a command is still waiting for its reply");
        return false;
    }
    LastError.clear();
    busy_ = true;
    socket_->readAll(); // nothing unasked-for may pass as this command's reply
    // ToAnsi turns the text into the bytes sent; CR LF ends the command.
    socket_->write(ToAnsi(command) + "\r\n");
    bool tooLong = false;
    const bool ok = WaitFor([this, &tooLong] {
        if (socket_->canReadLine()) return true;
        // No line end yet but more than MaxLineLength bytes buffered: since the read buffer holds
        // at most MaxLineLength + 1 bytes, this marks an overlong reply.
        tooLong = socket_->bytesAvailable() > MaxLineLength;
        return tooLong || socket_->state() != QAbstractSocket::ConnectedState;
    });
    busy_ = false;
    // canReadLine is asked again because the wait may have ended on a closed socket that still
    // holds a full line, which is then taken as the reply.
    if (ok && !tooLong && socket_->canReadLine()) {
        QByteArray line = socket_->readLine(MaxLineLength + 2);
        if (line.endsWith('\n')) line.chop(1);
        if (line.endsWith('\r')) line.chop(1);
        // After stripping LF and then CR, a line still over MaxLineLength counts as too long, like
        // an unfinished one.
        if (line.size() <= MaxLineLength) {
            reply = FromAnsi(line);
            return true;
        }
        tooLong = true;
    }
    // Overlong is checked first, then a lost connection, else the wait timed out; each path
    // disconnects through Fail.
    if (tooLong)
        Fail(QStringLiteral("reply to %1 longer than %2 bytes").arg(command).arg(MaxLineLength));
    else if (socket_->state() != QAbstractSocket::ConnectedState)
        Fail(QStringLiteral("connection lost during %1").arg(command));
    else
        Fail(QStringLiteral("no reply to %1 within %2 ms").arg(command).arg(Timeout));
    return false;
}

bool TBridgeClient::BridgeScan() {
    if (!Connected) return false;
    const QString cmd = QStringLiteral("TCP_CMD_SCAN|3000");
    LogLine(QStringLiteral("-> ") + cmd);
    QString reply;
    if (!Command(cmd, reply)) return false;
    LogLine(reply);
    return true;
}

bool TBridgeClient::BridgeGetState(QStringList& list) {
    if (!Connected) return false;
    const QString cmd = QStringLiteral("TCP_CMD_GET_STATE");
    LogLine(QStringLiteral("-> ") + cmd);
    QString reply;
    if (!Command(cmd, reply)) return false;
    LogLine(reply);
    // An empty or one-character reply gives false before parsing. Otherwise the first "|" token is
    // the count: "2|A|B" appends A and B to list (which is not cleared) and returns true, while
    // "0|" appends nothing and returns false.
    if (reply.size() <= 1) return false;
    TokenizerStart(reply, QStringLiteral("|"));
    const int n = ReadInt(NextToken());
    // The count comes from outside: names beyond a sane number are not taken.
    for (int i = 0; i < std::min(n, int(MaxDevices)); ++i)
        list << NextToken();
    return n >= 1;
}

bool TBridgeClient::BridgeGetData(QString& line) {
    if (!Connected) return false;
    const QString cmd = QStringLiteral("TCP_CMD_GET_DATA");
    LogLine(QStringLiteral("-> ") + cmd);
    QString reply;
    if (!Command(cmd, reply)) return false;
    // The data line is not logged here; the test panel logs it itself.
    line = reply;
    return true;
}

bool TBridgeClient::BridgeSetDevice(const QString& name, QString* replyOut) {
    if (!Connected) return false;
    // The name sits between two "|": "X" gives "TCP_CMD_SET_DEVICE|X|".
    const QString cmd = QStringLiteral("TCP_CMD_SET_DEVICE|") + name + QStringLiteral("|");
    LogLine(QStringLiteral("-> ") + cmd);
    QString reply;
    if (!Command(cmd, reply)) return false;
    if (replyOut) *replyOut = reply;
    LogLine(reply);
    return true;
}

bool TBridgeClient::BridgeGetSelection() {
    if (!Connected) return false;
    const QString cmd = QStringLiteral("TCP_CMD_GET_SELECTION");
    LogLine(QStringLiteral("-> ") + cmd);
    QString reply;
    if (!Command(cmd, reply)) return false;
    // False means either a failed command or a reply other than 1; LastError is empty only in the
    // second case.
    const bool selected = ReadInt(reply) == 1;
    LogLine(reply);
    return selected;
}

bool TBridgeClient::StartBridge() {
    QString path;
    // The names are tried in this order and the first one found wins.
    for (const QString& name :
         {QStringLiteral("Btle_server"), kBridgeProgram, QStringLiteral("btle_server")}) {
        // An installed program keeps its programs in the installed folder.
        path = FindProgram(name, InstalledFolder.isEmpty() ? ProgramFolder : InstalledFolder);
        if (!path.isEmpty()) break;
    }
    if (path.isEmpty()) return RunProgram(kBridgeProgram); // reports "Anwendung nicht gefunden"
    // A path with a space or a quote is wrapped in quotes for RunProgram, each inner quote written
    // as three: C:\My Apps\Btle_server.EXE becomes "C:\My Apps\Btle_server.EXE".
    if (path.contains(QLatin1Char(' ')) || path.contains(QLatin1Char('"')))
        path = QLatin1Char('"') + path.replace(QLatin1Char('"'), QStringLiteral("\"\"\"")) +
               QLatin1Char('"');
    return RunProgram(path);
}

bool TBridgeClient::StopBridge() {
    // Connected goes false before the socket is aborted, so the end of the connection is not
    // logged as a loss.
    Connected = false;
    KillProcessByName(kBridgeProgram, false, false);
    socket_->abort();
    return false;
}

bool TBridgeClient::BridgeRunning() const {
    return ProcessRunningByName(kBridgeProgram);
}
