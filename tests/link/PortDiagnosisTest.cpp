// Why an analyser or the dongle cannot be used, read from sysfs and /proc trees built here: each
// cause, the bad inputs around them, `kurim-cli ports` run as the program it is, and the udev
// rules the build makes.
#include "link/PortDiagnosis.h"
#include "link/Serial.h"
#include "link/UdevRules.h"
#include "support/DeviceTestSupport.h"
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// A /proc of our own: the processes named here hold the nodes given.
class FakeProc {
public:
    FakeProc() { qputenv("KURIM_PROCFS", dir.path().toLocal8Bit()); }
    ~FakeProc() { qunsetenv("KURIM_PROCFS"); }
    void Hold(int pid, const QString& name, const QString& node) {
        const QString p = dir.path() + "/" + QString::number(pid);
        QDir().mkpath(p + "/fd");
        QFile::link("/dev/null", p + "/fd/0");
        QFile::link("socket:[4711]", p + "/fd/1");
        QFile::link(node, p + "/fd/7");
        QFile comm(p + "/comm");
        comm.open(QIODevice::WriteOnly);
        comm.write(name.toLatin1() + "\n");
    }
    QTemporaryDir dir;
};

struct Diagnosis : ::testing::Test {
    TempProgramFolder folder{false};
    FakeSysfs sys;
    FakeProc proc;
};

