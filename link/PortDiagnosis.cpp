/*
 * Explains, by reading sysfs and /proc, why a known USB serial device or any serial port of the
 * machine cannot be used. TtyEntries lists the tty class entries that have a device behind them.
 * UsbDeviceFolders collects USB device folders from the bus listing and from above those ttys.
 * DiagnoseUsbDevice matches each folder to its tty and bound driver and hands the node to
 * DiagnoseNode, which checks existence, access, holders in this program and in other processes,
 * and optionally opens the node for a moment. LookUpUsbDevice picks one device by serial number,
 * and OpenFailureCause reruns that lookup with the probe after an open failed.
 */
#include "PortDiagnosis.h"
#include "PortMap.h"
#include "Serial.h"
#include "UsbDiscovery.h"
#include <QCollator>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The folder named by KURIM_PROCFS, with trailing slashes and dot segments removed by cleanPath;
// /proc when the variable is unset or empty.
QString ProcRoot() {
    const QString env = qEnvironmentVariable("KURIM_PROCFS");
    return env.isEmpty() ? QStringLiteral("/proc") : QDir::cleanPath(env);
}

// sysfs attribute files are a line of text; a missing or unreadable one reads as empty.
QString Attribute(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    // At most 256 bytes are read, and trimming drops the trailing newline the kernel writes.
    return QString::fromLatin1(f.read(256)).trimmed();
}

// readlink writes no terminating zero, so the returned length bounds the QByteArray; an error or
// an empty target gives an empty string, and a target longer than the buffer comes back cut.
QString ReadLink(const QString& path) {
    char buffer[4096];
    const ssize_t n = ::readlink(QFile::encodeName(path).constData(), buffer, sizeof buffer - 1);
    return n > 0 ? QFile::decodeName(QByteArray(buffer, int(n))) : QString();
}

// The name of the driver a sysfs device folder is bound to (its "driver" link); empty when none.
QString DriverOf(const QString& deviceFolder) {
    const QString target = ReadLink(deviceFolder + QStringLiteral("/driver"));
    // The link points into the driver's own folder, such as .../drivers/cp210x, so its last
    // component is the driver name.
    return target.isEmpty() ? QString() : QFileInfo(target).fileName();
}

// The driver that serves a port: the first one bound at or above the port's folder, passing over
// the kernel's generic serial port layer ("port", "ctrl" of the serial-base bus) and stopping at
// the USB device.
QString PortDriver(QString folder) {
    // Climbs at most four folders. The idVendor test stops at the USB device folder itself, so the
    // USB device's own driver is never reported as the port's driver. A driver link into
    // serial-base is passed over, and the parent folder is tried next.
    for (int depth = 0; depth < 4 && !folder.isEmpty(); ++depth) {
        if (QFileInfo::exists(folder + QStringLiteral("/idVendor"))) break;
        const QString target = ReadLink(folder + QStringLiteral("/driver"));
        if (!target.isEmpty() && !target.contains(QStringLiteral("/serial-base/")))
            return QFileInfo(target).fileName();
        folder = QFileInfo(folder).path();
    }
    return {};
}

// Numeric mode compares runs of digits as numbers, so "ttyUSB2" sorts before "ttyUSB10" and "1-4"
// before "1-10". The C locale keeps the order independent of the user's language, and the collator
// is built only once.
bool NumericLess(const QString& a, const QString& b) {
    static const QCollator collator = [] {
        QCollator c(QLocale::c());
        c.setNumericMode(true);
        return c;
    }();
    return collator.compare(a, b) < 0;
}

struct TtyEntry {
    QString entry; // the class entry
    QString node;  // its device node
    QString port;  // canonical folder of the device behind it
};

// The ttys with a device behind them, in the order of their names (ttyUSB2 before ttyUSB10).
QList<TtyEntry> TtyEntries(const QString& root) {
    QDir dir(root + QStringLiteral("/class/tty"));
    QStringList names = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System);
    std::sort(names.begin(), names.end(), NumericLess);
    QList<TtyEntry> ttys;
    for (const QString& name : names) {
        const QString entry = dir.filePath(name);
        // Resolves the entry's device link; the result is empty when the link is absent or
        // dangling, which is how entries without a device are told apart.
        const QString port = QFileInfo(entry + QStringLiteral("/device")).canonicalFilePath();
        if (port.isEmpty()) continue; // virtual consoles, pseudo-terminals
        ttys.append({entry, TtyDeviceNode(entry), port});
    }
    return ttys;
}

