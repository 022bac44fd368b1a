#pragma once
// Helpers for tests that talk to devices: pseudo-terminal pairs, the simulator as a child process,
// and the port map of the temporary program folder.
#include "support/TestSupport.h"
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

// A pseudo-terminal: the test plays the device on the master side, the program opens `slave`.
class PtyPair {
public:
    PtyPair();
    ~PtyPair();
    bool ok() const { return master >= 0; }
    // Both wait with the event loop running unless runEvents is false (tests that drive the
    // program's ticks themselves must not have them run in between).
    void Send(const QByteArray& bytes, bool runEvents = true) const;
    // Feeds the bytes from the event loop as fast as the reader takes them (for data larger than
    // the terminal's buffer).
    void Feed(const QByteArray& bytes);
    // Everything the program wrote, collected for up to ms milliseconds (the event loop runs).
    QByteArray Receive(int ms = 200, bool runEvents = true) const;
    void CloseMaster();
    int master = -1;
    QString slave;

private:
    QByteArray feed_;
    std::unique_ptr<QObject> feeder_;
};

// kurim-sim in one of its modes; the first line it prints is kept in `firstLine` (unless the
// caller does not wait for it).
class SimProcess {
public:
    explicit SimProcess(const QStringList& args, const QStringList& env = {},
                        bool waitForLine = true);
    ~SimProcess();
    bool started() const { return !firstLine.isEmpty(); }
    QString firstLine;
    QProcess process;
};

// Writes section Ports of Kurim.ini in the program folder: COMn=path for each pair.
void WritePortMap(const TempProgramFolder& folder, const QList<std::pair<int, QString>>& ports);

// A TCP port nobody listens on at this moment.
quint16 FreeTcpPort();

// A sysfs tree as the kernel lays it out for USB serial adapters: the class entry's "device"
// link leads into a folder below the USB device's interface, the USB device's folder holds
// idVendor, idProduct and serial and is listed in bus/usb/devices, and each interface's "driver"
// link names the driver bound to it.
class FakeSysfs {
public:
    FakeSysfs() { qputenv("KURIM_SYSFS", dir.path().toLocal8Bit()); }
    ~FakeSysfs() { qunsetenv("KURIM_SYSFS"); }
    // A USB device with `interfaces` interfaces (1-N:1.0, 1-N:1.1, ...), each bound to `driver`
    // (none when empty); a null serial leaves the attribute out. Returns its name ("1-N").
    QString AddUsbDevice(const QString& vid, const QString& pid, const QString& serial,
                         const QString& driver = "cp210x", int interfaces = 1) {
        const QString name = "1-" + QString::number(++n_);
        const QString usb = dir.path() + "/devices/usb1/" + name;
        QDir().mkpath(usb);
        Write(usb + "/idVendor", vid);
        Write(usb + "/idProduct", pid);
        if (!serial.isNull()) Write(usb + "/serial", serial);
        for (int i = 0; i < interfaces; ++i) {
            const QString iface = usb + "/" + name + ":1." + QString::number(i);
            QDir().mkpath(iface);
            if (!driver.isEmpty()) {
                const QString target = dir.path() + "/bus/usb/drivers/" + driver;
                QDir().mkpath(target);
                QFile::link(target, iface + "/driver");
            }
        }
        QDir().mkpath(dir.path() + "/bus/usb/devices");
        QFile::link(usb, dir.path() + "/bus/usb/devices/" + name);
        return name;
    }
    // The tty of interface `iface` of a USB device made by AddUsbDevice.
    void AddTtyTo(const QString& usbName, const QString& tty, const QString& devName = {},
                  int iface = 0) {
        const QString port = dir.path() + "/devices/usb1/" + usbName + "/" + usbName + ":1." +
                             QString::number(iface) + "/" + tty;
        QDir().mkpath(port);
        AddEntry(tty, port, devName);
    }
    QString AddUsbTty(const QString& tty, const QString& vid, const QString& pid,
                      const QString& serial, const QString& devName = {}) {
        const QString name = AddUsbDevice(vid, pid, serial);
        AddTtyTo(name, tty, devName);
        return name;
    }
    // The adapter unplugged: its class entry goes.
    void RemoveTty(const QString& tty) {
        QDir(dir.path() + "/class/tty/" + tty).removeRecursively();
    }
    void AddPlainTty(const QString& tty, const QString& devName = {}) {
        const QString port = dir.path() + "/devices/platform/serial8250/" + tty;
        QDir().mkpath(port);
        AddEntry(tty, port, devName);
    }
    QTemporaryDir dir;

private:
    void AddEntry(const QString& tty, const QString& target, const QString& devName) {
        const QString entry = dir.path() + "/class/tty/" + tty;
        QDir().mkpath(entry);
        QFile::link(target, entry + "/device");
        Write(entry + "/uevent",
              "MAJOR=188\nDEVNAME=" + (devName.isEmpty() ? tty : devName) + "\n");
    }
    static void Write(const QString& path, const QString& text) {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(text.toLatin1() + "\n");
    }
    int n_ = 0;
};

// While it lives, file permission checks apply to the program as to an ordinary user: root
// passes every check, so as root the effective user becomes "nobody" (65534). Files the program
// must still reach then need modes that let others in.
class AsOtherUser {
public:
    AsOtherUser();
    ~AsOtherUser();

private:
    bool switched_ = false;
};

// The command line that runs `command` as an ordinary user: as root it is prefixed with setpriv
// for "nobody" (65534) without groups. Empty when that is needed and setpriv is missing (the test
// then skips itself).
QStringList AsOtherUserCommand(const QStringList& command);

// A device this user may not open: a pseudo-terminal whose slave has mode 000, tried under
// AsOtherUser (the program folder is made readable for it). `denied` is false when no EACCES
// can be provoked here; the test then skips itself.
class DeniedDevice {
public:
    explicit DeniedDevice(const TempProgramFolder& folder);
    bool denied = false;
    PtyPair pty;
};