TEST_F(Diagnosis, EachCauseOfAnAnalyserThatCannotBeUsed) {
    PtyPair usable, held, heldByUs;
    ASSERT_TRUE(usable.ok() && held.ok() && heldByUs.ok());
    WritePortMap(folder, {{5, usable.slave}, {6, held.slave}, {8, heldByUs.slave}});
    proc.Hold(4242, "ModemManager", held.slave);
    TSerial ours;
    ours.Port = 8;
    ours.Open();
    ASSERT_FALSE(ours.Failed);

    struct Case {
        const char* what;
        QString driver; // of the device's interface
        QString node;   // its tty's DEVNAME; null: no tty
        PortState state;
        QString cause; // a part of the cause line
        int com;
    };
    const Case cases[] = {
        {"no driver",
         "",
         {},
         PortState::NoDriver,
         "no driver serves it, so it has no tty: install the udev rules 60-kurim.rules",
         0},
        {"cp210x without tty yet", "cp210x", {}, PortState::NoDriver, "has no tty (yet)", 0},
        {"generic driver", "usbserial_generic", usable.slave.mid(5), PortState::NoDriver,
         "served by usbserial_generic instead of cp210x", 0},
        {"usable", "cp210x", usable.slave.mid(5), PortState::Usable, " (COM5) can be used", 5},
        {"held by ModemManager", "cp210x", held.slave.mid(5), PortState::Busy,
         held.slave + " is in use by ModemManager (process 4242)", 6},
        {"held by this program", "cp210x", heldByUs.slave.mid(5), PortState::Busy,
         "in use by KURIM (this program)", 8},
        {"node gone", "cp210x", "ttyUSB77-gone", PortState::NotConnected,
         "/dev/ttyUSB77-gone is not there (any more)", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeSysfs tree;
        const QString name = tree.AddUsbDevice("10c4", "830f", "0001", c.driver);
        if (!c.node.isNull()) tree.AddTtyTo(name, "ttyUSB0", c.node);
        const QList<TUsbDeviceReport> found = DiagnoseUsbDevices(KestrelUsb, false);
        ASSERT_EQ(found.size(), 1);
        const TUsbDeviceReport& d = found[0];
        EXPECT_EQ(d.state, c.state) << PortStateName(d.state).toStdString();
        EXPECT_TRUE(d.cause.contains(c.cause)) << d.cause.toStdString();
        EXPECT_TRUE(d.cause.startsWith("QAN Kestrel (USB 10c4:830f at " + name + ")"))
            << d.cause.toStdString();
        EXPECT_EQ(d.driver, c.driver);
        const TUsbLookup lookup = LookUpUsbDevice(KestrelUsb, false);
        EXPECT_EQ(lookup.comPort, c.com);
        EXPECT_EQ(lookup.cause, d.cause);
        // The button waits a moment only for a tty the bridge driver may still bring.
        EXPECT_EQ(lookup.TtyPending(), c.driver != "usbserial_generic" &&
                                           (c.node.isNull() || c.state == PortState::NotConnected));
    }
    // The remedy of a missing driver: the rules, or the one command that binds it now.
    {
        FakeSysfs tree;
        tree.AddUsbDevice("10c4", "8b06", "0001", "");
        EXPECT_TRUE(LookUpUsbDevice(DongleUsb, false)
                        .cause.endsWith("bind it now: sudo modprobe cp210x && echo 10c4 8b06 | "
                                        "sudo tee /sys/bus/usb-serial/drivers/cp210x/new_id"));
    }
    // Nothing plugged in.
    FakeSysfs empty;
    const TUsbLookup none = LookUpUsbDevice(HeronWrenUsb, false);
    EXPECT_TRUE(none.devices.isEmpty());
    EXPECT_EQ(none.cause, "no QAN Heron / Wren (USB 10c4:8310) is plugged in");
    EXPECT_FALSE(none.TtyPending());
}

TEST_F(Diagnosis, NoPermissionNamesTheGroupAndTheLogin) {
    DeniedDevice device(folder);
    if (!device.denied) GTEST_SKIP() << "no permission check can be provoked here";
    ::chmod(QFile::encodeName(sys.dir.path()).constData(), 0755);
    ::chmod(QFile::encodeName(proc.dir.path()).constData(), 0755);
    WritePortMap(folder, {{5, device.pty.slave}});
    sys.AddUsbTty("ttyUSB0", "10c4", "8310", "0001", device.pty.slave.mid(5));
    TUsbLookup lookup;
    {
        AsOtherUser other;
        lookup = LookUpUsbDevice(HeronWrenUsb, true);
    }
    ASSERT_EQ(lookup.devices.size(), 1);
    EXPECT_EQ(lookup.devices[0].state, PortState::NoPermission);
    EXPECT_EQ(lookup.comPort, 5); // the port to open, which then fails
    EXPECT_TRUE(lookup.cause.contains("no permission for " + device.pty.slave +
                                      ": add your user to the group "))
        << lookup.cause.toStdString();
    EXPECT_TRUE(lookup.cause.contains("log in again")) << lookup.cause.toStdString();
    EXPECT_TRUE(lookup.cause.contains("logging out and in once")) << lookup.cause.toStdString();
}

// Two interfaces, attributes missing, two analysers of one kind, other makers' adapters.
TEST_F(Diagnosis, BadTreesAndSeveralDevices) {
    PtyPair first, second;
    ASSERT_TRUE(first.ok() && second.ok());
    WritePortMap(folder, {{3, first.slave}, {4, second.slave}});
    const QString a = sys.AddUsbDevice("10c4", "830F", "0001", "cp210x", 2);
    sys.AddTtyTo(a, "ttyUSB3", first.slave.mid(5), 1); // the tty hangs below the second one
    const QString b = sys.AddUsbTty("ttyUSB4", "10C4", "830f", "0001", second.slave.mid(5));
    sys.AddUsbTty("ttyUSB5", "10c4", "ea60", "0001"); // a generic CP210x adapter
    sys.AddUsbDevice("10c4", QString(), "0001");      // an empty idProduct
    const QString noProduct = sys.AddUsbDevice("10c4", "8310", "0001");
    QFile::remove(sys.dir.path() + "/devices/usb1/" + noProduct + "/idProduct"); // a missing one

    const TUsbLookup kestrel = LookUpUsbDevice(KestrelUsb, false);
    ASSERT_EQ(kestrel.devices.size(), 2);
    EXPECT_EQ(kestrel.devices[0].usbName, a);
    EXPECT_EQ(kestrel.devices[0].node, first.slave);
    EXPECT_EQ(kestrel.devices[0].driver, "cp210x");
    EXPECT_EQ(kestrel.devices[0].vendorId + ":" + kestrel.devices[0].productId, "10c4:830f");
    EXPECT_EQ(kestrel.devices[1].usbName, b);
    EXPECT_EQ(kestrel.chosen, 0);
    EXPECT_EQ(kestrel.comPort, 3);
    EXPECT_EQ(kestrel.choice, QString("2 QAN Kestrel found (USB %1 %2, USB %3 %4): USB %1 is used")
                                  .arg(a, first.slave, b, second.slave));

    // The first one held elsewhere: the next that can be used is taken.
    proc.Hold(77, "minicom", first.slave);
    const TUsbLookup other = LookUpUsbDevice(KestrelUsb, false);
    EXPECT_EQ(other.chosen, 1);
    EXPECT_EQ(other.comPort, 4);

    // Without a product id a device is none of ours; without a serial number it is listed, but
    // it is not the one the buttons look for.
    EXPECT_TRUE(LookUpUsbDevice(HeronWrenUsb, false).devices.isEmpty());
    sys.AddUsbDevice("10c4", "8310", QString());
    const TUsbLookup heron = LookUpUsbDevice(HeronWrenUsb, false);
    ASSERT_EQ(heron.devices.size(), 1);
    EXPECT_EQ(heron.chosen, -1);
    EXPECT_TRUE(heron.cause.contains("its USB serial number is \"\", not 0001"))
        << heron.cause.toStdString();
}

// The device went away between the lookup and the open: asked again, the lookup says so.
TEST_F(Diagnosis, UnpluggedBeforeTheOpen) {
    auto pty = std::make_unique<PtyPair>();
    WritePortMap(folder, {{5, pty->slave}});
    sys.AddUsbTty("ttyUSB0", "10c4", "8b06", "0001", pty->slave.mid(5));
    ASSERT_EQ(LookUpUsbDevice(DongleUsb, false).comPort, 5);
    const QString slave = pty->slave;
    pty.reset();
    if (QFileInfo::exists(slave)) GTEST_SKIP() << "another program took the terminal's number";
    EXPECT_EQ(OpenFailureCause(DongleUsb),
              "Bluetooth LE dongle (USB 10c4:8b06 at 1-1): " + slave +
                  " is not there (any more): the device was unplugged or does not answer");
    sys.RemoveTty("ttyUSB0");
    QDir(sys.dir.path() + "/devices/usb1/1-1").removeRecursively();
    EXPECT_EQ(OpenFailureCause(DongleUsb), NotConnectedText(DongleUsb));
}

TEST_F(Diagnosis, SerialPortsOfEveryKind) {
    PtyPair plain;
    ASSERT_TRUE(plain.ok());
    WritePortMap(folder, {{1, plain.slave}});
    sys.AddPlainTty("ttyS0", plain.slave.mid(5));
    sys.AddPlainTty("ttyS1");
    QFile type(sys.dir.path() + "/class/tty/ttyS1/type"); // no UART behind it
    type.open(QIODevice::WriteOnly);
    type.write("0\n");
    type.close();
    sys.AddUsbTty("ttyUSB0", "10c4", "ea60", "0001", "ttyUSB0-not-here");
    QDir().mkpath(sys.dir.path() + "/class/tty/tty0"); // a virtual console: no device

    const QList<TSerialPortReport> ports = DiagnoseSerialPorts(true);
    ASSERT_EQ(ports.size(), 2);
    EXPECT_EQ(ports[0].node, plain.slave);
    EXPECT_EQ(ports[0].comPort, 1);
    EXPECT_EQ(ports[0].state, PortState::Usable);
    EXPECT_TRUE(ports[0].usbId.isEmpty());
    EXPECT_EQ(ports[1].node, "/dev/ttyUSB0-not-here");
    EXPECT_EQ(ports[1].usbId, "10c4:ea60");
    EXPECT_EQ(ports[1].driver, "cp210x");
    EXPECT_EQ(ports[1].state, PortState::NotConnected);
}

struct CliRun {
    int exitCode = -1;
    QByteArray out, err;
};

CliRun Ports(const QStringList& args) {
    QProcess p;
    p.start(BinDir() + "kurim-cli", QStringList{"ports"} + args);
    p.waitForFinished(20000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            p.readAllStandardError()};
}

TEST_F(Diagnosis, CliListsEveryPortAndDeviceAndNeverWritesNewId) {
    PtyPair kestrel, dongle;
    ASSERT_TRUE(kestrel.ok() && dongle.ok());
    WritePortMap(folder, {{7, kestrel.slave}, {9, dongle.slave}});
    const QString newId = sys.dir.path() + "/bus/usb-serial/drivers/cp210x/new_id";
    QDir().mkpath(QFileInfo(newId).path());
    QFile(newId).open(QIODevice::WriteOnly);
    sys.AddUsbDevice("10c4", "8310", "0001", ""); // a Heron without driver
    sys.AddUsbTty("ttyUSB8", "10c4", "8b06", "0001", dongle.slave.mid(5));

    // Only the dongle can be used: no analyser port, exit code 1.
    CliRun run = Ports({});
    EXPECT_EQ(run.exitCode, 1) << run.err.constData();
    EXPECT_TRUE(run.out.contains("QAN Kestrel          10c4:830f  not-connected\n"))
        << run.out.constData();
    EXPECT_TRUE(run.out.contains("sudo tee /sys/bus/usb-serial/drivers/cp210x/new_id"));
    EXPECT_TRUE(run.out.contains("No analyser port can be used.\n"));

    sys.AddUsbTty("ttyUSB3", "10c4", "830f", "0001", kestrel.slave.mid(5));
    run = Ports({"--json"});
    EXPECT_EQ(run.exitCode, 0) << run.err.constData();
    const QJsonObject all = QJsonDocument::fromJson(run.out).object();
    EXPECT_EQ(all["usableAnalyserPorts"].toArray(), QJsonArray{7});
    QStringList usb;
    for (const auto& v : all["usb"].toArray()) {
        const QJsonObject o = v.toObject();
        usb << QString("%1 %2 %3 %4 COM%5")
                   .arg(o["productId"].toString(), o["state"].toString(), o["driver"].toString(),
                        o["node"].toString())
                   .arg(o["com"].toInt());
    }
    EXPECT_EQ(usb,
              QStringList({"830f usable cp210x " + kestrel.slave + " COM7", "8310 no-driver   COM0",
                           "8b06 usable cp210x " + dongle.slave + " COM9"}))
        << usb.join('|').toStdString();
    QStringList ports;
    for (const auto& v : all["ports"].toArray())
        ports << v.toObject()["node"].toString() + " " + v.toObject()["usbId"].toString();
    EXPECT_EQ(ports, QStringList({kestrel.slave + " 10c4:830f", dongle.slave + " 10c4:8b06"}));

    EXPECT_EQ(Ports({"--bogus"}).exitCode, 2);
    EXPECT_EQ(QFileInfo(newId).size(), 0);
}

// The rules file the build made: every line a list of KEY op "value" the way udev reads it, the
// three ids in lowercase and no others.
TEST(UdevRules, GeneratedFileTeachesTheDriverOnlyOurIds) {
    QFile file(KURIM_UDEV_RULES);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_EQ(text.toStdString(), UdevRulesText());
    EXPECT_TRUE(QFileInfo(KURIM_UDEV_RULES).fileName() == UdevRulesFile);

    static const QRegularExpression pair(
        R"re(^([A-Z_]+)(\{[^}]*\})?(==|!=|\+=|-=|:=|=)"([^"]*)"(, |$))re");
    const QStringList matchKeys = {"ACTION", "SUBSYSTEM", "ENV", "ATTR", "ATTRS"};
    QMap<QString, QStringList> ids; // "usb"/"tty" -> vid:pid
    QStringList runs, tags, labels, gotos;
    for (const QString& raw : QString::fromUtf8(text).split('\n')) {
        if (raw.isEmpty() || raw.startsWith('#')) continue;
        QString rest = raw;
        QMap<QString, QString> match; // KEY{attr} -> value of == keys
        while (!rest.isEmpty()) {
            const auto m = pair.match(rest);
            ASSERT_TRUE(m.hasMatch()) << raw.toStdString() << " at: " << rest.toStdString();
            const QString key = m.captured(1), op = m.captured(3), value = m.captured(4);
            if (op == "==" || op == "!=") {
                EXPECT_TRUE(matchKeys.contains(key)) << key.toStdString();
                match[key + m.captured(2)] = value;
            } else if (key == "RUN") {
                EXPECT_EQ(op, "+=");
                runs << m.captured(2) + value;
            } else if (key == "TAG") {
                EXPECT_EQ(op, "+=");
                tags << value;
            } else if (key == "ENV") {
                EXPECT_EQ(op, "=");
                EXPECT_EQ(m.captured(2) + "=" + value, "{ID_MM_DEVICE_IGNORE}=1");
            } else if (key == "LABEL" || key == "GOTO") {
                EXPECT_EQ(op, "=");
                (key == "LABEL" ? labels : gotos) << value;
            } else {
                ADD_FAILURE() << "unexpected key " << key.toStdString();
            }
            rest = rest.mid(m.capturedLength());
        }
        const QString vid = match.value("ATTR{idVendor}") + match.value("ATTRS{idVendor}");
        const QString pid = match.value("ATTR{idProduct}") + match.value("ATTRS{idProduct}");
        if (vid.isEmpty()) continue;
        EXPECT_EQ(vid, vid.toLower());
        EXPECT_EQ(pid, pid.toLower());
        // All ATTRS keys of a rule must hold on one parent: the USB device has both ids.
        if (match.contains("ATTRS{idVendor}")) {
            EXPECT_TRUE(match.contains("ATTRS{idProduct}"));
        }
        ids[match.value("SUBSYSTEM")] << vid + ":" + pid;
    }
    const QStringList ours = {"10c4:830f", "10c4:8310", "10c4:8b06"};
    QStringList twice;
    for (const QString& id : ours)
        twice << id << id;
    EXPECT_EQ(ids["usb"], twice);
    EXPECT_EQ(ids["tty"], ours);
    EXPECT_EQ(tags, QStringList({"uaccess", "uaccess", "uaccess"}));
    EXPECT_EQ(labels, gotos);
    for (const QString& id : ours) {
        const QString space = QString(id).replace(':', ' ');
        EXPECT_TRUE(runs.contains("{builtin}kmod load cp210x"));
        EXPECT_TRUE(runs.contains("/bin/sh -c 'echo " + space +
                                  " >/sys/bus/usb-serial/drivers/cp210x/new_id 2>/dev/null || "
                                  "true'"))
            << id.toStdString();
    }
    // uaccess works only in a file read before 73-seat-late.rules.
    EXPECT_LT(QString(UdevRulesFile), QString("73-seat-late.rules"));

    // The installed udev checks it too, where it has that verb (Debian 12's has not).
    const QString udevadm = QStandardPaths::findExecutable("udevadm");
    if (udevadm.isEmpty()) return;
    QProcess help;
    help.start(udevadm, {"verify", "--help"});
    help.waitForFinished(10000);
    if (help.exitCode() != 0) return;
    QProcess verify;
    verify.start(udevadm, {"verify", KURIM_UDEV_RULES});
    verify.waitForFinished(20000);
    EXPECT_EQ(verify.exitCode(), 0)
        << verify.readAllStandardError().constData() << verify.readAllStandardOutput().constData();
}

// The package's postinst reads the ids from the installed rules and has udev apply them to the
// devices plugged in; without a running udev (a chroot) it does nothing and succeeds. Run here
// with the control socket and the rules file moved into a test folder and a stand-in udevadm
// that lists one plugged-in Heron.
TEST(UdevRules, PackageTriggersPluggedInDevicesOnlyWhereUdevRuns) {
    QTemporaryDir dir;
    const QString d = dir.path() + "/";
    QFile source(SourceDir() + "debian/kurim.postinst");
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    QString script = QString::fromUtf8(source.readAll());
    ASSERT_TRUE(script.contains("/run/udev/control") &&
                script.contains("rules=/usr/lib/udev/rules.d/60-kurim.rules"));
    script.replace("/run/udev/control", d + "control");
    script.replace("rules=/usr/lib/udev/rules.d/60-kurim.rules",
                   QString("rules=") + KURIM_UDEV_RULES);
    QFile copy(d + "postinst");
    ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
    copy.write(script.toUtf8());
    copy.close();
    QFile udevadm(d + "udevadm");
    ASSERT_TRUE(udevadm.open(QIODevice::WriteOnly));
    udevadm.write("#!/bin/sh\necho \"$*\" >> \"$(dirname \"$0\")/calls\"\n"
                  "case \"$*\" in *--dry-run*idProduct=8310*) echo /sys/devices/usb1/1-4;; esac\n");
    udevadm.close();
    udevadm.setPermissions(udevadm.permissions() | QFileDevice::ExeOwner);

    auto run = [&] {
        QProcess p;
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("PATH", dir.path() + ":" + env.value("PATH"));
        p.setProcessEnvironment(env);
        p.start("/bin/sh", {d + "postinst", "configure"});
        p.waitForFinished(20000);
        QFile calls(d + "calls");
        calls.open(QIODevice::ReadOnly);
        const QStringList lines =
            QString::fromUtf8(calls.readAll()).split('\n', Qt::SkipEmptyParts);
        calls.remove();
        return std::make_pair(p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, lines);
    };
    // No udev running: nothing is triggered.
    const auto [chrootCode, chrootCalls] = run();
    EXPECT_EQ(chrootCode, 0);
    EXPECT_TRUE(chrootCalls.isEmpty()) << chrootCalls.join('|').toStdString();

    QLocalServer control;
    ASSERT_TRUE(control.listen(d + "control"));
    const auto [code, calls] = run();
    EXPECT_EQ(code, 0);
    const QString find = "trigger --dry-run --verbose --subsystem-match=usb "
                         "--attr-match=idVendor=10c4 --attr-match=idProduct=";
    EXPECT_EQ(calls, QStringList({"control --reload", find + "830f", find + "8310",
                                  "trigger --action=add --parent-match=/sys/devices/usb1/1-4",
                                  find + "8b06"}));
}

} // namespace