// Every USB device folder (canonical): those of <sysfs>/bus/usb/devices and those above a tty.
QStringList UsbDeviceFolders(const QString& root, const QList<TtyEntry>& ttys) {
    QStringList folders;
    QDir bus(root + QStringLiteral("/bus/usb/devices"));
    for (const QString& name : bus.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System)) {
        // Interface folders such as "1-4:1.0" carry a colon; device folders do not.
        if (name.contains(QLatin1Char(':'))) continue; // an interface, not a device
        const QString folder = QFileInfo(bus.filePath(name)).canonicalFilePath();
        if (!folder.isEmpty() && QFileInfo::exists(folder + QStringLiteral("/idVendor")))
            folders << folder;
    }
    for (const TtyEntry& t : ttys) {
        // Each tty's USB device folder is also added, so a device whose tty exists still counts
        // even if the bus listing missed it.
        const QString folder = UsbDeviceFolder(t.entry, root);
        if (!folder.isEmpty()) folders << folder;
    }
    // Both sources give canonical paths, so a device reached both ways appears only once after
    // this.
    folders.removeDuplicates();
    std::sort(folders.begin(), folders.end(), [](const QString& a, const QString& b) {
        return NumericLess(QFileInfo(a).fileName(), QFileInfo(b).fileName());
    });
    return folders;
}

// A process other than this one that has the node open, by the links in /proc/PID/fd. Processes
// of other users stay hidden unless this one runs as root.
QString HolderFromProc(const QString& node) {
    // A descriptor link is matched against both the node as given and its canonical path, so a
    // node reached through a symlink still matches.
    const QString canonical = CanonicalDevicePath(node);
    const QString self = QString::number(QCoreApplication::applicationPid());
    QDir proc(ProcRoot());
    for (const QString& pid : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        // Non-numeric /proc entries such as "self" are skipped. This process is skipped too;
        // DiagnoseNode already checks it through TSerial::DeviceHeld.
        pid.toLongLong(&numeric);
        if (!numeric || pid == self) continue;
        // Without root, the fd folder of another user's process cannot be listed; entryList then
        // returns nothing and the process is passed over.
        QDir fds(proc.filePath(pid) + QStringLiteral("/fd"));
        for (const QString& fd :
             fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
            const QString target = ReadLink(fds.filePath(fd));
            if (target != node && target != canonical) continue;
            // The first matching descriptor wins. Its process's comm name is capped at 64
            // characters, and an unreadable one becomes "a process".
            QString name = Attribute(proc.filePath(pid) + QStringLiteral("/comm")).left(64);
            if (name.isEmpty()) name = QStringLiteral("a process");
            return QStringLiteral("%1 (process %2)").arg(name, pid);
        }
    }
    return {};
}

// For example "<models> (USB 10c4:ea60 at 1-4)", with the ids as they were read from sysfs.
QString UsbId(const TUsbDeviceReport& d) {
    return QStringLiteral("%1 (USB %2:%3 at %4)")
        .arg(QString::fromLatin1(d.known->models), d.vendorId, d.productId, d.usbName);
}

// A command for the user to run. It loads the bridge driver and hands it the lowercase vendor and
// product ids through new_id, so the driver binds the device now.
QString BindNowCommand(const TKnownUsbDevice& known) {
    return QStringLiteral("sudo modprobe %1 && echo %2 %3 | sudo tee "
                          "/sys/bus/usb-serial/drivers/%1/new_id")
        .arg(QString::fromLatin1(BridgeDriver), QString::fromLatin1(known.vendorId).toLower(),
             QString::fromLatin1(known.productId).toLower());
}

