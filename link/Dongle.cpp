/*
 * Drives the BLE dongle through a TFormRs232Lib port manager by sending text commands. State is
 * set to 1 before each command and the reply is checked. OpenDongle replaces any previous manager,
 * finds the dongle's COM number from its USB ids and opens it at 115200. RebootModule and
 * ScanDevices wait for the "CMD\r\n" prompt. ConnectDevice leaves state 2, in which ReadLine
 * returns relayed lines, and CloseDongle reboots the module and closes the port. OpenDongle must
 * come first; before it, the other calls return empty, zero or false.
 */
#include "Dongle.h"
#include "PortDiagnosis.h"
#include "UsbDiscovery.h"
#include "app/Utils.h"
#include <QElapsedTimer>

static const QString kPrompt = QStringLiteral("CMD\r\n");

TFormDongle::TFormDongle(QObject* parent) : QObject(parent) {
    setObjectName(QStringLiteral("FormDongle"));
}

bool TFormDongle::OpenDongle() {
    Connected = false;
    // The previous port manager is not used again. Its port is released here: after a timed-out
    // reply (state 4) CloseDongle leaves it open, and it would keep the dongle from opening.
    if (PortManager) {
        PortManager->Abort = true;
        PortManager->ClosePort();
        PortManager->deleteLater();
    }
    PortManager = new TFormRs232Lib(this);
    PortManager->SetState(0);
    PortManager->Silent = true;
    OpenFailure.clear();
    DonglePort =
        FindUsbComPort(QLatin1String(DongleUsb.vendorId), QLatin1String(DongleUsb.productId),
                       QLatin1String(DongleUsb.instance));
    PortManager->OpenPort(DonglePort, 115200, QString());
    // After OpenPort, any state other than 1 means the port did not open. OpenFailure then gets a
    // readable cause.
    if (PortManager->GetState() != 1) {
        OpenFailure = OpenFailureCause(DongleUsb);
        return false;
    }
    PortManager->SendCommand(QStringLiteral("V"));
    PortManager->SetState(1);
    return true;
}

bool TFormDongle::WaitForPrompt() {
    TFormRs232Lib* pm = PortManager;
    QString text = pm->ReadAvailable();
    QElapsedTimer clock;
    clock.start();
    while (!text.endsWith(kPrompt) && !pm->Abort) {
        // The time is checked before each 300 ms pause, so a missing prompt can take up to about
        // PromptLimitMs + 300 ms to be noticed.
        if (clock.elapsed() >= PromptLimitMs) {
            pm->SetState(4);
            return false;
        }
        pm->Pause(300);
        text += pm->ReadAvailable();
        // Only the end of the text matters; a chattering module must not grow it.
        if (text.size() > 4096) text = text.right(64);
    }
    // After an abort this is false unless the prompt had already arrived, and state 4 is not set.
    return text.endsWith(kPrompt);
}

bool TFormDongle::RebootModule() {
    // Once a prompt timed out (state 4), no further reboot is sent.
    if (!PortManager || PortManager->GetState() == 4) return false;
    PortManager->SetState(1);
    PortManager->SendCommand(QStringLiteral("R,1"));
    return WaitForPrompt();
}

int TFormDongle::ParseScan(const QString& text, QStringList& names, QStringList& addresses) {
    // Text of three characters or fewer holds no results.
    if (text.size() <= 3) return 0;
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral(","));
    TokenizerStart(t, QStringLiteral(","));
    NextToken(); // the module's acknowledgement of the scan command
    int count = 0;
    QString word = NextToken();
    // Each record takes six tokens: the address, one skipped, the name, two skipped, then the
    // first token of the next record. The appended one-character "E" is too short to be an
    // address, so it ends the loop after the last record.
    while (word.size() > 3) {
        addresses << word;
        NextToken();
        names << NextToken();
        NextToken();
        NextToken();
        word = NextToken();
        ++count;
    }
    return count;
}

int TFormDongle::ScanDevices(QStringList& names, QStringList& addresses) {
    TFormRs232Lib* pm = PortManager;
    if (!pm) return 0;
    pm->SetState(1);
    pm->SendCommand(QStringLiteral("SF,2"));
    // Each setup command must be answered "AOK", or the scan stops with no results.
    if (pm->ReadResponse() != QLatin1String("AOK")) return 0;
    pm->SetState(1);
    pm->SendCommand(QStringLiteral("SR,9A000000"));
    if (pm->ReadResponse() != QLatin1String("AOK")) return 0;
    pm->SetState(1);
    pm->SendCommand(QStringLiteral("R,1"));
    if (!WaitForPrompt()) return 0;
    pm->SetState(1);
    pm->SendCommand(QStringLiteral("F"));
    pm->Delay(5);
    // Appends the end marker that ParseScan relies on to stop.
    const QString text = pm->ReadAvailable() + QStringLiteral("E,");
    pm->SetState(1);
    pm->SendCommand(QStringLiteral("X"));
    if (pm->Abort) return 0;
    return ParseScan(text, names, addresses);
}

bool TFormDongle::ConnectDevice(const QString& address) {
    TFormRs232Lib* pm = PortManager;
    if (!pm) return false;
    pm->SetState(1);
    pm->SendCommand(QStringLiteral("E,0,") + address);
    LastReply = pm->ReadResponse();
    // LastReply keeps the unexpected reply so the caller can inspect it.
    if (LastReply != QLatin1String("AOK")) return false;
    pm->Pause(500);
    pm->SetState(1);
    pm->SendCommand(QStringLiteral("I"));
    LastReply = pm->ReadResponse();
    if (LastReply != QLatin1String("MLDP")) return false;
    pm->SetState(1);
    pm->SendCommand(QString());
    // A send that could not reach the port leaves state 4: not in data mode.
    if (pm->GetState() != 2) return false;
    Connected = true;
    return true;
}

QString TFormDongle::ReadLine() {
    if (!Connected || !PortManager) return {};
    // Reads in data mode, starting from an empty Response so that an earlier reply is not returned
    // again.
    PortManager->SetState(2);
    PortManager->Response.clear();
    return PortManager->ReadResponse();
}

void TFormDongle::CloseDongle() {
    // A port left in state 4 after a timeout is not closed here. The next OpenDongle closes it.
    if (!PortManager || PortManager->GetState() >= 4) return;
    PortManager->PulseLatch();
    RebootModule();
    PortManager->ClosePort();
    // With the port closed no line can come; the "data active" display must not say otherwise.
    Connected = false;
}

void TFormDongle::SetAbort(bool on) {
    if (PortManager) PortManager->Abort = on;
}

QString TFormDongle::DisplayName(const QString& nameField) {
    // Takes at most two characters, then at most four from the third on, so "1A23" gives
    // "KR1A-23".
    return QStringLiteral("KR") + nameField.left(2) + QStringLiteral("-") + nameField.mid(2, 4);
}
