// Pulling the cable while the loop runs: the analyser's serial device goes away and comes back
// (a pseudo-terminal closed and a new one under the same symlink, or a USB adapter with the same
// identity in a fake sysfs tree); the link reopens by itself and values resume.
#include "PollingTestSupport.h"
#include "acquisition/Polling.h"
#include "app/Global.h"
#include "app/Values.h"
#include "link/PortMap.h"
#include "tables/MeasurementTable.h"
#include "tables/Recorder.h"
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

namespace {

struct ReconnectFixture : ::testing::Test {
    TempProgramFolder folder{false};
    TPolling polling{nullptr, nullptr};
    QStringList notes;
    QList<int> reconnectedOn;

    void SetUp() override {
        DeviceType = 3;
        polling.LineBaud = 19200;
        polling.OnNote = [this](const QString& n) { notes << n; };
        polling.OnReconnected = [this](int port) { reconnectedOn << port; };
    }
    bool Noted(const char* words) const {
        return std::any_of(notes.begin(), notes.end(),
                           [&](const QString& n) { return n.contains(words); });
    }
    // Sends O2 = `o2` until the loop shows it (the analyser sends on and on).
    bool ValueArrives(AnalyserPty& pty, const char* o2, double want) {
        CurrentValues.Present[mvO2] = false;
        return WaitFor(
            [&] {
                pty.Send(QByteArray("051G") + o2 + ";\r");
                return CurrentValues.Present[mvO2] && CurrentValues.Values[mvO2] == want;
            },
            3000);
    }
    // Pulls the cable: the device goes and the loop notes the loss.
    void Unplug(AnalyserPty& pty) {
        QElapsedTimer clock;
        clock.start();
        pty.Close();
        ASSERT_TRUE(WaitFor([&] { return Noted("connection lost"); }, 3000))
            << notes.join('|').toStdString();
        RecordProperty("loss_noticed_ms", int(clock.elapsed()));
        // The values of a device that is gone are no measurement: cleared at once, not after
        // the 10 s of a silent link.
        for (int mv = 1; mv <= MeasuredValueCount; ++mv)
            EXPECT_FALSE(CurrentValues.Present[size_t(mv)]) << mv;
        EXPECT_EQ(CurrentValues.Values[mvO2], 0);
        EXPECT_FALSE(polling.Link.IsOpen);
        EXPECT_TRUE(polling.Reconnecting());
    }
    // Lets the loop run `searches` more searches for the device (one every ReconnectEveryTicks
    // ticks), so that "nothing reopened" is said after the loop has looked.
    bool SearchesRun(int searches) {
        const qint64 until = polling.Ticks + qint64(searches) * TPolling::ReconnectEveryTicks;
        return WaitFor([&] { return polling.Ticks >= until; }, 5000);
    }
    // Waits for the reopening; returns the ms it took.
    qint64 WaitReconnected() {
        QElapsedTimer clock;
        clock.start();
        EXPECT_TRUE(WaitFor([&] { return Noted("reconnected"); }, 4000))
            << notes.join('|').toStdString();
        return clock.elapsed();
    }
};

TEST_F(ReconnectFixture, SameSymlinkPathComesBackAndValuesResume) {
    auto pty = std::make_unique<AnalyserPty>();
    const QString link = folder.file("serial-by-id-analyser");
    ASSERT_TRUE(QFile::link(pty->slave, link));
    MapPort(folder, 5, link);
    ASSERT_EQ(polling.OpenSerial(5), TPolling::OpenResult::Opened);
    polling.Start();
    ASSERT_TRUE(ValueArrives(*pty, "4.5", 4.5));

    Unplug(*pty);
    pty.reset();
    // Away for a while: the searches find nothing, and the values clear as for a silent link.
    ASSERT_TRUE(SearchesRun(3));
    EXPECT_TRUE(polling.Reconnecting());
    EXPECT_FALSE(polling.Link.IsOpen);

    pty = std::make_unique<AnalyserPty>();
    QFile::remove(link);
    ASSERT_TRUE(QFile::link(pty->slave, link));
    const qint64 ms = WaitReconnected();
    EXPECT_LT(ms, 2000);
    RecordProperty("reconnect_ms", int(ms));
    EXPECT_TRUE(polling.Link.IsOpen);
    EXPECT_EQ(polling.Link.BaudRate, 19200u);
    EXPECT_EQ(reconnectedOn, QList<int>{5});
    EXPECT_TRUE(ValueArrives(*pty, "7.5", 7.5));
}

// The rows of a recording go on while the cable is out: with empty values, never with the last
// ones repeated as if measured.
TEST_F(ReconnectFixture, RecordingAcrossAPulledCableWritesEmptyValues) {
    auto pty = std::make_unique<AnalyserPty>();
    const QString link = folder.file("serial-by-id-analyser");
    ASSERT_TRUE(QFile::link(pty->slave, link));
    MapPort(folder, 5, link);
    QList<bool> lost;
    polling.OnConnection = [&](bool gone) { lost << gone; };
    ASSERT_EQ(polling.OpenSerial(5), TPolling::OpenResult::Opened);
    polling.Start();
    ASSERT_TRUE(ValueArrives(*pty, "4.5", 4.5));
    CreateMeasurementTemplate(folder.file("M.DBF"));
    DbfTable table;
    table.OpenPath(folder.file("M.DBF"));
    Recorder recorder(table);
    recorder.Start(1, 0);
    ASSERT_EQ(recorder.Tick(SecondSampler::Take(0, 0)), Recorder::TickOutcome::RowWritten);
    pty->Close();
    ASSERT_TRUE(WaitFor([&] { return !lost.isEmpty(); }, 3000));
    EXPECT_EQ(lost, QList<bool>{true});
    ASSERT_EQ(recorder.Tick(SecondSampler::Take(1, 0)), Recorder::TickOutcome::RowWritten);
    table.First();
    EXPECT_DOUBLE_EQ(table.AsDouble("O2"), 4.5);
    table.Next();
    EXPECT_TRUE(table.IsNull("O2"));
}

TEST_F(ReconnectFixture, SameUsbIdentityUnderAnotherNodeComesBack) {
    FakeSysfs sys;
    auto pty = std::make_unique<AnalyserPty>();
    sys.AddUsbTty("ttyUSB0", "10c4", "8310", "0001", pty->slave.mid(5));
    MapPort(folder, 5, pty->slave);
    ASSERT_EQ(polling.OpenSerial(5), TPolling::OpenResult::Opened);
    EXPECT_EQ(polling.Link.Identity.product, "8310");
    polling.Start();
    ASSERT_TRUE(ValueArrives(*pty, "4.5", 4.5));

    Unplug(*pty);
    sys.RemoveTty("ttyUSB0");
    pty.reset();

    // Another adapter of the same model (another serial number) is not the analyser.
    AnalyserPty other;
    sys.AddUsbTty("ttyUSB1", "10c4", "8310", "0002", other.slave.mid(5));
    auto back = std::make_unique<AnalyserPty>();
    WritePortMap(folder, {{6, other.slave}, {7, back->slave}});
    ASSERT_TRUE(SearchesRun(3));
    EXPECT_TRUE(polling.Reconnecting());
    EXPECT_FALSE(polling.Link.IsOpen);

    sys.AddUsbTty("ttyUSB2", "10C4", "8310", "0001", back->slave.mid(5));
    const qint64 ms = WaitReconnected();
    EXPECT_LT(ms, 2000);
    EXPECT_EQ(reconnectedOn, QList<int>{7});
    EXPECT_EQ(polling.LinePort, 7);
    EXPECT_TRUE(ValueArrives(*back, "7.5", 7.5));
}

// A link closed or chosen by hand, and a plain device node that identifies nothing, are not
// looked for.
TEST_F(ReconnectFixture, NoSearchAfterAClosedLinkOrForAPlainNode) {
    AnalyserPty pty;
    MapPort(folder, 5, pty.slave);
    ASSERT_EQ(polling.OpenSerial(5), TPolling::OpenResult::Opened);
    EXPECT_FALSE(polling.Link.Identity.Known());
    polling.Start();
    ASSERT_TRUE(ValueArrives(pty, "4.5", 4.5));
    Unplug(pty);
    polling.CloseLink();
    EXPECT_FALSE(polling.Reconnecting());
}

// kurim-cli monitor runs the same loop: the simulator ended and started again under the same
// symlink, the monitor goes on and prints the new telegrams.
TEST(MonitorReconnect, SimulatorRestartedUnderTheSameLink) {
    QTemporaryDir dir;
    const QString link = dir.path() + "/analyser";
    const QStringList simArgs = {"--pty", "--link", link, "--type", "3", "--seed", "1"};
    auto sim = std::make_unique<SimProcess>(simArgs);
    ASSERT_TRUE(sim->started());
    QProcess monitor;
    monitor.start(BinDir() + "kurim-cli",
                  {"monitor", "--port", link, "--type", "3", "--seconds", "20", "--lines"});
    ASSERT_TRUE(monitor.waitForStarted(5000));
    QByteArray out, err;
    const auto collect = [&] {
        out += monitor.readAllStandardOutput();
        err += monitor.readAllStandardError();
    };
    ASSERT_TRUE(WaitFor(
        [&] {
            collect();
            return out.count("\n> ") + out.startsWith("> ") >= 2;
        },
        8000))
        << err.constData();
    sim.reset(); // the cable is pulled
    ASSERT_TRUE(WaitFor(
        [&] {
            collect();
            return err.contains("connection lost");
        },
        5000))
        << err.constData();
    const qsizetype before = out.size();
    sim = std::make_unique<SimProcess>(simArgs);
    ASSERT_TRUE(sim->started());
    EXPECT_TRUE(WaitFor(
        [&] {
            collect();
            return err.contains("reconnected") && out.indexOf("> ", before) >= 0;
        },
        5000))
        << err.constData();
    EXPECT_EQ(monitor.state(), QProcess::Running);
    monitor.terminate();
    WaitFor([&] { return monitor.state() == QProcess::NotRunning; }, 5000);
}

// kurim-cli monitor on a device this user may not open, run as that user.
TEST(MonitorPermission, SaysWhichGroupTheUserNeeds) {
    TempProgramFolder folder(false);
    DeniedDevice device(folder);
    if (!device.denied) GTEST_SKIP() << "no permission check can be provoked here";
    QStringList command = {BinDir() + "kurim-cli",
                           "monitor",
                           "--port",
                           device.pty.slave,
                           "--type",
                           "3",
                           "--seconds",
                           "1"};
    command = AsOtherUserCommand(command);
    if (command.isEmpty()) GTEST_SKIP() << "setpriv is needed to run as another user";
    QProcess monitor;
    monitor.setProcessEnvironment([] {
        auto env = QProcessEnvironment::systemEnvironment();
        env.remove("KURIM_HOME");
        env.insert("HOME", "/tmp");
        return env;
    }());
    monitor.start(command.takeFirst(), command);
    ASSERT_TRUE(monitor.waitForFinished(10000));
    const QString err = QString::fromLocal8Bit(monitor.readAllStandardError());
    EXPECT_EQ(monitor.exitCode(), 1) << err.toStdString();
    EXPECT_TRUE(
        err.contains("no permission for " + device.pty.slave + ": add your user to the group "))
        << err.toStdString();
}

} // namespace
