// The polling loop without windows: serial lines from a pseudo-terminal and from the simulator,
// the bridge dialogue against the bridge simulator, and faults of the device.
#include "PollingTestSupport.h"
#include <QCoreApplication>
#include "acquisition/Polling.h"
#include "app/Global.h"
#include "app/Utils.h"
#include "app/Values.h"
#include "link/TcpBtle.h"
#include <QTcpServer>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// A TPolling with no window and no bridge, its serial port 5 mapped to the slave side of a
// pseudo-terminal. Each test writes analyser telegrams into the master side and compares the lines
// OnLine reported, collected in `logged`.
struct SerialFixture : ::testing::Test {
    TempProgramFolder folder{false};
    AnalyserPty pty;
    TPolling polling{nullptr, nullptr};
    QStringList logged;

    void SetUp() override {
        // If the pseudo-terminal failed to open, the fixture stops here and never maps port 5 to
        // it.
        ASSERT_TRUE(pty.master >= 0);
        MapPort(folder, 5, pty.slave);
        // Set before OpenSerial so that the first decoded line is already read as a type-3
        // telegram.
        DeviceType = 3;
        polling.OnLine = [this](QByteArrayView l) {
            logged << QString::fromLatin1(l.toByteArray());
        };
        ASSERT_EQ(polling.OpenSerial(5), TPolling::OpenResult::Opened);
        // Reading the blank here keeps it out of later Receive calls;
        // CloseLinkTellsTheAnalyserAndCloses expects to read exactly "W904\r" and nothing before
        // it.
        pty.Receive(100); // the blank that wakes the analyser
    }
    // One polling step by hand. processEvents first lets the link take in what the pseudo-terminal
    // delivered, then Timer1Timer runs the step the running timer would run.
    void Tick() {
        QCoreApplication::processEvents();
        polling.Timer1Timer();
    }
};

// The first tick sees "052G9" with no CR, so it reports no line and sets no value. The second tick
// completes it with ".8;\r" and then reads a whole "051G4.5;\r". The expectations tie code 052 to
// mvCO2 and 051 to mvO2, and an accepted telegram resets NoDataTicks to 0.
TEST_F(SerialFixture, TelegramSplitOverTwoTicksIsDecodedOnceWhenItsCrArrives) {
    pty.Send("052G9");
    Tick();
    EXPECT_TRUE(logged.isEmpty());
    EXPECT_FALSE(CurrentValues.Present[mvCO2]);
    // The LF of the previous line and other control bytes never reach the decoder.
    pty.Send(".8;\r\n\x01"
             "051G4.5;\r");
    Tick();
    EXPECT_EQ(logged, (QStringList{"052G9.8;", "051G4.5;"}));
    EXPECT_TRUE(CurrentValues.Present[mvCO2]);
    EXPECT_DOUBLE_EQ(CurrentValues.Values[mvCO2], 9.8);
    EXPECT_DOUBLE_EQ(CurrentValues.Values[mvO2], 4.5);
    EXPECT_EQ(NoDataTicks, 0);
}

// With Stop set, the telegram sent every tenth tick never reaches OnLine, but the no-data watch
// still runs on each tick. After 100 ticks it reaches the type-3 limit of 100 and clears both
// values.
TEST_F(SerialFixture, StopDropsLinesWhileTheWatchCountsOnAndClears) {
    pty.Send("052G9.8;\r");
    Tick();
    ASSERT_TRUE(CurrentValues.Present[mvCO2]);
    polling.Stop = true;
    for (int i = 0; i < 100; ++i) {
        if (i % 10 == 0) pty.Send("051G4.5;\r");
        Tick();
    }
    EXPECT_EQ(logged.size(), 1);
    EXPECT_EQ(NoDataTicks, 100);
    EXPECT_FALSE(CurrentValues.Present[mvCO2]);
    EXPECT_FALSE(CurrentValues.Present[mvO2]);
}

TEST_F(SerialFixture, DeviceTypeChangeTakesEffectForTheNextLine) {
    DeviceType = 4; // plain channel telegrams: a 4-character line is ignored
    pty.Send("51G9\r");
    Tick();
    // The short line is still reported to OnLine, but it is not accepted as a telegram, so the
    // no-data count goes on rising.
    EXPECT_EQ(logged.size(), 1);
    EXPECT_GT(NoDataTicks, 0);
    // The type is read again for each line, so going back to 3 without reopening the link decodes
    // the next telegram.
    DeviceType = 3;
    pty.Send("051G9.0;\r");
    Tick();
    EXPECT_DOUBLE_EQ(CurrentValues.Values[mvO2], 9.0);
}

