#pragma once
// Why an analyser or the dongle cannot be used, read from sysfs (the root of UsbDiscovery.h) and
// /proc (or the folder named by KURIM_PROCFS), never by writing anything. Four causes: nothing
// plugged in; plugged in but no driver serves it (no tty); a tty this user may not open; a tty
// another process holds. Shared by the USB connect buttons, the dongle and `kurim-cli ports`.
#include "UsbDevices.h"
#include <QList>
#include <QString>

enum class PortState { Usable, NotConnected, NoDriver, NoPermission, Busy };

// "usable", "not-connected", "no-driver", "no-permission", "busy" (kurim-cli's words).
QString PortStateName(PortState state);

// One USB device with a known id, as found in sysfs.
struct TUsbDeviceReport {
    const TKnownUsbDevice* known = nullptr;
    QString usbName;             // the sysfs name of the USB device, e.g. "1-4"
    QString vendorId, productId; // as sysfs gives them (lowercase)
    QString serial;              // empty when missing or unreadable
    QString driver;              // the driver bound to its serial interface; empty when none
    QString node;                // its tty's device node, e.g. "/dev/ttyUSB0"; empty without one
    int comPort = 0;             // the port map's number for node; 0 when none leads to it
    PortState state = PortState::NotConnected;
    QString holder; // Busy: who holds the node ("ModemManager (process 812)"); may be empty
    QString cause;  // one line for people: what is wrong and what to do
};

// One serial port (any tty with a device behind it), USB or not.
struct TSerialPortReport {
    QString node;   // "/dev/ttyS0", "/dev/ttyUSB0"
    QString driver; // e.g. "serial8250", "cp210x", "ftdi_sio"; empty when unknown
    QString usbId;  // "10c4:ea60" for a USB adapter, else empty
    int comPort = 0;
    PortState state = PortState::NotConnected;
    QString holder;
    QString cause;
};

// Every plugged-in USB device with the ids of `known` (any serial number), ordered by their
// sysfs names. With `probe` a port that looks usable is opened for a moment (without blocking)
// to find a holder that /proc does not show to this user.
QList<TUsbDeviceReport> DiagnoseUsbDevices(const TKnownUsbDevice& known, bool probe);

// Every serial port of the machine: ttys with a device behind them (virtual consoles and
// pseudo-terminals are none; a serial8250 entry without a UART is left out).
QList<TSerialPortReport> DiagnoseSerialPorts(bool probe);

// The state of one device node: NotConnected when it does not exist (or no device answers
// behind it), NoPermission, Busy (holder set when it can be named), else Usable.
PortState DiagnoseNode(const QString& node, QString& holder, bool probe);

// What the USB connect buttons and the dongle look up: the devices with the ids, and of those
// whose serial number is the instance looked for the first that can be used (else the first).
struct TUsbLookup {
    QList<TUsbDeviceReport> devices;
    int chosen = -1; // index in devices; -1 when none has the serial number
    int comPort = 0; // the port to open: the chosen device's, when it has a tty
    QString cause;   // why comPort is 0, or why the port cannot be used
    QString choice;  // with more than one candidate: which was taken
    // The chosen device is plugged in but has no tty yet: the driver or udev may still be at it.
    bool TtyPending() const;
};
TUsbLookup LookUpUsbDevice(const TKnownUsbDevice& known, bool probe);

// Why a device of this kind could not be opened, looked up again after the failure (with the
// probe): it went away, no permission, held by another process, ...
QString OpenFailureCause(const TKnownUsbDevice& known);

// The cause line for a device of this kind when none is plugged in.
QString NotConnectedText(const TKnownUsbDevice& known);
