// kurim-cli ports: every serial port and every analyser or dongle found over USB, each with its
// state, device node, driver and COM number, and for each that cannot be used the reason. Reads
// sysfs and /proc only (and opens a usable-looking port for a moment); never writes to either.
#include "Cli.h"
#include "link/PortDiagnosis.h"
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>

namespace {

// A device counts as a usable analyser port only if it is not a dongle, its state is Usable, its
// COM number is above zero and its USB serial equals the known entry's instance, ignoring case.
// For example, a Usable device on COM3 with a different serial is not counted.
bool Usable(const TUsbDeviceReport& d) {
    return !d.known->dongle && d.state == PortState::Usable && d.comPort > 0 &&
           d.serial.compare(QLatin1String(d.known->instance), Qt::CaseInsensitive) == 0;
}

// Port numbers of zero or less print as a dash: 3 gives COM3, and 0 gives -.
QString Com(int port) {
    return port > 0 ? QStringLiteral("COM%1").arg(port) : QStringLiteral("-");
}

// Empty fields print as a dash so that every column of a text line is filled.
QString Or(const QString& text) {
    return text.isEmpty() ? QStringLiteral("-") : text;
}

// Every entry has every key, so that scripts need not ask whether one is there.
QJsonObject Json(const TUsbDeviceReport& d, const QString& cause) {
    return {{"models", QString::fromLatin1(d.known->models)},
            {"vendorId", d.vendorId},
            {"productId", d.productId},
            {"usb", d.usbName},
            {"serial", d.serial},
            {"driver", d.driver},
            {"node", d.node},
            {"com", d.comPort},
            {"state", PortStateName(d.state)},
            {"holder", d.holder},
            {"cause", cause}};
}

// Writes one line to standard output as UTF-8.
void Print(const QString& line) {
    std::printf("%s\n", line.toUtf8().constData());
}

// Only --json is accepted. The run diagnoses each known USB device and every serial port, builds
// the JSON and text forms side by side and prints one of them. The exit code is 0 only when at
// least one analyser port is usable.
int RunPorts(const QStringList& args) {
    bool json = false;
    for (const QString& a : args) {
        if (a == QLatin1String("--json")) {
            json = true;
        } else {
            std::fprintf(stderr, "kurim-cli ports: unknown argument '%s'\n", qPrintable(a));
            return 2;
        }
    }
    // usableJson holds the COM numbers of usable analyser ports; it feeds the JSON, the text
    // summary and the exit code.
    QJsonArray usbJson, portsJson, usableJson;
    QStringList usbLines;
    for (const TKnownUsbDevice& known : KnownUsbDevices) {
        const QList<TUsbDeviceReport> devices = DiagnoseUsbDevices(known, true);
        // A known device with no match still gets an entry, with its IDs in lower case and the
        // not-connected text as its cause, so every known model appears in both outputs.
        if (devices.isEmpty()) {
            TUsbDeviceReport none;
            none.known = &known;
            none.vendorId = QString::fromLatin1(known.vendorId).toLower();
            none.productId = QString::fromLatin1(known.productId).toLower();
            usbJson.append(Json(none, NotConnectedText(known)));
            usbLines << QStringLiteral("  %1 %2:%3  %4")
                            .arg(QString::fromLatin1(known.models).leftJustified(20),
                                 QString::fromLatin1(known.vendorId).toLower(),
                                 QString::fromLatin1(known.productId).toLower(),
                                 PortStateName(PortState::NotConnected));
            continue;
        }
        for (const TUsbDeviceReport& d : devices) {
            QString cause = d.cause;
            // A serial number that differs from the one the program looks for is added to the
            // diagnosed cause, because Usable also requires the two to match.
            if (d.serial.compare(QLatin1String(known.instance), Qt::CaseInsensitive) != 0)
                cause += QStringLiteral("; its USB serial number is \"%1\", the program looks for "
                                        "%2")
                             .arg(d.serial, QLatin1String(known.instance));
            usbJson.append(Json(d, cause));
            if (Usable(d)) usableJson.append(d.comPort);
            usbLines << QStringLiteral("  %1 %2:%3  USB %4  serial %5  %6  %7  %8  %9")
                            .arg(QString::fromLatin1(known.models).leftJustified(20), d.vendorId,
                                 d.productId, d.usbName, Or(d.serial), Or(d.driver), Or(d.node),
                                 Com(d.comPort), PortStateName(d.state));
            // In text, the cause line is shown only for devices that are not usable; the JSON
            // keeps the cause for all of them.
            if (!Usable(d)) usbLines << QStringLiteral("      ") + cause;
        }
    }
    QStringList portLines;
    for (const TSerialPortReport& p : DiagnoseSerialPorts(true)) {
        portsJson.append(QJsonObject{{"node", p.node},
                                     {"driver", p.driver},
                                     {"usbId", p.usbId},
                                     {"com", p.comPort},
                                     {"state", PortStateName(p.state)},
                                     {"holder", p.holder},
                                     {"cause", p.cause}});
        portLines << QStringLiteral("  %1 %2 %3 %4 %5")
                         .arg(p.node.leftJustified(14), Or(p.driver).leftJustified(12),
                              Or(p.usbId).leftJustified(9), Com(p.comPort).leftJustified(5),
                              PortStateName(p.state));
        // A port gets a cause line when its state is not Usable or it has no COM number.
        if (p.state != PortState::Usable || p.comPort == 0)
            portLines << QStringLiteral("      ") + p.cause;
    }
    if (json) {
        const QJsonObject all{
            {"usb", usbJson}, {"ports", portsJson}, {"usableAnalyserPorts", usableJson}};
        std::printf("%s", QJsonDocument(all).toJson(QJsonDocument::Indented).constData());
    } else {
        Print(QStringLiteral("Analysers and dongle over USB:"));
        for (const QString& l : usbLines)
            Print(l);
        Print(QStringLiteral("Serial ports:"));
        for (const QString& l : portLines)
            Print(l);
        if (portLines.isEmpty()) Print(QStringLiteral("  none"));
        QStringList usable;
        // The text summary reuses the COM numbers collected for JSON: [3, 5] prints as "COM3,
        // COM5".
        for (const auto& v : usableJson)
            usable << Com(v.toInt());
        Print(usable.isEmpty() ? QStringLiteral("No analyser port can be used.")
                               : QStringLiteral("Analyser ports that can be used: ") +
                                     usable.join(QStringLiteral(", ")));
    }
    // Even after a full listing, the command returns 1 when no analyser port can be used.
    return usableJson.isEmpty() ? 1 : 0;
}

CliRegistrar portsCommand({"ports",
                           "ports [--json]   list serial ports and USB analysers, and why "
                           "one cannot be used",
                           RunPorts});

} // namespace