// Each telegram is 9 bytes, so the loop stops at 667 telegrams, 6003 bytes. The first tick may
// take at most 4096 bytes, that is at most 455 whole lines; the rest comes in the next tick, and
// the later ticks find nothing more.
TEST_F(SerialFixture, OneTickTakesAtMost4096BytesAndTheRestNextTick) {
    QByteArray burst;
    while (burst.size() < 6000)
        burst += "052G9.8;\r";
    pty.Send(burst);
    // The pause lets the whole burst reach the pseudo-terminal before the first tick reads.
    QThread::msleep(50);
    Tick();
    EXPECT_LE(logged.size(), 4096 / 9);
    for (int i = 0; i < 5; ++i)
        Tick();
    EXPECT_EQ(logged.size(), burst.size() / 9);
}

// 5000 bytes with no CR go over the line limit; over three ticks this gives a single note. The CR
// that follows ends the dropped run, so only the next telegram is reported, and no part of the run
// reaches OnLine.
TEST_F(SerialFixture, OverlongRunWithoutCrIsDroppedWithOneNote) {
    QStringList notes;
    polling.OnNote = [&](const QString& n) { notes << n; };
    pty.Send(QByteArray(5000, 'A'));
    for (int i = 0; i < 3; ++i)
        Tick();
    pty.Send("\r052G9.8;\r");
    Tick();
    EXPECT_EQ(notes.size(), 1);
    EXPECT_EQ(logged, QStringList{"052G9.8;"});
}

// CloseLink writes "W904\r" to the analyser before it closes the port.
TEST_F(SerialFixture, CloseLinkTellsTheAnalyserAndCloses) {
    polling.CloseLink();
    EXPECT_FALSE(polling.Link.IsOpen);
    EXPECT_EQ(pty.Receive(200), QByteArray("W904\r"));
    EXPECT_FALSE(polling.LinkConnected());
}

// Closing the master makes reads on the slave fail; the ticks go on until the link sees this and
// closes itself. The next 100 ticks reach the type-3 no-data limit, which clears CO2.
TEST_F(SerialFixture, UnpluggedAnalyserClosesTheLinkAndValuesClearAfterTheLimit) {
    pty.Send("052G9.8;\r");
    Tick();
    ASSERT_TRUE(CurrentValues.Present[mvCO2]);
    pty.Close();
    ASSERT_TRUE(WaitFor(
        [&] {
            Tick();
            return !polling.Link.IsOpen;
        },
        3000));
    for (int i = 0; i < 100; ++i)
        Tick();
    EXPECT_FALSE(CurrentValues.Present[mvCO2]);
    EXPECT_FALSE(polling.LinkConnected());
    // A new choice of port works again.
    AnalyserPty again;
    // The closed link does not block a later OpenSerial on another mapped port.
    MapPort(folder, 6, again.slave);
    EXPECT_EQ(polling.OpenSerial(6), TPolling::OpenResult::Opened);
}

// A port of -1 gives NoPort without trying a path. A port mapped to a path that does not exist
// gives OpenFailed. In both cases LinePort keeps the port that was asked for.
TEST(Polling, OpenSerialReportsWhatFailed) {
    TempProgramFolder folder(false);
    MapPort(folder, 9, folder.file("no-such-device"));
    TPolling polling(nullptr, nullptr);
    EXPECT_EQ(polling.OpenSerial(-1), TPolling::OpenResult::NoPort);
    EXPECT_EQ(polling.OpenSerial(9), TPolling::OpenResult::OpenFailed);
    EXPECT_FALSE(polling.Link.IsOpen);
    EXPECT_EQ(polling.LinePort, 9);
}

TEST(Polling, SimulatorValuesArriveThroughTheRunningTimer) {
    TempProgramFolder folder(false);
    // The simulator's first line of output is the pseudo-terminal path it opened; that path is
    // mapped to port 3.
    SimProcess sim({"--type", "8", "--pty", "--baud", "115200", "--seed", "7"});
    ASSERT_FALSE(sim.firstLine.isEmpty());
    MapPort(folder, 3, sim.firstLine);
    DeviceType = 8;
    TPolling polling(nullptr, nullptr);
    // The baud rate is taken from LineBaud when the port opens, so it must be set before
    // OpenSerial.
    polling.LineBaud = 115200;
    ASSERT_EQ(polling.OpenSerial(3), TPolling::OpenResult::Opened);
    // Here the QTimer started by Start drives the polling, not Tick.
    polling.Start();
    EXPECT_TRUE(
        WaitFor([] { return CurrentValues.Present[mvO2] && CurrentValues.Present[mvTGAS]; }, 4000));
    EXPECT_GT(CurrentValues.Values[mvO2], 0.0);
    EXPECT_LT(NoDataTicks, 20);
}

