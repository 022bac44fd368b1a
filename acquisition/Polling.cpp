#include "Polling.h"
#include "acquisition/Decoders.h"
#include "app/Ansi.h"
#include "app/Utils.h"
#include "app/Values.h"
#include "link/DeviceIdentity.h"
#include "link/Dongle.h"
#include "link/PortMap.h"
#include "link/TcpBtle.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <exception>

namespace {

// Lets the event loop run for about `ms` milliseconds, in short steps.
void WaitWithEvents(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
}

} // namespace

QByteArray CleanLine(const QString& line) {
    QByteArray bytes = ToAnsi(line);
    bytes.removeIf([](char c) { return static_cast<unsigned char>(c) < 0x20; });
    return bytes;
}

TPolling::TPolling(TFormDongle* dongle, TBridgeClient* bridge, QObject* parent)
    : QObject(parent), Timer1(new QTimer(this)), dongle_(dongle), bridge_(bridge) {
    setObjectName(QStringLiteral("Polling"));
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(100);
    connect(Timer1, &QTimer::timeout, this, &TPolling::Timer1Timer);
}

TPolling::~TPolling() {
    Link.Close();
}

void TPolling::Start() {
    running_ = true;
    if (!sinceStart_.isValid()) sinceStart_.start();
    Timer1->start();
}

void TPolling::NoteGap() {
    if (!sinceStart_.isValid()) return;
    const qint64 now = sinceStart_.elapsed();
    if (lastTickMs_ >= 0) {
        const qint64 gap = now - lastTickMs_;
        longestGap_ = std::max(longestGap_, gap);
        const qint64 second = now / 1000;
        const size_t slot = size_t(second % qint64(gapSecond_.size()));
        if (gapSecond_[slot] != second) {
            gapSecond_[slot] = second;
            gapOfSecond_[slot] = 0;
        }
        gapOfSecond_[slot] = std::max(gapOfSecond_[slot], gap);
        if (gap > ReportedGapMs)
            std::fprintf(stderr, "KURIM: the polling loop stood still for %.1f s\n",
                         double(gap) / 1000);
    }
    lastTickMs_ = now;
}

qint64 TPolling::LongestGapLastMinuteMs() const {
    if (!sinceStart_.isValid()) return 0;
    const qint64 second = sinceStart_.elapsed() / 1000;
    qint64 longest = 0;
    for (size_t i = 0; i < gapSecond_.size(); ++i)
        if (gapSecond_[i] > second - qint64(gapSecond_.size()))
            longest = std::max(longest, gapOfSecond_[i]);
    return longest;
}

QString TPolling::GapText(const QString& pattern) const {
    const auto seconds = [](qint64 ms) {
        return FormatFixed(0, ms < 10000 ? 2 : 1, double(ms) / 1000);
    };
    return pattern.arg(seconds(LongestGapLastMinuteMs()), seconds(LongestGapMs()));
}

void TPolling::Note(const QString& text) {
    if (OnNote) OnNote(text);
}

// A step that fails ends only itself: the loop must keep running whatever a device or a
// platform component threw at it.
template <class Step> static void Guarded(TPolling* p, Step&& step, const char* what) {
    try {
        step();
    } catch (const std::exception& e) {
        if (p->OnNote)
            p->OnNote(QStringLiteral("%1: %2").arg(QLatin1String(what),
                                                   QString::fromLocal8Bit(e.what())));
    } catch (...) {
        if (p->OnNote) p->OnNote(QStringLiteral("%1: unknown error").arg(QLatin1String(what)));
    }
}

void TPolling::Timer1Timer() {
    // No tick may start while this one runs, also not while a wait below lets the GUI run.
    Timer1->stop();
    QElapsedTimer clock;
    clock.start();
    NoteGap();
    ++TickCount;
    ++Ticks;
    // The watch steps on every tick, also with no link open: values of a link that was closed
    // clear after the limit like those of a silent link instead of staying on screen as if live.
    NoDataWatchStep();
    if (BleMode)
        Guarded(
            this, [this] { BleStep(); }, "BLE");
    else if (Link.IsOpen)
        Guarded(
            this, [this] { SerialStep(); }, "RS232");
    else if (Reconnecting())
        Guarded(
            this, [this] { ReconnectStep(); }, "RS232");
    if (TcpActive)
        Guarded(
            this, [this] { BridgeStep(); }, "TCP");
    if (OnTickDone)
        Guarded(
            this, [this] { OnTickDone(); }, "Log");
    LongestTickUs = std::max(LongestTickUs, clock.nsecsElapsed() / 1000);
    if (running_) Timer1->start();
}

