#include "DeviceIdentity.h"
#include "PortMap.h"
#include "UsbDiscovery.h"
#include <QFile>
#include <QFileInfo>

static QString Attribute(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromLatin1(f.read(256)).trimmed();
}

TDeviceIdentity IdentifyDevice(const QString& path) {
    TDeviceIdentity id;
    id.path = path;
    id.pathIsLink = QFileInfo(path).isSymLink();
    const QString usb = UsbDeviceFolderOfTty(path);
    if (!usb.isEmpty()) {
        id.vendor = Attribute(usb + QStringLiteral("/idVendor"));
        id.product = Attribute(usb + QStringLiteral("/idProduct"));
        id.serial = Attribute(usb + QStringLiteral("/serial"));
    }
    return id;
}

int FindDeviceAgain(const TDeviceIdentity& identity, int lastPort) {
    if (!identity.vendor.isEmpty()) {
        // The adapter may come back under another node (ttyUSB1 for ttyUSB0): its number then
        // is the one the port map gives that node.
        const int port = FindUsbComPort(identity.vendor, identity.product, identity.serial);
        if (port > 0) return port;
    }
    // A symlink path leads to the device again once its target exists.
    if (identity.pathIsLink && QFileInfo::exists(identity.path)) {
        if (lastPort > 0 && ComPortPath(lastPort) == identity.path) return lastPort;
        return ComPortOfDevice(identity.path);
    }
    return 0;
}