// The cause line of a node's state.
QString NodeCause(PortState state, const QString& node, const QString& holder, int comPort) {
    // DiagnoseNode never returns NoDriver, so that case has no node text and yields an empty
    // string.
    switch (state) {
    case PortState::NotConnected:
        return QStringLiteral("%1 is not there (any more): the device was unplugged or does not "
                              "answer")
            .arg(node);
    case PortState::NoPermission:
        return NoPermissionText(node) +
               QStringLiteral(" (sudo adduser $USER dialout) and log in again; where the udev "
                              "rules %1 are installed, logging out and in once is enough")
                   .arg(QString::fromLatin1(UdevRulesFile));
    case PortState::Busy:
        return holder.isEmpty()
                   ? QStringLiteral("%1 is in use by another process (kurim-cli ports run as root "
                                    "names it)")
                         .arg(node)
                   : QStringLiteral("%1 is in use by %2").arg(node, holder);
    case PortState::Usable:
        // A zero means the port map has no COM number leading to this node; the text suggests an
        // entry such as COM5=/dev/ttyUSB0.
        if (comPort == 0)
            return QStringLiteral("no COM number leads to %1: name it in section Ports of "
                                  "Kurim.ini (for example COM5=%1)")
                .arg(node);
        return QStringLiteral("%1 (COM%2) can be used").arg(node).arg(comPort);
    case PortState::NoDriver:
        break;
    }
    return {};
}

// Reads the ids and serial, finds the tty under the folder, then finds the driver. A foreign
// driver is checked first, then a missing tty, and only a device with a tty gets a node diagnosis.
TUsbDeviceReport DiagnoseUsbDevice(const TKnownUsbDevice& known, const QString& folder,
                                   const QList<TtyEntry>& ttys, bool probe) {
    TUsbDeviceReport d;
    d.known = &known;
    d.usbName = QFileInfo(folder).fileName();
    d.vendorId = Attribute(folder + QStringLiteral("/idVendor")).toLower();
    d.productId = Attribute(folder + QStringLiteral("/idProduct")).toLower();
    d.serial = Attribute(folder + QStringLiteral("/serial"));
    // The tty of the device, and the interface that carries it (a device may have several).
    QString iface;
    for (const TtyEntry& t : ttys) {
        // The appended slash stops folder ".../1-1" from matching a tty under ".../1-10".
        if (!t.port.startsWith(folder + QLatin1Char('/'))) continue;
        d.node = t.node;
        // For folder .../1-4 and port .../1-4/1-4:1.0/ttyUSB0, the first component after the
        // folder is "1-4:1.0", the interface carrying the tty.
        iface = t.port.mid(folder.size() + 1).section(QLatin1Char('/'), 0, 0);
        break;
    }
    if (!iface.isEmpty()) {
        d.driver = DriverOf(folder + QLatin1Char('/') + iface);
    } else {
        // Without a tty, the interfaces named "<usbName>:*" are scanned in order, and the first
        // one with a bound driver is taken; iface stays empty when none has one.
        const QStringList ifaces =
            QDir(folder).entryList({d.usbName + QStringLiteral(":*")}, QDir::Dirs | QDir::System);
        for (const QString& name : ifaces) {
            d.driver = DriverOf(folder + QLatin1Char('/') + name);
            if (!d.driver.isEmpty()) {
                iface = name;
                break;
            }
        }
    }
    const QString bridge = QString::fromLatin1(BridgeDriver);
    // A driver other than the bridge decides the state even when a tty exists. iface is never
    // empty here, because a non-empty driver came either from the tty's interface or from the
    // interface the scan stopped at.
    if (!d.driver.isEmpty() && d.driver != bridge) {
        // Another driver (usbserial_generic after "modprobe usbserial vendor=...", a program
        // through usbfs): even with a tty the line settings of the bridge cannot be set.
        d.state = PortState::NoDriver;
        d.cause = QStringLiteral("%1 is served by %2 instead of %3, which cannot set its baud "
                                 "rate: echo %4 | sudo tee /sys/bus/usb/drivers/%2/unbind, then "
                                 "%5")
                      .arg(UsbId(d), d.driver, bridge, iface, BindNowCommand(known));
        return d;
    }
    // No tty: either the bridge is bound and its tty is not there yet, or no driver is bound at
    // all.
    if (d.node.isEmpty()) {
        d.state = PortState::NoDriver;
        d.cause =
            d.driver == bridge
                ? QStringLiteral("%1 is served by %2, but has no tty (yet): unplug it and "
                                 "plug it in again")
                      .arg(UsbId(d), bridge)
                : QStringLiteral("%1 is plugged in, but no driver serves it, so it has no "
                                 "tty: install the udev rules %2 (the KURIM package has "
                                 "them) and plug it in again, or bind it now: %3")
                      .arg(UsbId(d), QString::fromLatin1(UdevRulesFile), BindNowCommand(known));
        return d;
    }
    // Only a device with a tty gets a COM number and a node state; its cause line is the USB id
    // followed by the node's cause.
    d.comPort = ComPortOfDevice(d.node);
    d.state = DiagnoseNode(d.node, d.holder, probe);
    d.cause = UsbId(d) + QStringLiteral(": ") + NodeCause(d.state, d.node, d.holder, d.comPort);
    return d;
}

} // namespace