// No link is open, yet each Timer1Timer call still steps the watch. With type 3 the 99th step
// leaves O2 present and the 100th clears it.
TEST(Polling, WatchClearsValuesOfAClosedLink) {
    TempProgramFolder folder(false);
    TPolling polling(nullptr, nullptr);
    DeviceType = 3;
    ResetNoDataTicks();
    CurrentValues.Values[mvO2] = 5;
    CurrentValues.Present[mvO2] = true;
    for (int i = 0; i < 99; ++i)
        polling.Timer1Timer();
    EXPECT_TRUE(CurrentValues.Present[mvO2]);
    polling.Timer1Timer();
    EXPECT_FALSE(CurrentValues.Present[mvO2]);
}

// The leading LF and the \x01 byte are dropped. '°' becomes the single Latin-1 byte 0xB0.
TEST(Polling, CleanLineDropsControlBytesOfDongleAndBridgeLines) {
    EXPECT_EQ(CleanLine(QStringLiteral("\n052G9.8;")), QByteArray("052G9.8;"));
    EXPECT_EQ(CleanLine(QStringLiteral("051G4,5\x01;")), QByteArray("051G4,5;"));
    // The literal is split because "\xB0C" would be read as one hex escape that takes the C as
    // well.
    EXPECT_EQ(CleanLine(QStringLiteral("Grad °C")), QByteArray("Grad \xB0"
                                                               "C"));
}

// The bridge dialogue: the bridge simulator is started by the client under the name
// "Btle_server" from the program folder, with its options in KURIM_SIM_BRIDGE.
struct BridgeFixture : ::testing::Test {
    TempProgramFolder folder{false};
    DialogRecorder dialogs;
    // Declared before `polling`, which holds a pointer to it, so it is built first and destroyed
    // last.
    TBridgeClient bridge;
    TPolling polling{nullptr, &bridge};
    quint16 port = 0;

    // A free local port is found by listening on port 0 and closing again. The simulator is linked
    // under the name the client starts, and its options go into the environment variable before
    // BridgeOn.
    void Start(const QString& options) {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        port = probe.serverPort();
        probe.close();
        QFile::link(BinDir() + "Btle_server", folder.file("Btle_server"));
        qputenv("KURIM_SIM_BRIDGE", QString("--port %1 %2").arg(port).arg(options).toLocal8Bit());
        polling.BridgePort = port;
        polling.BridgeOn();
        polling.Start();
    }
    // The timer is stopped first, so no polling step runs while BridgeOff ends the dialogue. The
    // variable is unset so it does not reach the next test.
    void TearDown() override {
        polling.Timer1->stop();
        polling.BridgeOff();
        qunsetenv("KURIM_SIM_BRIDGE");
    }
};

// With a single device, OnBridgeDevices reports it already chosen. The dialogue reaches state 8
// with O2 values and switches DeviceType from 3 to 9.
TEST_F(BridgeFixture, OneDeviceGoesStraightToDataAsWren) {
    QStringList shown;
    polling.OnBridgeDevices = [&](const QStringList& names, int chosen) {
        if (chosen >= 0) shown << names[chosen];
    };
    DeviceType = 3;
    Start("--devices 1");
    ASSERT_TRUE(
        WaitFor([&] { return polling.TcpState == 8 && CurrentValues.Present[mvO2]; }, 10000))
        << dialogs.texts().join('|').toStdString();
    EXPECT_EQ(shown.size(), 1);
    EXPECT_EQ(DeviceType, 9);
    EXPECT_TRUE(polling.LinkConnected());
}

// With three devices, the list is reported with no choice (-1) and the dialogue waits in state 4
// with one prompt. ChooseBridgeDevice is accepted once; a second call, made after the dialogue has
// moved on, returns false.
TEST_F(BridgeFixture, SeveralDevicesWaitForTheUsersChoice) {
    QStringList listed;
    polling.OnBridgeDevices = [&](const QStringList& names, int chosen) {
        listed = names;
        EXPECT_EQ(chosen, -1);
    };
    Start("--devices 3");
    ASSERT_TRUE(WaitFor([&] { return polling.TcpState == 4; }, 10000))
        << dialogs.texts().join('|').toStdString();
    EXPECT_EQ(listed.size(), 3);
    EXPECT_EQ(dialogs.texts(), QStringList{"Bitte Gerät auswählen."});
    ASSERT_TRUE(polling.ChooseBridgeDevice(listed[1]));
    EXPECT_FALSE(polling.ChooseBridgeDevice(listed[0])); // only while the dialogue waits for it
    EXPECT_TRUE(
        WaitFor([&] { return polling.TcpState == 8 && CurrentValues.Present[mvO2]; }, 10000));
}

