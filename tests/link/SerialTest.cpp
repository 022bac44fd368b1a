/*
 * Tests for TSerial and the COM-number port map, run against a pseudo-terminal pair whose slave
 * side stands for a serial device. The fixture writes a port map into a temporary program folder
 * so that COM5 names the slave, and each test opens that port by number. OpenConfigured shows the
 * required order: Open then Configure, with IsOpen set only once Configure succeeds. The test side
 * talks through the pair's master with Send and Receive, and WaitFor polls a condition until it
 * holds or its time runs out. The cases cover transfer both ways, writes that block, reads that
 * don't, permission and missing-device failures, exclusive holding of a device, rejected settings
 * and an unplugged device.
 */
#include "support/DeviceTestSupport.h"
#include "link/PortMap.h"
#include "link/Serial.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

struct SerialFixture : ::testing::Test {
    TempProgramFolder folder{false};
    PtyPair pty;
    void SetUp() override {
        ASSERT_TRUE(pty.ok());
        // SetUp runs before every fixture test, so COM5 always resolves to this test's own
        // pseudo-terminal.
        WritePortMap(folder, {{5, pty.slave}});
    }
    // The ASSERTs here only leave this helper on failure, and the calling test goes on. Callers
    // get a port that is both opened and configured.
    static void OpenConfigured(TSerial& s, int port) {
        s.Port = uint32_t(port);
        s.Open();
        ASSERT_FALSE(s.Failed);
        ASSERT_FALSE(s.IsOpen); // Open alone does not make the port usable
        s.Configure();
        ASSERT_FALSE(s.Failed);
        ASSERT_TRUE(s.IsOpen);
    }
};

TEST(PortMap, DefaultRangesAndEntriesOfKurimIni) {
    TempProgramFolder folder(false);
    // Entries in the map take precedence over the built-in ranges, as COM3 and COM20 show below.
    WritePortMap(folder, {{3, "/tmp/some-link"}, {20, "/dev/ttyACM7"}});
    // The built-in ranges are COM1–16 to ttyS0–15, COM17–48 to ttyUSB0–31 and COM49–80 to
    // ttyACM0–31. COM0 and anything from COM81 up give an empty path.
    const QList<std::pair<int, QString>> cases = {{1, "/dev/ttyS0"},
                                                  {16, "/dev/ttyS15"},
                                                  {17, "/dev/ttyUSB0"},
                                                  {48, "/dev/ttyUSB31"},
                                                  {49, "/dev/ttyACM0"},
                                                  {80, "/dev/ttyACM31"},
                                                  {81, ""},
                                                  {99, ""},
                                                  {0, ""},
                                                  {100, ""},
                                                  {3, "/tmp/some-link"},
                                                  {20, "/dev/ttyACM7"}};
    for (const auto& [n, path] : cases)
        EXPECT_EQ(ComPortPath(n), path) << "COM" << n;
    // ttyUSB2 lies in the second range: 17 + 2 = 19.
    EXPECT_EQ(ComPortOfDevice("/dev/ttyUSB2"), 19);
    EXPECT_EQ(ComPortOfDevice("/dev/ttyACM7"), 20); // the entry comes before COM56
    // A device that is neither a map entry nor in any range maps to 0.
    EXPECT_EQ(ComPortOfDevice("/dev/pts/77"), 0);
}

TEST_F(SerialFixture, DefaultsAfterConstruction) {
    TSerial s;
    EXPECT_FALSE(s.IsOpen);
    EXPECT_FALSE(s.Failed);
    EXPECT_EQ(s.Handle, -1);
    EXPECT_EQ(s.Port, 1u);
    EXPECT_EQ(s.BaudRate, 9600u);
    EXPECT_EQ(s.ByteSize, 8);
    EXPECT_EQ(s.InQueueSize, 2048u);
    EXPECT_TRUE(s.NoErrorChar);
}

// The expected limits follow the 2048-byte flow base: XonLim is a quarter of it (512) and XoffLim
// is three quarters (1536).
TEST_F(SerialFixture, ConfigureFillsControlBlockAndModemLinesOnPtyAreNoFailure) {
    TSerial s;
    s.BaudRate = 115200;
    OpenConfigured(s, 5);
    EXPECT_EQ(s.FlowBase, 2048u);
    EXPECT_EQ(s.Dcb.DCBlength, 28u);
    EXPECT_EQ(s.Dcb.BaudRate, 115200u);
    EXPECT_EQ(s.Dcb.XonLim, 512);
    EXPECT_EQ(s.Dcb.XoffLim, 1536);
    EXPECT_EQ(s.Dcb.Flags, uint32_t(DcbBinary)); // DTR and RTS start disabled
    EXPECT_EQ(s.Dcb.ErrorChar, '?');
    s.SetDTR(true);
    s.SetRTS(true);
    EXPECT_FALSE(s.Failed); // a pseudo-terminal has no modem lines
    // Even without real modem lines, SetDTR and SetRTS record their bits in Dcb.Flags.
    EXPECT_EQ(s.Dcb.Flags, uint32_t(DcbBinary | DcbDtrEnable | DcbRtsEnable));
}