QString PortStateName(PortState state) {
    switch (state) {
    case PortState::Usable:
        return QStringLiteral("usable");
    case PortState::NotConnected:
        return QStringLiteral("not-connected");
    case PortState::NoDriver:
        return QStringLiteral("no-driver");
    case PortState::NoPermission:
        return QStringLiteral("no-permission");
    case PortState::Busy:
        return QStringLiteral("busy");
    }
    // Reached only for a value outside the enum.
    return {};
}

PortState DiagnoseNode(const QString& node, QString& holder, bool probe) {
    // Cleared first, so a holder from an earlier call never survives a state other than Busy.
    holder.clear();
    const QByteArray path = QFile::encodeName(node);
    struct stat st {};
    // stat follows symlinks, so a dangling link to a vanished device counts as NotConnected.
    if (node.isEmpty() || ::stat(path.constData(), &st) != 0) return PortState::NotConnected;
    // AT_EACCESS checks with the effective ids, as an open would. A read-only filesystem also
    // counts as no permission; any other error, such as the node vanishing after stat, reads as
    // NotConnected.
    if (::faccessat(AT_FDCWD, path.constData(), R_OK | W_OK, AT_EACCESS) != 0)
        return errno == EACCES || errno == EPERM || errno == EROFS ? PortState::NoPermission
                                                                   : PortState::NotConnected;
    // This program is checked before /proc, because HolderFromProc skips this process.
    if (TSerial::DeviceHeld(node)) {
        holder = QStringLiteral("KURIM (this program)");
        return PortState::Busy;
    }
    holder = HolderFromProc(node);
    if (!holder.isEmpty()) return PortState::Busy;
    // O_NOCTTY keeps the node from becoming this process's controlling terminal. The descriptor is
    // closed at once, and only the outcome of the open is kept.
    if (probe) {
        // Without blocking on a modem line; an exclusive holder makes this fail with EBUSY.
        const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            if (errno == EBUSY) return PortState::Busy;
            if (errno == EACCES || errno == EPERM) return PortState::NoPermission;
            return PortState::NotConnected;
        }
        ::close(fd);
    }
    return PortState::Usable;
}

// The tty list is read once and shared by every device folder. The ids are compared
// case-insensitively, because sysfs gives them in lowercase. The result keeps the numeric order of
// UsbDeviceFolders.
QList<TUsbDeviceReport> DiagnoseUsbDevices(const TKnownUsbDevice& known, bool probe) {
    const QString root = SysfsRoot();
    const QList<TtyEntry> ttys = TtyEntries(root);
    QList<TUsbDeviceReport> found;
    for (const QString& folder : UsbDeviceFolders(root, ttys)) {
        if (Attribute(folder + QStringLiteral("/idVendor"))
                    .compare(QLatin1String(known.vendorId), Qt::CaseInsensitive) != 0 ||
            Attribute(folder + QStringLiteral("/idProduct"))
                    .compare(QLatin1String(known.productId), Qt::CaseInsensitive) != 0)
            continue;
        found << DiagnoseUsbDevice(known, folder, ttys, probe);
    }
    return found;
}

QList<TSerialPortReport> DiagnoseSerialPorts(bool probe) {
    const QString root = SysfsRoot();
    QList<TSerialPortReport> ports;
    for (const TtyEntry& t : TtyEntries(root)) {
        // The kernel lists serial8250 ports that have no UART behind them with type 0.
        if (Attribute(t.entry + QStringLiteral("/type")) == QLatin1String("0")) continue;
        TSerialPortReport p;
        p.node = t.node;
        p.driver = PortDriver(t.port);
        // A USB adapter gets its ids as "vendor:product" in lowercase, for example "10c4:ea60".
        const QString usb = UsbDeviceFolder(t.entry, root);
        if (!usb.isEmpty())
            p.usbId = Attribute(usb + QStringLiteral("/idVendor")).toLower() + QLatin1Char(':') +
                      Attribute(usb + QStringLiteral("/idProduct")).toLower();
        p.comPort = ComPortOfDevice(p.node);
        p.state = DiagnoseNode(p.node, p.holder, probe);
        p.cause = NodeCause(p.state, p.node, p.holder, p.comPort);
        ports << p;
    }
    return ports;
}