// The simulator delays its listening far beyond the wait, so the client gives up. Bridge mode ends
// through OnBridgeEnded, with a single message, and the bridge is left disconnected.
TEST_F(BridgeFixture, BridgeThatNeverListensEndsBridgeModeWithTheMessage) {
    bool ended = false;
    polling.OnBridgeEnded = [&] { ended = true; };
    Start("--slow-start 600000");
    ASSERT_TRUE(WaitFor([&] { return !polling.TcpActive; }, 15000));
    EXPECT_TRUE(ended);
    EXPECT_EQ(dialogs.texts(), QStringList{"Kann kein Gerät über den Bluetooth Server verbinden"});
    EXPECT_FALSE(bridge.Connected);
}

// Late replies in the data state: the client reconnects and keeps asking, the values come back
// when the bridge answers again; only the end of the bridge program ends bridge mode.
TEST_F(BridgeFixture, DataStateOutlivesLateRepliesAndEndsOnlyWithTheBridgeProgram) {
    QStringList notes;
    polling.OnNote = [&](const QString& n) { notes << n; };
    // The simulator answers 20 commands and then stays silent for 3 s, long enough for a command
    // to time out.
    Start("--devices 1 --silent-after 20 --silent-for 3000");
    ASSERT_TRUE(
        WaitFor([&] { return polling.TcpState == 8 && CurrentValues.Present[mvO2]; }, 10000))
        << dialogs.texts().join('|').toStdString();
    // The silence: a command times out, the client reconnects.
    ASSERT_TRUE(WaitFor([&] { return notes.contains("TCP: reconnected"); }, 10000))
        << notes.join('|').toStdString();
    EXPECT_TRUE(polling.TcpActive);
    EXPECT_EQ(polling.TcpState, 8);
    // Clearing the flag means the next wait only succeeds on a value that arrived after the
    // reconnect.
    CurrentValues.Present[mvO2] = false;
    EXPECT_TRUE(WaitFor([&] { return CurrentValues.Present[mvO2]; }, 8000));
    // A timeout in the data state shows no dialog.
    EXPECT_TRUE(dialogs.requests.empty()) << dialogs.texts().join('|').toStdString();

    bool ended = false;
    polling.OnBridgeEnded = [&] { ended = true; };
    // Only when the bridge program is gone does the client give up and end bridge mode with its
    // message.
    KillProcessByName("Btle_server", true, false);
    ASSERT_TRUE(WaitFor([&] { return !polling.TcpActive; }, 10000));
    EXPECT_TRUE(ended);
    EXPECT_EQ(dialogs.texts(), QStringList{"Kann kein Gerät über den Bluetooth Server verbinden"});
}

// "TCP Off" clicked while a bridge command waits for its reply: the answer that command then
// gets (the connection it was using is gone) belongs to a dialogue that is over and must not be
// reported as the bridge failure.
TEST_F(BridgeFixture, SwitchedOffDuringACommandShowsNoFailure) {
    QTcpServer silent; // accepts and never answers
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    ASSERT_TRUE(bridge.BridgeConnect("127.0.0.1", silent.serverPort()));
    bool ended = false;
    polling.OnBridgeEnded = [&] { ended = true; };
    // Each state is tried with a command waiting for its reply. A previous round's BridgeOff may
    // have disconnected the client, hence the reconnect before the next round.
    for (const uint8_t state : {6, 7, 8}) {
        SCOPED_TRACE(int(state));
        if (!bridge.Connected) {
            ASSERT_TRUE(bridge.BridgeConnect("127.0.0.1", silent.serverPort()));
        }
        polling.BridgeOn();
        polling.TcpState = state;
        // This single shot can only fire while Timer1Timer waits for the silent server, so
        // BridgeOff happens in the middle of the command.
        QTimer::singleShot(200, &bridge, [&] { polling.BridgeOff(); });
        polling.Timer1Timer();
        EXPECT_FALSE(polling.TcpActive);
        EXPECT_FALSE(ended);
        EXPECT_TRUE(dialogs.requests.empty()) << dialogs.texts().join('|').toStdString();
    }
}

TEST_F(BridgeFixture, ACommandOfTheTestPanelWaitingIsNoBridgeFailure) {
    QTcpServer silent; // accepts and never answers
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    ASSERT_TRUE(bridge.BridgeConnect("127.0.0.1", silent.serverPort()));
    bool ended = false;
    polling.OnBridgeEnded = [&] { ended = true; };
    polling.BridgeOn();
    polling.TcpState = 8;
    // The panel's "Scan" waits for its reply while the polling timer fires.
    QTimer::singleShot(100, &bridge, [&] { polling.Timer1Timer(); });
    bridge.BridgeScan();
    EXPECT_TRUE(polling.TcpActive);
    EXPECT_EQ(polling.TcpState, 8);
    EXPECT_FALSE(ended);
    EXPECT_TRUE(dialogs.requests.empty()) << dialogs.texts().join('|').toStdString();
}

} // namespace