TEST_F(SerialFixture, BytesBothWaysAndReadsNeverBlock) {
    TSerial s;
    OpenConfigured(s, 5);
    // With an empty queue, ReadByte returns 0 at once instead of waiting.
    EXPECT_EQ(s.ReadByte(), 0); // nothing queued
    EXPECT_EQ(s.InQueue(), 0);
    s.WriteString("W904\r");
    s.WriteByte(' ');
    EXPECT_EQ(pty.Receive(200), QByteArray("W904\r "));

    pty.Send("052G9.8;\r\n");
    // The ten sent bytes may arrive after a delay, so the queue count is polled for up to 2000 ms.
    ASSERT_TRUE(WaitFor([&] { return s.InQueue() == 10; }, 2000));
    char buffer[64] = {};
    EXPECT_EQ(s.Read(buffer, 100), 10); // asks for more than is queued: returns what is there
    EXPECT_EQ(QByteArray(buffer, 10), QByteArray("052G9.8;\r\n"));
    pty.Send("A");
    ASSERT_TRUE(WaitFor([&] { return s.DataAvailable(); }, 2000));
    EXPECT_EQ(s.ReadByte(), 'A');
}

// A write that has to wait (nobody reads the other end) must not run timers meanwhile: the
// polling tick would use the link in the middle of it. The wait ends after the bytes' time.
TEST_F(SerialFixture, WriteWaitsWithoutRunningEventsAndIsBounded) {
    TSerial s;
    s.BaudRate = 115200;
    OpenConfigured(s, 5);
    bool fired = false;
    // A zero-delay single shot only runs when the event loop is processed. If fired is still false
    // after WriteString, the write processed no events.
    QTimer::singleShot(0, [&] { fired = true; });
    const QByteArray block(256 * 1024, 'x'); // more than the terminal takes unread
    QElapsedTimer clock;
    clock.start();
    s.WriteString(block);
    EXPECT_FALSE(fired);
    // The blocking write must give up within 2.5 s even though the far side never reads.
    EXPECT_LT(clock.elapsed(), 2500);
    QCoreApplication::processEvents();
    EXPECT_TRUE(fired);
    EXPECT_TRUE(s.IsOpen);
}

TEST(SerialPermission, ADeviceThisUserMayNotOpenSaysSoInPlainWords) {
    TempProgramFolder folder(false);
    DeniedDevice device(folder);
    // DeniedDevice cannot always produce a refusal (for example when running as root), so the test
    // is skipped in that case.
    if (!device.denied) GTEST_SKIP() << "no permission check can be provoked here";
    // COM10 names a file in the folder that is never created.
    WritePortMap(folder, {{9, device.pty.slave}, {10, folder.file("no-such-device")}});
    TSerial s;
    s.Port = 9;
    {
        // AsOtherUser covers only this block, so only Open runs under the other identity.
        AsOtherUser other;
        s.Open();
    }
    EXPECT_TRUE(s.Failed);
    EXPECT_TRUE(s.NoPermission);
    // FailedPath keeps the device path that was refused, and NoPermissionText builds the
    // user-facing message from it.
    EXPECT_EQ(s.FailedPath, device.pty.slave);
    EXPECT_TRUE(
        NoPermissionText(s.FailedPath)
            .startsWith("no permission for " + device.pty.slave + ": add your user to the group "));
    s.Port = 10; // a missing device is no permission problem
    s.Open();
    EXPECT_TRUE(s.Failed);
    EXPECT_FALSE(s.NoPermission);
}

TEST_F(SerialFixture, LargeBurstArrivesWholeInPolls) {
    TSerial s;
    OpenConfigured(s, 5);
    QByteArray sent;
    for (int i = 0; i < 20000; ++i)
        sent.append(char('0' + i % 10));
    QByteArray got;
    // 20000 bytes is more than the 2048-byte input queue, so the data has to be drained over
    // several polls.
    pty.Send(sent);
    WaitFor([&] {
        char buffer[4096];
        const int n = s.InQueue();
        // Each read is capped by both InQueue and the 4096-byte buffer, so it never waits and
        // never overruns the buffer.
        got.append(buffer, s.Read(buffer, std::min(n, 4096)));
        return got.size() >= sent.size();
    });
    EXPECT_EQ(got, sent);
}