void TPolling::SerialStep() {
    const int queued = Link.InQueue();
    if (queued <= 0) return;
    char buffer[MaxReadPerTick];
    const int got = Link.Read(buffer, std::min(queued, int(MaxReadPerTick)));
    if (got > 0) HandleSerialBytes(QByteArrayView(buffer, got));
}

void TPolling::HandleSerialBytes(QByteArrayView bytes) {
    const int dropped = LineBuffer.Feed(bytes, [this](QByteArrayView line) { HandleLine(line); });
    if (dropped > 0)
        Note(QStringLiteral("Zeile ohne CR länger als %1 Zeichen verworfen")
                 .arg(LineCutter::MaxLineLength));
}

void TPolling::HandleLine(QByteArrayView line) {
    if (Stop) return;
    if (OnLine) OnLine(line);
    DecodeLine(DeviceType, line);
}

void TPolling::BleStep() {
    if (!dongle_) return;
    inDongleRead_ = true;
    const QString line = dongle_->ReadLine();
    inDongleRead_ = false;
    // The exit button ends the wait for this line only; later lines must still come.
    if (dongle_->Aborted()) dongle_->SetAbort(false);
    if (line.size() > 1 && !Stop) {
        const QByteArray bytes = CleanLine(line);
        if (OnLine) OnLine(bytes);
        DecodeChannelTelegram(bytes);
    }
}

void TPolling::ReconnectStep() {
    const QString where = QStringLiteral("COM%1 (%2)").arg(LinePort).arg(Link.Identity.path);
    if (!lossNoted_) {
        lossNoted_ = true;
        // The last values were measured by a device that is gone: they must not stand for new
        // ones until the 10-s watch would clear them. The Vela column layout stays learned.
        PendingValues = ValueRecord{};
        CurrentValues = ValueRecord{};
        if (OnConnection)
            OnConnection(true);
        else
            Note(where + QStringLiteral(": connection lost"));
    }
    if (!Link.Identity.Known() || Ticks % ReconnectEveryTicks != 0) return;
    const int port = FindDeviceAgain(Link.Identity, LinePort);
    if (port <= 0) return;
    // Open and Close clear Lost; a failed attempt must leave the search going.
    const TDeviceIdentity identity = Link.Identity;
    if (OpenPort(port) != OpenResult::Opened) {
        Link.Lost = true;
        Link.Identity = identity;
        return;
    }
    lossNoted_ = false;
    if (OnConnection)
        OnConnection(false);
    else
        Note(QStringLiteral("COM%1 (%2): reconnected, %3 baud")
                 .arg(port)
                 .arg(Link.DevicePath())
                 .arg(LineBaud));
    if (OnReconnected) OnReconnected(port);
}

TPolling::OpenResult TPolling::OpenSerial(int port) {
    lossNoted_ = false;
    return OpenPort(port);
}

TPolling::OpenResult TPolling::OpenPort(int port) {
    ResetNoDataTicks();
    if (Link.IsOpen) Link.Close();
    LinePort = port;
    LineBuffer.Clear();
    if (port < 1 || port > MaxComPort) {
        Link.Close(); // a search for a lost device ends with the choice of no port
        return OpenResult::NoPort;
    }
    Link.Port = uint32_t(port);
    Link.BaudRate = uint32_t(std::max(LineBaud, 1));
    Link.NoErrorChar = true;
    Link.Open();
    OpenResult result = OpenResult::Opened;
    if (Link.Failed) {
        result = Link.NoPermission ? OpenResult::NoPermission : OpenResult::OpenFailed;
    } else {
        Link.Configure();
        if (Link.Failed) result = OpenResult::ConfigureFailed;
    }
    if (Link.IsOpen) {
        // Wakes analysers that wait for a byte before they start sending.
        Link.WriteByte(0x20);
        Link.SetDTR(true);
        Link.SetRTS(true);
    }
    return result;
}

void TPolling::CloseLink() {
    if (!Link.IsOpen) {
        Link.Close(); // also ends the search for a lost device
        return;
    }
    // Tells the analyser that the PC stops listening.
    Link.WriteString(QByteArrayLiteral("W904\r"));
    WaitWithEvents(300);
    Link.Close();
}

void TPolling::EndBleMode() {
    BleMode = false;
    if (dongle_) dongle_->CloseDongle();
}

void TPolling::BridgeOn() {
    ++bridgeEpoch_;
    ResetNoDataTicks();
    TcpState = 1;
    TcpActive = true;
}

void TPolling::BridgeOff() {
    ++bridgeEpoch_;
    TcpActive = false;
    if (bridge_) {
        bridge_->BridgeDisconnect();
        bridge_->StopBridge();
    }
}

bool TPolling::ChooseBridgeDevice(const QString& name) {
    if (!TcpActive || TcpState != 4 || !bridge_) return false;
    TickCount = 0;
    bridge_->BridgeSetDevice(name);
    TcpState = 5;
    return true;
}