QString NotConnectedText(const TKnownUsbDevice& known) {
    return QStringLiteral("no %1 (USB %2:%3) is plugged in")
        .arg(QString::fromLatin1(known.models), QString::fromLatin1(known.vendorId).toLower(),
             QString::fromLatin1(known.productId).toLower());
}

bool TUsbLookup::TtyPending() const {
    // False when no device has the wanted serial number.
    if (chosen < 0) return false;
    const TUsbDeviceReport& d = devices[chosen];
    // A foreign driver is not pending; it needs the user to act, as its cause line says.
    const bool bridgeOrNone = d.driver.isEmpty() || d.driver == QLatin1String(BridgeDriver);
    return bridgeOrNone && (d.node.isEmpty() || d.state == PortState::NotConnected);
}

TUsbLookup LookUpUsbDevice(const TKnownUsbDevice& known, bool probe) {
    TUsbLookup r;
    r.devices = DiagnoseUsbDevices(known, probe);
    QList<int> candidates;
    // Serial numbers are compared case-insensitively; an empty serial matches only an empty
    // instance.
    for (int i = 0; i < r.devices.size(); ++i)
        if (r.devices[i].serial.compare(QLatin1String(known.instance), Qt::CaseInsensitive) == 0)
            candidates << i;
    // Without a match, the cause names only the first device found and its serial number, even
    // when several with these ids are plugged in.
    if (candidates.isEmpty()) {
        if (r.devices.isEmpty()) {
            r.cause = NotConnectedText(known);
        } else {
            const TUsbDeviceReport& d = r.devices.first();
            r.cause = QStringLiteral("%1 is plugged in, but its USB serial number is \"%2\", not "
                                     "%3")
                          .arg(UsbId(d), d.serial, QLatin1String(known.instance));
        }
        return r;
    }
    // Of several, the first that can be used; else the first, whose cause is told.
    r.chosen = candidates.first();
    // Preferred means both Usable and mapped to a COM number; a usable device without a number
    // does not take precedence.
    for (int i : candidates)
        if (r.devices[i].state == PortState::Usable && r.devices[i].comPort > 0) {
            r.chosen = i;
            break;
        }
    const TUsbDeviceReport& d = r.devices[r.chosen];
    // A tty that exists is the port to open, as the program always did; opening it then fails
    // for a port without permission or held elsewhere, and the cause says why.
    const bool hasTty = d.state == PortState::Usable || d.state == PortState::NoPermission ||
                        d.state == PortState::Busy;
    // NotConnected and NoDriver leave comPort at 0, and cause then says why.
    if (hasTty) r.comPort = d.comPort;
    r.cause = d.cause;
    // For example "2 <models> found (USB 1-4 /dev/ttyUSB0, USB 1-5 (no tty)): USB 1-4 is used".
    if (candidates.size() > 1) {
        QStringList all;
        for (int i : candidates)
            all << QStringLiteral("USB %1 %2")
                       .arg(r.devices[i].usbName, r.devices[i].node.isEmpty()
                                                      ? QStringLiteral("(no tty)")
                                                      : r.devices[i].node);
        r.choice =
            QStringLiteral("%1 %2 found (%3): USB %4 is used")
                .arg(candidates.size())
                .arg(QString::fromLatin1(known.models), all.join(QStringLiteral(", ")), d.usbName);
    }
    return r;
}

// The lookup runs with the probe, so a holder that /proc hides from this user shows up as Busy.
QString OpenFailureCause(const TKnownUsbDevice& known) {
    const TUsbLookup r = LookUpUsbDevice(known, true);
    // comPort is set only after a device was chosen, so indexing by chosen is valid here. A
    // usable, mapped device means no cause was found, and the plain open failure is reported
    // instead.
    if (r.comPort > 0 && r.devices[r.chosen].state == PortState::Usable)
        return QStringLiteral("%1 could not be opened").arg(r.devices[r.chosen].node);
    return r.cause;
}
