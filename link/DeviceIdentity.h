#pragma once
// What identifies the device behind a serial link, so that it can be found again after it was
// unplugged: its USB identity (vendor, product, serial number, read from sysfs) and, when the
// port map named it by a symlink such as /dev/serial/by-id/..., that path. A plain node such as
// /dev/ttyUSB0 identifies nothing: another adapter may get that name next time.
#include <QString>

struct TDeviceIdentity {
    QString path;                    // the path the link was opened by (the port map's entry)
    bool pathIsLink = false;         // that path was a symlink when the link opened
    QString vendor, product, serial; // USB ids (4 hex digits) and serial; empty when not USB

    bool Known() const { return pathIsLink || !vendor.isEmpty(); }
};

// The identity of the device `path` leads to now.
TDeviceIdentity IdentifyDevice(const QString& path);

// The COM number (port map) under which the device is present again: the USB identity first
// (the adapter may come back under another node), then the symlink path (`lastPort` is kept when
// it still names that path). 0 while it is not back.
int FindDeviceAgain(const TDeviceIdentity& identity, int lastPort);