bool TPolling::LinkConnected() const {
    return Link.IsOpen || (dongle_ && dongle_->Connected) || (bridge_ && bridge_->Connected);
}

void TPolling::BridgeFailure() {
    if (bridge_ && !bridge_->LastError.isEmpty())
        Note(QStringLiteral("TCP: ") + bridge_->LastError);
    TcpActive = false;
    if (bridge_) {
        bridge_->BridgeDisconnect();
        bridge_->StopBridge();
    }
    if (OnBridgeEnded) OnBridgeEnded();
    InfoBox(QStringLiteral("Kann kein Gerät über den Bluetooth Server verbinden"));
}

void TPolling::BridgeStep() {
    if (!bridge_) {
        TcpActive = false;
        return;
    }
    // The bridge test panel may have a command of its own waiting for its reply: this tick's
    // command would be refused, which is no failure of the bridge. The dialogue goes on next tick.
    if (bridge_->Busy()) return;
    // A bridge command lets the GUI run while it waits: the user may switch bridge mode off (or
    // off and on again) meanwhile. What that command then returns belongs to a dialogue that is
    // over and must neither report a failure nor move the new dialogue on.
    const int epoch = bridgeEpoch_;
    const auto overtaken = [&] { return epoch != bridgeEpoch_ || !TcpActive; };
    switch (TcpState) {
    case 1:
        bridge_->BridgeDisconnect();
        bridge_->StopBridge();
        TcpState = 2;
        break;
    case 2: {
        const bool started = bridge_->StartBridge();
        if (overtaken()) break;
        if (started) {
            TcpState = 3;
            bridgeStarted_.start();
        } else {
            // The reason was shown by the program starter; the port field must not stay on "Tcp".
            TcpActive = false;
            if (OnBridgeEnded) OnBridgeEnded();
        }
        break;
    }
    case 3: {
        // The bridge program needs a moment before it listens: retry for a while.
        const bool connected = bridge_->BridgeConnect(BridgeHost, BridgePort);
        if (overtaken()) break;
        if (connected)
            TcpState = 6;
        else if (!bridgeStarted_.isValid() || bridgeStarted_.elapsed() >= BridgeConnectRetryMs)
            BridgeFailure();
        break;
    }
    case 4: // the user chooses a device (ChooseBridgeDevice)
        break;
    case 5: {
        TcpList.clear();
        const bool selected = bridge_->BridgeGetSelection();
        if (overtaken()) break;
        if (selected)
            TcpState = 8;
        else if (!bridge_->Connected || TickCount > BridgeWaitTicks)
            BridgeFailure();
        break;
    }
    case 6: {
        const bool scanning = bridge_->BridgeScan();
        if (overtaken()) break;
        if (!scanning) {
            BridgeFailure();
            break;
        }
        TickCount = 0;
        TcpState = 7;
        break;
    }
    case 7: {
        TcpList.clear();
        const bool reported = bridge_->BridgeGetState(TcpList);
        if (overtaken()) break;
        if (reported) {
            if (TcpList.size() == 1) {
                // The bridge selects a lone device itself.
                if (OnBridgeDevices) OnBridgeDevices(TcpList, 0);
                DeviceType = 9;
                TcpState = 8;
            } else {
                if (OnBridgeDevices) OnBridgeDevices(TcpList, -1);
                TcpState = 4;
                InfoBox(QStringLiteral("Bitte Gerät auswählen."));
            }
        } else if (!bridge_->Connected || TickCount > BridgeWaitTicks) {
            BridgeFailure();
        }
        break;
    }
    case 8: {
        QString line;
        const bool got = bridge_->BridgeGetData(line);
        if (overtaken()) break;
        if (!got) {
            // A late or failed reply is no end of bridge mode: the bridge keeps its device, so
            // the dialogue reconnects and goes on asking (the no-data watch clears the values
            // meanwhile). Only a bridge program that has ended is the bridge failure.
            if (!bridge_->BridgeRunning()) {
                BridgeFailure();
                break;
            }
            // One attempt a second: a bridge that refuses would otherwise fill its log.
            if (!bridge_->Connected &&
                (!bridgeReconnect_.isValid() || bridgeReconnect_.elapsed() >= BridgeReconnectMs)) {
                bridgeReconnect_.start();
                const bool connected = bridge_->BridgeConnect(BridgeHost, BridgePort);
                if (overtaken()) break;
                if (connected) Note(QStringLiteral("TCP: reconnected"));
            }
            break;
        }
        if (line.size() >= 2 && !Stop) {
            const QByteArray bytes = CleanLine(line);
            if (OnLine) OnLine(bytes);
            DecodeChannelTelegram(bytes);
        }
        break;
    }
    default:
        TcpState = 1;
        break;
    }
}