TEST_F(SerialFixture, SecondOpenFailsAndFirstConnectionContinues) {
    TSerial s;
    OpenConfigured(s, 5);
    // Calling Open on a port that is already open reports failure but leaves the existing handle
    // working.
    s.Open();
    EXPECT_TRUE(s.Failed);
    EXPECT_TRUE(s.IsOpen);
    pty.Send("x");
    EXPECT_TRUE(WaitFor([&] { return s.InQueue() == 1; }, 2000));
}

TEST_F(SerialFixture, PortHeldByThisProgramDoesNotExistByAnyPath) {
    // COM6 reaches the same device through a symlink; we run as root, where the lock files of
    // the serial library do not keep a second open away.
    const QString link = folder.file("dongle-link");
    ASSERT_TRUE(QFile::link(pty.slave, link));
    WritePortMap(folder, {{5, pty.slave}, {6, link}});
    TSerial probe;
    probe.Port = 5;
    EXPECT_TRUE(probe.PortExists());
    probe.Port = 6;
    EXPECT_TRUE(probe.PortExists());

    TSerial holder;
    // The holder opens through the symlink (COM6).
    OpenConfigured(holder, 6);
    probe.Port = 5;
    // Both the direct path and the symlink now report the port as absent, so the held-device check
    // sees through links to the same device.
    EXPECT_FALSE(probe.PortExists());
    probe.Port = 6;
    EXPECT_FALSE(probe.PortExists());
    TSerial other;
    other.Port = 5;
    other.Open();
    EXPECT_TRUE(other.Failed);
    EXPECT_EQ(other.Handle, -1);

    // Closing releases the device, and the port is reported as present again.
    holder.Close();
    EXPECT_FALSE(holder.IsOpen);
    probe.Port = 5;
    EXPECT_TRUE(probe.PortExists());
}

TEST_F(SerialFixture, MissingDeviceAndClosedPort) {
    TSerial s;
    s.Port = 90; // no device path at all
    s.Open();
    EXPECT_TRUE(s.Failed);
    s.Port = 4;
    // The map is written after Port is set, so PortExists and Open read the map at call time.
    WritePortMap(folder, {{4, "/dev/does-not-exist"}});
    EXPECT_FALSE(s.PortExists());
    s.Open();
    EXPECT_TRUE(s.Failed);
    EXPECT_EQ(s.Handle, -1);
    char b[4];
    EXPECT_EQ(s.InQueue(), 0);
    EXPECT_EQ(s.Read(b, 4), 0);
    // On a port that failed to open, SetRTS and Close are expected to change no state.
    s.SetRTS(true);
    s.Close(); // nothing open: nothing happens
    EXPECT_FALSE(s.IsOpen);
}

TEST_F(SerialFixture, RejectedSettingsReleaseTheDevice) {
    TSerial s;
    s.Port = 5;
    s.ByteSize = 9; // no port takes nine data bits
    // Open does not check ByteSize; only Configure rejects the value.
    s.Open();
    ASSERT_FALSE(s.Failed);
    s.Configure();
    EXPECT_TRUE(s.Failed);
    EXPECT_FALSE(s.IsOpen);
    s.Close();
    TSerial probe;
    probe.Port = 5;
    // After the rejected Configure and the Close, another TSerial must find the device free again.
    EXPECT_TRUE(probe.PortExists());
}

TEST_F(SerialFixture, UnpluggedDeviceClosesThePort) {
    TSerial s;
    OpenConfigured(s, 5);
    // Closing the master makes the slave hang up, the way an unplugged device would.
    pty.CloseMaster(); // the device is gone
    EXPECT_TRUE(WaitFor(
        [&] {
            // InQueue is polled so that TSerial notices the hangup; the test expects IsOpen to
            // drop within 3000 ms.
            s.InQueue();
            return !s.IsOpen;
        },
        3000));
    char b[8];
    EXPECT_EQ(s.Read(b, 8), 0);
    EXPECT_EQ(s.InQueue(), 0);
    // DeviceHeld takes a device path and reports whether this program still holds that device.
    EXPECT_FALSE(TSerial::DeviceHeld(pty.slave));
}

} // namespace
