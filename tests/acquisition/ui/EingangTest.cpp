// The acquisition window offscreen: start-up from the settings, the manual port choice against the
// simulator on a pseudo-terminal, saving, the BLE dongle simulator, the bridge simulator, and a
// settings file full of nonsense.
#include "../PollingTestSupport.h"
#include "acquisition/Polling.h"
#include "acquisition/ui/Eingang.h"
#include "app/Global.h"
#include "app/Utils.h"
#include "app/Values.h"
#include "link/Dongle.h"
#include "link/TcpBtle.h"
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTimer>
#include <QRegularExpression>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>

namespace {

// Chooses an entry as the user does: the box changes, then its change handler runs.
void Choose(QComboBox* box, const QString& text) {
    // findText gives -1 when the entry is absent, so the assertion stops here and names the
    // missing text; because ASSERT_* returns only from this helper, the calling test carries on
    // after the failure.
    const int i = box->findText(text);
    ASSERT_GE(i, 0) << text.toStdString();
    box->setCurrentIndex(i);
    // setCurrentIndex alone does not emit activated, which Qt sends only for a user's choice, so
    // the signal is emitted by hand to run the window's handler for a chosen entry.
    emit box->activated(i);
}

// Each test gets its own program folder and dialog recorder. dialogs.requests collects every box
// the window asks for, and dialogs.answers supplies the replies, so no box ever waits for a click.
struct EingangFixture : ::testing::Test {
    TempProgramFolder folder{false};
    DialogRecorder dialogs;
};

TEST_F(EingangFixture, SavedPortOpensAtStartAndSimulatorValuesArrive) {
    // The simulator's first output line is the pseudo-terminal path, which the port mapping below
    // points Com7 at; an empty line means the simulator did not start.
    SimProcess sim({"--type", "3", "--pty", "--seed", "3"});
    ASSERT_FALSE(sim.firstLine.isEmpty());
    MapPort(folder, 7, sim.firstLine);
    // Both settings are read by the constructor, so the port is already open and shown before
    // show() is called, as the checks just after construction expect.
    WriteSetting(folder, "COMPORT", "7");
    WriteSetting(folder, "GERAET", "3");
    TFormEingang w;
    EXPECT_EQ(w.EditComport->currentText(), "Com7");
    EXPECT_EQ(w.LabelStatus->text(), "RS232 OK");
    EXPECT_EQ(w.EditBaudrate->currentText(), "9600 Baud");
    // "non" is appended after the real ports, so it is always the last entry of the list.
    EXPECT_EQ(w.EditComport->itemText(w.EditComport->count() - 1), "non");
    w.show();
    EXPECT_EQ(w.EditGeraet->currentText(), "QAN Pilo ");
    EXPECT_EQ(w.LabelInfoAuswahl->text(), "Auswahl gespeichert");
    // Values from the simulator arrive through the polling loop; O2 and CO both present proves
    // that whole telegrams were parsed, not just that the port opened.
    ASSERT_TRUE(
        WaitFor([] { return CurrentValues.Present[mvO2] && CurrentValues.Present[mvCO]; }, 4000));
    EXPECT_GT(w.Memo1->blockCount(), 1);
    EXPECT_TRUE(w.LinkConnected());

    // The window thread held for 1.2 s: the longest pause of the minute and since the start
    // shows it under the status.
    QThread::msleep(1200);
    // Waiting for twelve further ticks lets the loop measure the gap and refresh the pause label
    // before anything is checked.
    const qint64 ticks = w.Polling->Ticks;
    ASSERT_TRUE(WaitFor([&] { return w.Polling->Ticks >= ticks + 12; }, 5000));
    EXPECT_GE(w.Polling->LongestGapLastMinuteMs(), 1200);
    // The gap since start covers the last minute as well, so it can never be smaller than the last
    // minute's value.
    EXPECT_GE(w.Polling->LongestGapMs(), w.Polling->LongestGapLastMinuteMs());
    // The label uses a decimal comma, e.g. "Längste Pause: 1,23 s (seit Start 1,23 s)"; ReadNumber
    // turns each captured number into a double for the comparisons.
    const auto shown = QRegularExpression("^Längste Pause: (\\d+,\\d+) s \\(seit Start "
                                          "(\\d+,\\d+) s\\)$")
                           .match(w.LabelPause->text());
    ASSERT_TRUE(shown.hasMatch()) << w.LabelPause->text().toStdString();
    EXPECT_GE(ReadNumber(shown.captured(1)), 1.2);
    EXPECT_GE(ReadNumber(shown.captured(2)), ReadNumber(shown.captured(1)));

    // Closing only hides the window: the loop goes on.
    w.BtExit->click();
    // After closing, the polling timer still runs and no save question appears, since nothing was
    // changed.
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(w.Polling->Timer1->isActive());
    EXPECT_TRUE(dialogs.requests.empty());

    // "non" closes the link.
    Choose(w.EditComport, "non");
    // Choosing "non" differs from the saved Com7, which is why the save button becomes enabled.
    EXPECT_FALSE(w.Polling->Link.IsOpen);
    EXPECT_EQ(w.LabelStatus->text(), "Init-Error");
    EXPECT_TRUE(w.BTSave->isEnabled());
}

TEST_F(EingangFixture, APortWithoutPermissionSaysSoInTheLog) {
    DeniedDevice device(folder);
    // The test is skipped when the device's permissions cannot make opening it fail for the other
    // user.
    if (!device.denied) GTEST_SKIP() << "no permission check can be provoked here";
    MapPort(folder, 9, device.pty.slave);
    TFormEingang w;
    w.show();
    {
        // Only the port choice runs as the other user; the scope ends before the checks, so they
        // run as the normal user again.
        AsOtherUser other;
        Choose(w.EditComport, "Com9");
    }
    EXPECT_FALSE(w.Polling->Link.IsOpen);
    EXPECT_EQ(w.LabelStatus->text(), "Init-Error");
    // The log names the device path and the group hint, so a user can see how to get access.
    EXPECT_TRUE(w.Memo1->toPlainText().contains("no permission for " + device.pty.slave +
                                                ": add your user to the group "))
        << w.Memo1->toPlainText().toStdString();
    EXPECT_EQ(dialogs.requests.size(), 1u); // the port error box as for any port that fails
}

// A pulled cable: the log says so, and once the device is back under its symlink the link
// reopens by itself and the port field shows it.
TEST_F(EingangFixture, PulledCableIsLoggedAndTheLinkComesBack) {
    // The analyser is held through a pointer so it can be destroyed and created again within the
    // test.
    auto pty = std::make_unique<AnalyserPty>();
    const QString link = folder.file("by-id-analyser");
    // The port is mapped to a symlink rather than the pseudo-terminal itself, so a new analyser
    // with a different slave path can appear under the same name.
    ASSERT_TRUE(QFile::link(pty->slave, link));
    MapPort(folder, 4, link);
    WriteSetting(folder, "COMPORT", "4");
    TFormEingang w;
    w.show();
    ASSERT_TRUE(w.Polling->Link.IsOpen);
    // Destroying the analyser closes its pseudo-terminal, which the window sees as a pulled cable.
    pty.reset();
    // The status and the log say it in the window's language, until the link is back.
    ASSERT_TRUE(
        WaitFor([&] { return w.Memo1->toPlainText().contains("Verbindung unterbrochen"); }, 3000));
    EXPECT_EQ(w.LabelStatus->text(), "Verbindung unterbrochen");
    pty = std::make_unique<AnalyserPty>();
    // QFile::link does not replace an existing file, so the old link has to be removed before it
    // can point at the new slave.
    QFile::remove(link);
    ASSERT_TRUE(QFile::link(pty->slave, link));
    ASSERT_TRUE(WaitFor(
        [&] { return w.Memo1->toPlainText().contains("Verbindung wiederhergestellt"); }, 2000))
        << w.Memo1->toPlainText().toStdString();
    EXPECT_EQ(w.LabelStatus->text(), "RS232 OK");
    EXPECT_TRUE(w.Polling->Link.IsOpen);
    EXPECT_EQ(w.EditComport->currentText(), "Com4");
    // The line is sent again on every check until the value appears, so the test does not depend
    // on when the reopened link starts reading.
    EXPECT_TRUE(WaitFor(
        [&] {
            pty->Send("052G9.8;\r");
            return CurrentValues.Present[mvCO2];
        },
        3000));
    // The pulled cable and its return are reported in the log and the status only, never in a box.
    EXPECT_TRUE(dialogs.requests.empty()) << dialogs.texts().join('|').toStdString();
}

TEST_F(EingangFixture, StopTickedDropsLinesAndIsUntickedOnClose) {
    AnalyserPty pty;
    MapPort(folder, 4, pty.slave);
    WriteSetting(folder, "COMPORT", "4");
    TFormEingang w;
    w.show();
    // The block count before ticking Stop is the baseline; it must not grow while Stop is ticked.
    const int before = w.Memo1->blockCount();
    w.cbStop->setChecked(true);
    pty.Send("052G9.8;\r");
    // With a predicate that is always false, WaitFor serves as a plain 300 ms pause for the line
    // to arrive and be dropped.
    WaitFor([] { return false; }, 300);
    EXPECT_EQ(w.Memo1->blockCount(), before);
    EXPECT_FALSE(CurrentValues.Present[mvCO2]);
    w.close();
    // Closing the window unticks Stop, so the same line sent afterwards reaches the values.
    EXPECT_FALSE(w.cbStop->isChecked());
    pty.Send("052G9.8;\r");
    EXPECT_TRUE(WaitFor([] { return CurrentValues.Present[mvCO2]; }, 2000));
}

TEST_F(EingangFixture, ChangesAreSavedOnlyAfterYesWhenClosing) {
    AnalyserPty a, b;
    MapPort(folder, 2, a.slave);
    MapPort(folder, 3, b.slave);
    WriteSetting(folder, "COMPORT", "2");
    TFormEingang w;
    w.show();
    Choose(w.EditComport, "Com3");
    Choose(w.EditGeraet, "QAN Heron");
    // Choosing the device takes effect at once: the global DeviceType is 8 before anything is
    // saved.
    EXPECT_EQ(DeviceType, 8);
    // The recorded answer is a "no" to the save question that close() asks next.
    dialogs.answers.push_back({false, {}});
    w.close();
    EXPECT_EQ(dialogs.texts(), QStringList{"Neue Einstellungen speichern ?"});
    // Declining only skips saving: the link on Com3 stays open, while the settings file still
    // holds Com2.
    EXPECT_TRUE(w.Polling->Link.IsOpen); // the running link stays as chosen
    EXPECT_EQ(IniFile(SettingsFilePath()).ReadInteger("Eingang", "Comport", -1), 2);

    w.show();
    Choose(w.EditBaudrate, "115200 Baud");
    // The baud choice reaches the polling loop's LineBaud at once, without saving.
    EXPECT_EQ(w.Polling->LineBaud, 115200);
    // Saving writes port, device and baud rate together, and TCP_ACTIVE as 0 because bridge mode
    // is off; the button is disabled once nothing differs from the file.
    w.BTSave->click();
    EXPECT_FALSE(w.BTSave->isEnabled());
    const IniFile ini(SettingsFilePath());
    EXPECT_EQ(ini.ReadInteger("Eingang", "Comport", -1), 3);
    EXPECT_EQ(ini.ReadInteger("Eingang", "Geraet", -1), 8);
    EXPECT_EQ(ini.ReadInteger("Eingang", "Baudrate", -1), 115200);
    EXPECT_EQ(ini.ReadInteger("Eingang", "TCP_ACTIVE", -1), 0);
}

TEST_F(EingangFixture, MissingPortShowsTheThreeLineError) {
    MapPort(folder, 12, folder.file("gone"));
    WriteSetting(folder, "COMPORT", "12");
    TFormEingang w;
    // Com12 does not exist, so the list does not offer it and nothing is opened at start.
    EXPECT_EQ(w.EditComport->currentText(), "");
    EXPECT_TRUE(dialogs.requests.empty());
    // The entry is added by hand only so that a failing open can be provoked through the normal
    // choice handler.
    w.EditComport->addItem("Com12");
    Choose(w.EditComport, "Com12");
    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_EQ(dialogs.requests[0].kind, DialogKind::ErrorBox);
    // The text has two blanks before the port name and writes it as upper-case COM12.
    EXPECT_EQ(dialogs.requests[0].text, "Fehler beim Öffnen der Schnittstelle  COM12\n"
                                        "Ändern Sie bitte die Schnittstelle im Menu\n"
                                        "Sonderfunktionen Serielle Schnittstelle");
    EXPECT_EQ(w.LabelStatus->text(), "Init-Error");
}

TEST_F(EingangFixture, NonsenseSettingsGiveSaneChoices) {
    // Each nonsense value falls back on its own: a port that is not a number selects none, device
    // 99 becomes 3, baud rate -1 becomes 1200, and the 10240-character MAC and name leave
    // Bluetooth mode off with an empty MAC.
    WriteSetting(folder, "COMPORT", "abc");
    WriteSetting(folder, "GERAET", "99");
    WriteSetting(folder, "Baudrate", "-1");
    WriteSetting(folder, "WREN_MAC", QString(10240, 'F'));
    WriteSetting(folder, "WREN_NAME", QString(10240, 'N'));
    TFormEingang w;
    w.show();
    EXPECT_EQ(DeviceType, 3);
    EXPECT_EQ(w.EditGeraet->currentText(), "QAN Pilo ");
    EXPECT_EQ(w.EditBaudrate->currentText(), "1200 Baud");
    EXPECT_EQ(w.Polling->LineBaud, 1200);
    EXPECT_TRUE(w.Polling->WrenMac.isEmpty());
    EXPECT_FALSE(w.Polling->BleMode);
    EXPECT_EQ(w.PortText(), "");
    EXPECT_TRUE(dialogs.requests.empty());
}

TEST_F(EingangFixture, LogKeepsAtMost501Lines) {
    TFormEingang w;
    for (int i = 0; i < 700; ++i)
        w.LogTelegram(QString::number(i));
    EXPECT_EQ(w.Memo1->blockCount(), 501);
    EXPECT_TRUE(w.Memo1->toPlainText().endsWith("\n699"));
    EXPECT_TRUE(w.Memo1->toPlainText().startsWith("199\n"));
}

TEST_F(EingangFixture, PortOfText) {
    // Only "Com" followed by digits gives a port number; "non", "Tcp", an empty text and "Comx"
    // all give -1.
    const std::pair<const char*, int> cases[] = {
        {"Com7", 7}, {"Com12", 12}, {"Com99", 99}, {"non", -1}, {"Tcp", -1}, {"", -1}, {"Comx", -1},
    };
    for (const auto& [text, port] : cases)
        EXPECT_EQ(TFormEingang::PortOfText(text), port) << text;
}

// The BLE dongle simulator on a pseudo-terminal, found by its USB identity in a fake sysfs tree.
struct DongleFixture : EingangFixture {
    // The dongle simulator runs for the whole test and is stopped when the fixture is destroyed.
    std::unique_ptr<SimProcess> dongle;
    void SetUp() override {
        const QString sys = folder.file("sys");
        // The simulator offers two devices, writes its fake sysfs tree under "sys" and links its
        // pseudo-terminal as "dongle", which is then mapped to Com30.
        dongle = std::make_unique<SimProcess>(QStringList{"--dongle", "--devices", "2", "--sysfs",
                                                          sys, "--link", folder.file("dongle")});
        ASSERT_FALSE(dongle->firstLine.isEmpty());
        MapPort(folder, 30, folder.file("dongle"));
        // The window looks for the dongle's USB identity in the tree named by KURIM_SYSFS, so this
        // variable must be set before the window is built.
        qputenv("KURIM_SYSFS", sys.toLocal8Bit());
    }
    // The variable belongs to the whole process, so it is removed for the tests that follow.
    void TearDown() override { qunsetenv("KURIM_SYSFS"); }
};

TEST_F(DongleFixture, ScanChooseAndValuesFlowAsWren) {
    TFormEingang w;
    w.show();
    w.btnWrenBluetooth->click();
    // The scan fills the list with both simulated devices; on failure the recorded boxes are
    // printed.
    ASSERT_EQ(w.cmbListWren->count(), 2) << dialogs.texts().join('|').toStdString();
    EXPECT_EQ(w.cmbListWren->itemText(0), "KR1A-2345");
    EXPECT_EQ(dialogs.texts().last(), "2 Wren Gerät(e) gefunden.");
    EXPECT_TRUE(w.Memo1->toPlainText().contains("Suche Bluetooth Geräte"));

    // Choosing a device connects it and switches the window to Wren settings: device 9, 115200
    // baud and the dongle's port, Com30.
    Choose(w.cmbListWren, "KR9B-0001");
    EXPECT_EQ(dialogs.texts().last(), "KR9B-0001 verbunden.");
    EXPECT_TRUE(w.Polling->BleMode);
    EXPECT_EQ(DeviceType, 9);
    EXPECT_EQ(w.EditGeraet->currentText(), "Wren");
    EXPECT_EQ(w.EditBaudrate->currentText(), "115200 Baud");
    EXPECT_EQ(w.EditComport->currentText(), "Com30");
    EXPECT_TRUE(WaitFor([] { return CurrentValues.Present[mvO2]; }, 5000));
    EXPECT_TRUE(w.LinkConnected());
    // The chosen device's name, its MAC and device type 9 are written to the settings file when it
    // connects, without the save button.
    const IniFile ini(SettingsFilePath());
    EXPECT_EQ(ini.ReadString("Eingang", "WREN_NAME"), "KR9B-0001");
    EXPECT_FALSE(ini.ReadString("Eingang", "WREN_MAC").isEmpty());
    EXPECT_EQ(ini.ReadInteger("Eingang", "Geraet", 0), 9);

    // The exit button, pressed while a tick waits for the Wren's next line, ends only that wait:
    // the lines keep coming afterwards.
    QTimer::singleShot(150, &w, [&w] { w.BtExit->click(); });
    WaitFor([] { return false; }, 400);
    EXPECT_FALSE(w.isVisible());
    // Aborted() staying false shows that the exit ended only the current wait, not the dongle
    // link.
    EXPECT_FALSE(w.Polling->Dongle()->Aborted());
    // Clearing the values first means a new O2 value can only come from lines received after the
    // exit.
    ClearValues();
    EXPECT_TRUE(WaitFor([] { return CurrentValues.Present[mvO2]; }, 5000));

    w.EndBleMode();
    EXPECT_FALSE(w.Polling->BleMode);
    EXPECT_FALSE(w.LinkConnected());
}

TEST_F(DongleFixture, SavedWrenIsConnectedAtStartWithoutScan) {
    {
        TFormEingang first;
        first.btnWrenBluetooth->click();
        Choose(first.cmbListWren, "KR1A-2345");
        ASSERT_TRUE(first.Polling->BleMode);
        first.EndBleMode();
    }
    // Clearing the requests separates the first window's boxes from the second one's, which must
    // show none.
    dialogs.requests.clear();
    TFormEingang w;
    // The saved name and MAC let the constructor connect Bluetooth mode at once, without a scan.
    EXPECT_TRUE(w.Polling->BleMode);
    EXPECT_EQ(w.cmbListWren->currentText(), "KR1A-2345");
    EXPECT_EQ(DeviceType, 9);
    EXPECT_TRUE(dialogs.requests.empty());
    EXPECT_TRUE(WaitFor([] { return CurrentValues.Present[mvO2]; }, 5000));
    w.EndBleMode();
}

TEST_F(EingangFixture, ScanWithoutDongleShowsTheErrorAndWhy) {
    // An empty tree means no dongle is found; the variable is removed right after the scan, which
    // is the only step that reads it.
    qputenv("KURIM_SYSFS", folder.file("empty-sys").toLocal8Bit());
    TFormEingang w;
    w.btnWrenBluetooth->click();
    qunsetenv("KURIM_SYSFS");
    const QString why = "no Bluetooth LE dongle (USB 10c4:8b06) is plugged in";
    // The box's second line gives the cause, and the same cause appears in the log.
    EXPECT_EQ(dialogs.texts(), QStringList{"Fehler beim Öffnen der Schnittstelle 2 COM0\n" + why});
    EXPECT_TRUE(w.Memo1->toPlainText().contains(why));
    EXPECT_FALSE(w.Polling->BleMode);
}

// The USB buttons: a tty that comes a moment after its USB device is waited for; a device that
// cannot be used is reported with the cause as the box's second line and in the log; of two
// analysers of one kind the first is taken, and the box says which.
TEST_F(EingangFixture, UsbButtonsWaitForTheTtyAndSayWhy) {
    AnalyserPty first, second;
    // Both analysers are mapped at once, so a port number can be found for whichever tty is taken:
    // Com7 for the first, Com8 for the second.
    WritePortMap(folder, {{7, first.slave}, {8, second.slave}});
    {
        FakeSysfs sys;
        // At first the USB device has no tty; the button has to wait for it.
        const QString usb = sys.AddUsbDevice("10c4", "830f", "0001");
        TFormEingang w;
        w.show();
        // The tty path is the slave path without its first five characters, e.g. /dev/pts/3
        // becomes pts/3; it appears 300 ms after the click starts waiting.
        QTimer::singleShot(300, [&] { sys.AddTtyTo(usb, "ttyUSB0", first.slave.mid(5)); });
        w.ElPBtKestrel->click();
        EXPECT_TRUE(w.Polling->Link.IsOpen);
        EXPECT_EQ(dialogs.texts(),
                  QStringList{"Kestrel gefunden\nCom: 7\nmit 9600 baud\ngespeichert"});
        EXPECT_EQ(w.EditComport->currentText(), "Com7");
        EXPECT_TRUE(w.GroupBox2->isEnabled());
        // The link is closed before the block ends, so the next block starts without an open port.
        w.CloseLink();
    }
    {
        SCOPED_TRACE("no driver");
        dialogs.requests.clear();
        FakeSysfs sys;
        // The empty last argument adds the device with no driver bound, so no tty can ever appear.
        sys.AddUsbDevice("10c4", "8310", "0001", "");
        TFormEingang w;
        w.show();
        w.BtIntegralDownload->click();
        EXPECT_FALSE(w.Polling->Link.IsOpen);
        ASSERT_EQ(dialogs.texts().size(), 1);
        // The box holds exactly two lines: what was not found, then the cause, which is also
        // written to the log.
        const QStringList lines = dialogs.texts()[0].split('\n');
        ASSERT_EQ(lines.size(), 2);
        EXPECT_EQ(lines[0], "Heron B nicht gefunden");
        EXPECT_TRUE(lines[1].startsWith("QAN Heron / Wren (USB 10c4:8310 at 1-1) is plugged in, "
                                        "but no driver serves it"))
            << lines[1].toStdString();
        EXPECT_TRUE(w.Memo1->toPlainText().contains(lines[1]));
    }
    {
        SCOPED_TRACE("two Wrens");
        dialogs.requests.clear();
        FakeSysfs sys;
        // Two Wrens of the same kind: the first, at USB 1-1 and mapped to Com7, is taken, and the
        // box's last line lists both.
        sys.AddUsbTty("ttyUSB0", "10c4", "8310", "0001", first.slave.mid(5));
        sys.AddUsbTty("ttyUSB1", "10c4", "8310", "0001", second.slave.mid(5));
        TFormEingang w;
        w.show();
        w.btnWrenDownload->click();
        EXPECT_TRUE(w.Polling->Link.IsOpen);
        const QString which = QString("2 QAN Heron / Wren found (USB 1-1 %1, USB 1-2 %2): USB 1-1 "
                                      "is used")
                                  .arg(first.slave, second.slave);
        EXPECT_EQ(dialogs.texts(),
                  QStringList{"Wren gefunden\nCom: 7\nmit 115200 baud\ngespeichert\n" + which});
        EXPECT_TRUE(w.Memo1->toPlainText().contains(which));
        w.CloseLink();
    }
}

TEST_F(EingangFixture, UsbButtonWithoutPermissionSaysHowToGetIt) {
    DeniedDevice device(folder);
    if (!device.denied) GTEST_SKIP() << "no permission check can be provoked here";
    FakeSysfs sys;
    ::chmod(QFile::encodeName(sys.dir.path()).constData(), 0755);
    MapPort(folder, 9, device.pty.slave);
    sys.AddUsbTty("ttyUSB0", "10c4", "830f", "0001", device.pty.slave.mid(5));
    TFormEingang w;
    w.show();
    {
        AsOtherUser other;
        w.ElPBtKestrel->click();
    }
    EXPECT_FALSE(w.Polling->Link.IsOpen);
    ASSERT_EQ(dialogs.texts().size(), 1);
    // The cause names the device kind, its USB identity and place, and the path that may not be
    // opened.
    EXPECT_TRUE(dialogs.texts()[0].startsWith("Kestrel nicht installiert\nQAN Kestrel (USB "
                                              "10c4:830f at 1-1): no permission for " +
                                              device.pty.slave))
        << dialogs.texts()[0].toStdString();
}

// A mode button that closes the serial link must not leave "RS232 OK" standing.
TEST_F(EingangFixture, ModeButtonsThatCloseTheLinkUpdateTheStatus) {
    // An empty tree makes each USB and Bluetooth button find nothing, so each one ends with its
    // serial link closed.
    qputenv("KURIM_SYSFS", folder.file("empty-sys").toLocal8Bit());
    const struct {
        const char* button;
        QString dialog;
    } cases[] = {
        {"btnTcpOn", {}},
        {"btnWrenBluetooth", "Fehler beim Öffnen der Schnittstelle 2 COM0\nno Bluetooth LE "
                             "dongle (USB 10c4:8b06) is plugged in"},
        {"ElPBtKestrel",
         "Kestrel USB nicht gefunden\nno QAN Kestrel (USB 10c4:830f) is plugged in"},
        {"btnWrenDownload",
         "Wren nicht gefunden\nno QAN Heron / Wren (USB 10c4:8310) is plugged in"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        AnalyserPty pty;
        MapPort(folder, 4, pty.slave);
        WriteSetting(folder, "COMPORT", "4");
        // TCP_ACTIVE 0 makes the constructor open the serial port, so each case starts from "RS232
        // OK".
        WriteSetting(folder, "TCP_ACTIVE", "0");
        dialogs.requests.clear();
        TFormEingang w;
        ASSERT_EQ(w.LabelStatus->text(), "RS232 OK");
        // The buttons are looked up by object name, so each case can name its button as text.
        w.findChild<QPushButton*>(c.button)->click();
        EXPECT_FALSE(w.Polling->Link.IsOpen);
        EXPECT_EQ(w.LabelStatus->text(), "RS232 closed");
        // An empty dialog text means that case's boxes are not checked, as for "TCP On".
        if (!c.dialog.isEmpty()) {
            EXPECT_EQ(dialogs.texts(), QStringList{c.dialog});
        }
        // Bridge mode is switched off before the window is destroyed, so it is not left on for the
        // next case.
        if (w.Polling->TcpActive) w.btnTcpOff->click();
    }
    qunsetenv("KURIM_SYSFS");
}

// The bridge simulator, started by the window as "Btle_server" from the program folder.
struct BridgeWindowFixture : EingangFixture {
    void Prepare(const QString& options) {
        // Listening on port 0 lets the system pick a free port; the probe is closed so the bridge
        // can use that port.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        const quint16 port = probe.serverPort();
        probe.close();
        // The window starts "Btle_server" from the program folder, so the simulator is linked
        // there under that name.
        QFile::link(BinDir() + "Btle_server", folder.file("Btle_server"));
        WriteSetting(folder, "PORT", QString::number(port));
        // KURIM_SIM_BRIDGE passes the port and the test's options to the started simulator.
        qputenv("KURIM_SIM_BRIDGE", QString("--port %1 %2").arg(port).arg(options).toLocal8Bit());
    }
    void TearDown() override { qunsetenv("KURIM_SIM_BRIDGE"); }
};

TEST_F(BridgeWindowFixture, OneDeviceShowsItAndValuesFlow) {
    Prepare("--devices 1");
    TFormEingang w;
    w.show();
    w.btnTcpOn->click();
    EXPECT_EQ(w.EditComport->currentText(), "Tcp");
    // While bridge mode is on, the port field shows "Tcp" and cannot be changed; switching it on
    // saves TCP_ACTIVE as 1.
    EXPECT_FALSE(w.EditComport->isEnabled());
    EXPECT_EQ(IniFile(SettingsFilePath()).ReadInteger("Eingang", "TCP_ACTIVE", 0), 1);
    ASSERT_TRUE(WaitFor([] { return CurrentValues.Present[mvO2]; }, 10000))
        << dialogs.texts().join('|').toStdString();
    // With one device, the list holds it and it is chosen without asking.
    EXPECT_EQ(w.cmbListWren->count(), 1);
    EXPECT_FALSE(w.cmbListWren->currentText().isEmpty());
    EXPECT_EQ(DeviceType, 9);
    EXPECT_TRUE(w.LinkConnected());
    w.btnTcpOff->click();
    EXPECT_EQ(w.EditComport->currentText(), "non");
    EXPECT_TRUE(w.EditComport->isEnabled());
    EXPECT_FALSE(w.Polling->TcpActive);
    // "TCP Off" does not save: the next start switches bridge mode on again.
    EXPECT_EQ(IniFile(SettingsFilePath()).ReadInteger("Eingang", "TCP_ACTIVE", 0), 1);
}

TEST_F(BridgeWindowFixture, SeveralDevicesAreListedAndTheChoiceConnects) {
    Prepare("--devices 3");
    TFormEingang w;
    w.show();
    w.btnTcpOn->click();
    // The test waits for TcpState 4, when all three devices are listed and one box asks for a
    // choice.
    ASSERT_TRUE(WaitFor([&] { return w.Polling->TcpState == 4; }, 10000))
        << dialogs.texts().join('|').toStdString();
    EXPECT_EQ(w.cmbListWren->count(), 3);
    EXPECT_EQ(dialogs.texts(), QStringList{"Bitte Gerät auswählen."});
    // Choosing the third device connects it; values then arrive while TcpState is 8.
    Choose(w.cmbListWren, w.cmbListWren->itemText(2));
    EXPECT_TRUE(WaitFor([] { return CurrentValues.Present[mvO2]; }, 10000));
    EXPECT_EQ(w.Polling->TcpState, 8);
    w.btnTcpOff->click();
}

TEST_F(BridgeWindowFixture, SavedBridgeModeRestartsAndABridgeThatNeverListensFails) {
    // With a start delay of 600000 ms the bridge never listens within the window's wait.
    Prepare("--slow-start 600000");
    WriteSetting(folder, "TCP_ACTIVE", "1");
    TFormEingang w;
    // The saved TCP_ACTIVE makes the constructor start bridge mode and show "Tcp".
    EXPECT_TRUE(w.Polling->TcpActive);
    EXPECT_EQ(w.EditComport->currentText(), "Tcp");
    // Bridge mode switches itself off within 15 s, shows one box and gives the port field back
    // with "non".
    ASSERT_TRUE(WaitFor([&] { return !w.Polling->TcpActive; }, 15000));
    EXPECT_EQ(dialogs.texts(), QStringList{"Kann kein Gerät über den Bluetooth Server verbinden"});
    EXPECT_EQ(w.EditComport->currentText(), "non");
    EXPECT_TRUE(w.EditComport->isEnabled());
}

} // namespace
