/*
 * The data-input dialog: the user chooses how measured lines come in, from a serial port with a
 * device and baud rate, a USB analyser found by its known identity, a Wren reached through the
 * Bluetooth dongle, or the TCP bridge. A TPolling created here runs the read loop and calls back
 * into the dialog through its On hooks, to log lines, show the silence gap, report a lost or
 * regained device and list bridge devices. Settings are read when the dialog is built and written
 * on save or after a successful connect. Dongle work is counted by BeginDongleOp/EndDongleOp, so
 * an abort requested by Exit is cleared once the last running operation has returned.
 */
#include "Eingang.h"
#include "app/ui/Desktop.h"
#include "acquisition/Polling.h"
#include "app/Ansi.h"
#include "app/Global.h"
#include "app/IniFile.h"
#include "app/StrHolder.h"
#include "app/Utils.h"
#include "app/Values.h"
#include "language/ui/Translate.h"
#include "link/Dongle.h"
#include "link/PortDiagnosis.h"
#include "link/PortMap.h"
#include "link/TcpBtle.h"
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>

// The one input dialog while it exists; the constructor sets it, and the QPointer goes null when
// the dialog is destroyed.
QPointer<TFormEingang> FormEingang;

namespace {

// Section the settings are read from; SaveInputSettings writes under kWriteSection.
const QString kSection = QStringLiteral("Eingang");
const QString kWriteSection = QStringLiteral("EINGANG");
// A Bluetooth address is 12 hexadecimal digits; anything far longer in the settings file is not
// one and must not be sent to the module.
constexpr int kMaxWrenText = 64;

} // namespace

// A null dongle or bridge is replaced by one owned by the dialog, so dongle_ and bridge_ are set
// for the dialog's whole life. The order matters: the controls must exist before the settings
// select entries in them, and the port list must be filled before a saved "ComN" can be found in
// it.
TFormEingang::TFormEingang(TFormDongle* dongle, TBridgeClient* bridge, QWidget* parent)
    : QDialog(parent), dongle_(dongle ? dongle : new TFormDongle(this)),
      bridge_(bridge ? bridge : new TBridgeClient(this)) {
    setObjectName(QStringLiteral("FormEingang"));
    SetHelpTopic(this, QStringLiteral("Schnittstelle"));
    setWindowTitle(QStringLiteral("Dateneingang"));
    // Set before anything else, so code reached from the steps below already finds this dialog.
    FormEingang = this;
    Polling = new TPolling(dongle_, bridge_, this);
    SetUpControls(this);
    ConnectControls();

    // FormCreate
    Polling->OnLine = [this](QByteArrayView line) {
        // Lines are only gathered while the dialog is shown; FlushLog writes them all at once when
        // the tick ends.
        if (isVisible()) pendingLog_ << FromAnsi(line.toByteArray());
    };
    Polling->OnTickDone = [this] {
        FlushLog();
        // The gap label is refreshed on every tenth tick, not on each one.
        if (isVisible() && Polling->Ticks % 10 == 0) ShowPause();
    };
    Polling->OnNote = [this](const QString& note) { LogTelegram(note); };
    Polling->OnBridgeDevices = [this](const QStringList& names, int chosen) {
        ShowBridgeDevices(names, chosen);
    };
    Polling->OnBridgeEnded = [this] { BridgeEnded(); };
    // An unplugged analyser that came back may have another node, hence another number.
    Polling->OnReconnected = [this](int port) { ShowPort(port); };
    // The status says so while the device is gone; the log keeps when it went and came back.
    Polling->OnConnection = [this](bool lost) {
        // Text(16) is the lost-device message, shown as the status and logged; regaining the
        // device logs Text(17).
        LabelStatus->setText(lost ? Text(16) : QStringLiteral("RS232 OK"));
        LogTelegram(Text(lost ? 16 : 17));
    };
    FillPortList();
    Polling->LineBuffer.Clear();
    ClearValues();
    LoadInputSettings();
    Polling->Start();
    // A saved address of zero or one character counts as none, and the serial link from the
    // settings is opened instead.
    if (Polling->WrenMac.size() <= 1) {
        CloseLink();
        OpenLink();
    } else {
        // The saved Wren is connected through the dongle, without a scan.
        Polling->BleMode = false;
        // Counted as a dongle operation, so Exit can abort the connect and the abort flag is reset
        // when it ends.
        BeginDongleOp();
        bool connected = false;
        if (dongle_->OpenDongle()) {
            // Latch pulse, module reboot, then a direct connect to the saved address, in that
            // order.
            dongle_->PulseLatch();
            dongle_->RebootModule();
            connected = dongle_->ConnectDevice(Polling->WrenMac);
        } else if (!dongle_->OpenFailure.isEmpty()) {
            // OpenFailure empty means nothing is logged.
            LogTelegram(dongle_->OpenFailure); // no message box at start-up, but the log says why
        }
        EndDongleOp();
        // The name and address are appended to the combo box and to both lists together, so a
        // combo index picks the same entry in WrenNames and WrenMacs.
        if (connected) {
            cmbListWren->addItem(Polling->WrenName);
            cmbListWren->setCurrentIndex(cmbListWren->count() - 1);
            Polling->WrenMacs << Polling->WrenMac;
            Polling->WrenNames << Polling->WrenName;
            Polling->BleMode = true;
            ShowPort(dongle_->DonglePort);
            // 9 is the device number a Wren gets, the same one the Wren USB button passes to
            // UsbConnect.
            DeviceType = 9;
            SelectText(EditGeraet, QStringLiteral("Wren"));
            SelectText(EditBaudrate, BaudText(115200));
        }
    }
}

// The polling timer is stopped before the link is closed, so no tick runs against a closed link.
TFormEingang::~TFormEingang() {
    // FormDestroy: the link goes with the loop.
    Polling->Timer1->stop();
    Polling->Link.Close();
}

// Index into the dialog's message list, which a language file can translate.
QString TFormEingang::Text(int index) const {
    return StrHolder1->at(index);
}

// GapText builds the text from Text(18).
void TFormEingang::ShowPause() {
    LabelPause->setText(Polling->GapText(Text(18)));
}

// Built from tables of member pointers: each combo box or button is paired with its handler, and
// one loop connects them all.
void TFormEingang::ConnectControls() {
    // Only the user's choices run the change handlers; selections made by the program do not.
    const std::pair<QComboBox * EingangControls::*, void (TFormEingang::*)()> choices[] = {
        {&TFormEingang::EditComport, &TFormEingang::EditComportChange},
        {&TFormEingang::EditGeraet, &TFormEingang::EditGeraetChange},
        {&TFormEingang::EditBaudrate, &TFormEingang::EditBaudrateChange},
    };
    // activated is only emitted for a choice made with the mouse or keyboard, not for
    // setCurrentIndex.
    for (const auto& [box, changed] : choices)
        connect(this->*box, &QComboBox::activated, this, changed);
    connect(cmbListWren, &QComboBox::activated, this, &TFormEingang::cmbListWrenChange);
    const std::pair<QPushButton * EingangControls::*, void (TFormEingang::*)()> clicks[] = {
        {&TFormEingang::BTSave, &TFormEingang::BTSaveClick},
        {&TFormEingang::BtExit, &TFormEingang::BtExitClick},
        {&TFormEingang::BtHilfe, &TFormEingang::BtHilfeClick},
        {&TFormEingang::ElPBtKestrel, &TFormEingang::ElPBtKestrelClick},
        {&TFormEingang::BtIntegralDownload, &TFormEingang::BtIntegralDownloadClick},
        {&TFormEingang::btnWrenDownload, &TFormEingang::btnWrenDownloadClick},
        {&TFormEingang::btnWrenBluetooth, &TFormEingang::btnWrenBluetoothClick},
        {&TFormEingang::btnTcpOn, &TFormEingang::btnTcpOnClick},
        {&TFormEingang::btnTcpOff, &TFormEingang::btnTcpOffClick},
    };
    for (const auto& [button, clicked] : clicks)
        connect(this->*button, &QPushButton::clicked, this, clicked);
    // The check box writes Polling->Stop directly, with no handler in between.
    connect(cbStop, &QCheckBox::toggled, this, [this](bool on) { Polling->Stop = on; });
}

// Reads the two characters after "Com": "Com7" gives 7 and "Com12" gives 12; "Tcp", "non" or a
// text shorter than four characters gives -1, and so does any text whose two characters are not a
// number.
int TFormEingang::PortOfText(const QString& text) {
    if (text.size() < 4) return -1;
    bool ok = false;
    const int port = text.mid(3, 2).toInt(&ok);
    return ok ? port : -1;
}

// A text that is not in the box gives index -1, which clears the selection.
void TFormEingang::SelectText(QComboBox* box, const QString& text) {
    box->setCurrentIndex(box->findText(text, Qt::MatchExactly));
}

// The new entry goes before the first one that is not a port number of at least 1 or that is not
// below the port. With Com1, Com5, non and port 3, the loop stops at index 1 and Com3 lands
// between Com1 and Com5; "non" and "Tcp" give -1, so they always stay after the numbered ports.
void TFormEingang::ShowPort(int port) {
    const QString text = QStringLiteral("Com%1").arg(port);
    if (EditComport->findText(text, Qt::MatchExactly) < 0) {
        // The port is held by this program (the link just opened, the dongle), so the probe
        // left it out; the field must still show it, or saving would lose the choice.
        int at = 0;
        while (at < EditComport->count() && PortOfText(EditComport->itemText(at)) >= 1 &&
               PortOfText(EditComport->itemText(at)) < port)
            ++at;
        EditComport->insertItem(at, text);
    }
    SelectText(EditComport, text);
}

// Every value read is brought into range: a port outside -1..MaxComPort becomes -1, a device type
// outside 0..Devices().size() becomes 3, and any baud rate other than 9600 or 115200 becomes 1200,
// so 19200 loads as 1200.
void TFormEingang::LoadInputSettings() {
    const IniFile ini(SettingsFilePath());
    TPolling& p = *Polling;
    p.LinePort = ini.ReadInteger(kSection, QStringLiteral("Comport"), -1);
    if (p.LinePort < -1 || p.LinePort > MaxComPort) p.LinePort = -1;
    DeviceType = ini.ReadInteger(kSection, QStringLiteral("Geraet"), 3);
    if (DeviceType < 0 || DeviceType > Devices().size()) DeviceType = 3;
    p.LineBaud = ini.ReadInteger(kSection, QStringLiteral("Baudrate"), 9600);
    // The link runs at the rate the box shows.
    if (p.LineBaud != 9600 && p.LineBaud != 115200) p.LineBaud = 1200;
    // The name is cut to 64 characters; an address longer than that is dropped whole, which turns
    // off the dongle connect at start-up.
    p.WrenName = ini.ReadString(kSection, QStringLiteral("WREN_NAME")).left(kMaxWrenText);
    p.WrenMac = ini.ReadString(kSection, QStringLiteral("WREN_MAC"));
    if (p.WrenMac.size() > kMaxWrenText) p.WrenMac.clear();
    p.BridgeHost = ini.ReadString(kSection, QStringLiteral("HOST"), QStringLiteral("localhost"));
    p.BridgePort = ini.ReadInteger(kSection, QStringLiteral("PORT"), 30000);
    // In TCP mode the port box shows "Tcp" and is locked, so the saved port is not selected in it.
    if (ini.ReadInteger(kSection, QStringLiteral("TCP_ACTIVE"), 0) == 1) {
        p.TcpActive = true;
        if (EditComport->findText(QStringLiteral("Tcp")) < 0)
            EditComport->addItem(QStringLiteral("Tcp"));
        SelectText(EditComport, QStringLiteral("Tcp"));
        EditComport->setEnabled(false);
    } else {
        p.TcpActive = false;
    }
    // No saved port clears the device selection.
    if (p.LinePort == -1)
        EditGeraet->setCurrentIndex(-1);
    else if (!p.TcpActive)
        SelectText(EditComport, QStringLiteral("Com%1").arg(p.LinePort));
    SelectText(EditBaudrate, BaudText(p.LineBaud));
}

// The device type is the combo index plus one, so no selection saves 0; "Tcp" or "non" saves port
// -1.
void TFormEingang::SaveInputSettings() {
    TPolling& p = *Polling;
    DeviceType = EditGeraet->currentIndex() + 1;
    p.LinePort = PortOfText(EditComport->currentText());
    IniFile ini(SettingsFilePath());
    // The Wren is saved only while it is connected through the dongle; otherwise empty values stop
    // the next start from reconnecting to it.
    ini.WriteString(kWriteSection, QStringLiteral("WREN_NAME"), p.BleMode ? p.WrenName : QString());
    ini.WriteString(kWriteSection, QStringLiteral("WREN_MAC"), p.BleMode ? p.WrenMac : QString());
    ini.WriteInteger(kWriteSection, QStringLiteral("COMPORT"), p.LinePort);
    ini.WriteInteger(kWriteSection, QStringLiteral("GERAET"), DeviceType);
    ini.WriteInteger(kWriteSection, QStringLiteral("Baudrate"), p.LineBaud);
    ini.WriteInteger(kWriteSection, QStringLiteral("TCP_ACTIVE"), p.TcpActive ? 1 : 0);
    // A failed write is reported, but the values in memory stay changed.
    if (!ini.Save()) ErrorBox(SettingsSaveErrorText(ini));
}

// Probes ports 1 to MaxComPort and lists those that exist, with "non" always last and nothing
// selected; ports this program holds open may be missing from the list (ShowPort adds them back).
void TFormEingang::FillPortList() {
    EditComport->clear();
    TSerial probe;
    QStringList ports;
    for (int n = 1; n <= MaxComPort; ++n) {
        probe.Port = uint32_t(n);
        if (probe.PortExists()) ports << QStringLiteral("Com%1").arg(n);
    }
    ports << QStringLiteral("non");
    EditComport->addItems(ports);
    EditComport->setCurrentIndex(-1);
}

// "non" or "Tcp" yields port -1, which is passed on to OpenSerial as it is.
void TFormEingang::OpenLink() {
    const int port = PortOfText(EditComport->currentText());
    const TPolling::OpenResult r = Polling->OpenSerial(port);
    // The box says the port cannot be used; the log says why in plain words.
    if (r == TPolling::OpenResult::NoPermission)
        LogTelegram(NoPermissionText(Polling->Link.FailedPath));
    if (r == TPolling::OpenResult::OpenFailed || r == TPolling::OpenResult::NoPermission)
        ErrorBox(Text(1) + QString::number(port) + QLatin1Char('\n') + Text(2) + QLatin1Char('\n') +
                 Text(3));
    else if (r == TPolling::OpenResult::ConfigureFailed)
        ErrorBox(Text(4) + QString::number(port));
    // The status follows whether the link is really open, whatever result OpenSerial gave.
    LabelStatus->setText(Polling->Link.IsOpen ? QStringLiteral("RS232 OK")
                                              : QStringLiteral("Init-Error"));
    LabelInfoAuswahl->setText(Text(7));
}

// Goes through TPolling, unlike CloseLinkQuietly, which closes only an open link.
void TFormEingang::CloseLink() {
    Polling->CloseLink();
    LabelStatus->setText(QStringLiteral("RS232 closed"));
}

void TFormEingang::CloseLinkQuietly() {
    if (!Polling->Link.IsOpen) return;
    Polling->Link.Close();
    // The status must not go on saying "RS232 OK" for a port that is closed now.
    LabelStatus->setText(QStringLiteral("RS232 closed"));
}

// With more lines pending than MaxLogLines, the oldest are dropped first, so only the last
// MaxLogLines reach the log.
void TFormEingang::FlushLog() {
    if (pendingLog_.isEmpty()) return;
    // A tick may bring hundreds of lines: only the last MaxLogLines can stay, and one append
    // costs far less than one per line.
    if (pendingLog_.size() > MaxLogLines) pendingLog_.remove(0, pendingLog_.size() - MaxLogLines);
    LogTelegram(pendingLog_.join(QLatin1Char('\n')));
    pendingLog_.clear();
}

void TFormEingang::LogTelegram(const QString& line) {
    // The log keeps MaxLogLines lines: the oldest goes when a new one comes. The newest line
    // stays in view.
    Memo1->appendPlainText(line);
    Memo1->verticalScrollBar()->setValue(Memo1->verticalScrollBar()->maximum());
}

void TFormEingang::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

// A device type outside 1..Devices().size() leaves the device box empty; a Wren on the dongle
// keeps the dongle's port shown instead of the saved one.
void TFormEingang::FormShow() {
    TranslateForm(this);
    ShowPause();
    EditGeraet->setCurrentIndex(DeviceType >= 1 && DeviceType <= Devices().size() ? DeviceType - 1
                                                                                  : -1);
    if (Polling->LinePort > -1) {
        if (!Polling->BleMode)
            SelectText(EditComport, QStringLiteral("Com%1").arg(Polling->LinePort));
        LabelInfoAuswahl->setText(Text(6));
    }
}

// Accept, reject and close all end in done, so FormClose runs however the dialog is closed.
void TFormEingang::done(int result) {
    FormClose();
    QDialog::done(result);
}

// Only unsaved choices lead to the save question, and declining it still discards the pending
// state.
void TFormEingang::FormClose() {
    cbStop->setChecked(false);
    if (BTSave->isEnabled() && ConfirmBox(Text(0))) SaveInputSettings();
    BTSave->setEnabled(false);
}

// A port chosen by hand reopens the link on that port at once.
void TFormEingang::EditComportChange() {
    BTSave->setEnabled(true);
    // A port chosen by hand replaces a Wren connected through the dongle.
    if (Polling->BleMode) {
        EndBleMode();
        cmbListWren->setCurrentIndex(-1);
    }
    CloseLink();
    OpenLink();
}

void TFormEingang::EditGeraetChange() {
    DeviceType = EditGeraet->currentIndex() + 1;
    BTSave->setEnabled(true);
}

// The rate is taken from the box's text and the link is reopened at that rate.
void TFormEingang::EditBaudrateChange() {
    BTSave->setEnabled(true);
    Polling->LineBaud = ReadInt(EditBaudrate->currentText());
    CloseLink();
    OpenLink();
}

void TFormEingang::BTSaveClick() {
    SaveInputSettings();
    BTSave->setEnabled(false);
}

// The abort is only requested when the dongle has a port manager and a dongle operation or a
// dongle read is under way.
void TFormEingang::BtExitClick() {
    // Ends a scan, reboot wait, connect or line wait in progress; the operation clears it again
    // when it has returned, so the lines of a connected Wren keep coming.
    if (dongle_->PortManager && (dongleOps_ > 0 || Polling->InDongleRead()))
        dongle_->SetAbort(true);
    close();
}

void TFormEingang::BtHilfeClick() {
    OpenHelpFor(this);
}

void TFormEingang::BeginDongleOp() {
    ++dongleOps_;
}

// The abort is cleared only when the outermost operation ends, so nested operations all see it.
void TFormEingang::EndDongleOp() {
    if (--dongleOps_ == 0 && dongle_->Aborted()) dongle_->SetAbort(false);
}

// Without a cause only the text is shown; with one, it is logged and added below the text.
void TFormEingang::ErrorWithCause(const QString& text, const QString& cause) {
    if (!cause.isEmpty()) LogTelegram(cause);
    ErrorBox(cause.isEmpty() ? text : text + QLatin1Char('\n') + cause);
}

// Finds a USB analyser by its known identity, opens and configures it at `baud`, raises DTR and
// RTS, then shows, announces and saves the new link; each failure stops with a message and leaves
// the link closed.
void TFormEingang::UsbConnect(const QString& model, const QString& notFoundPrefix,
                              const TKnownUsbDevice& known, int baud, int deviceType) {
    TPolling& p = *Polling;
    FillPortList();
    if (p.BleMode) {
        EndBleMode();
        cmbListWren->setCurrentIndex(-1);
    }
    CloseLinkQuietly();
    TUsbLookup found = LookUpUsbDevice(known, false);
    // The serial device may appear only after the USB one: the lookup is repeated every 100 ms for
    // at most TtyWaitMs.
    if (found.TtyPending()) {
        // The window stays alive while it waits; the controls that would choose another link
        // are off meanwhile.
        const QPointer<TFormEingang> self(this);
        for (QGroupBox* g : {GroupBox1, GroupBox2, GroupBox3})
            g->setEnabled(false);
        QElapsedTimer waited;
        waited.start();
        while (found.TtyPending() && waited.elapsed() < TtyWaitMs) {
            QEventLoop loop;
            QTimer::singleShot(100, &loop, &QEventLoop::quit);
            loop.exec();
            // The dialog was destroyed during the nested loop, so no member may be touched
            // anymore.
            if (!self) return;
            found = LookUpUsbDevice(known, false);
        }
        for (QGroupBox* g : {GroupBox1, GroupBox2, GroupBox3})
            g->setEnabled(true);
    }
    p.LinePort = found.comPort;
    // Port 0 means the lookup found no device.
    if (p.LinePort == 0) {
        ErrorWithCause(notFoundPrefix + Text(11), found.cause);
        return;
    }
    if (!found.choice.isEmpty()) LogTelegram(found.choice);
    p.Link.Port = uint32_t(p.LinePort);
    p.Link.BaudRate = uint32_t(baud);
    p.Link.NoErrorChar = true;
    p.Link.Open();
    if (p.Link.Failed) {
        // Unplugged since the lookup, taken by another program, ...: the lookup again says why.
        LabelStatus->setText(QStringLiteral("Init-Error"));
        ErrorWithCause(model + Text(12), OpenFailureCause(known));
        return;
    }
    p.Link.Configure();
    if (p.Link.Failed) {
        LabelStatus->setText(QStringLiteral("Init-Error"));
        ErrorBox(Text(5) + QString::number(p.LinePort));
        return;
    }
    p.Link.SetDTR(true);
    p.Link.SetRTS(true);
    // Nothing is shown or saved unless the link is still open after the control lines are raised.
    if (!p.Link.IsOpen) return;
    ResetNoDataTicks();
    p.LineBuffer.Clear();
    SelectText(EditBaudrate, BaudText(baud));
    EditGeraet->setCurrentIndex(deviceType - 1);
    ShowPort(p.LinePort);
    LabelStatus->setText(QStringLiteral("RS232 OK"));
    InfoBox(model + Text(8) + QLatin1Char('\n') + QStringLiteral("Com: ") +
            QString::number(p.LinePort) + QLatin1Char('\n') + Text(9) + QLatin1Char(' ') +
            QString::number(baud) + QStringLiteral(" baud") + QLatin1Char('\n') + Text(10) +
            (found.choice.isEmpty() ? QString() : QLatin1Char('\n') + found.choice));
    // The rate is stored only after success, so it is the one that SaveInputSettings writes.
    p.LineBaud = baud;
    SaveInputSettings();
    BTSave->setEnabled(false);
    LabelInfoAuswahl->setText(Text(6));
}

// Kestrel at 9600 baud as device 7; Heron B and Wren below use 115200 baud as devices 8 and 9.
void TFormEingang::ElPBtKestrelClick() {
    UsbConnect(QStringLiteral("Kestrel "), QStringLiteral("Kestrel USB "), KestrelUsb, 9600, 7);
}

void TFormEingang::BtIntegralDownloadClick() {
    UsbConnect(QStringLiteral("Heron B "), QStringLiteral("Heron B "), HeronWrenUsb, 115200, 8);
}

void TFormEingang::btnWrenDownloadClick() {
    UsbConnect(QStringLiteral("Wren "), QStringLiteral("Wren "), HeronWrenUsb, 115200, 9);
}

// Scans through the dongle for Wrens and fills the list with what it finds; a single device found
// is connected at once, otherwise the count is shown and the user picks one.
void TFormEingang::btnWrenBluetoothClick() {
    TPolling& p = *Polling;
    FillPortList();
    CloseLinkQuietly();
    p.BleMode = false;
    LogTelegram(Text(15));
    cmbListWren->clear();
    dongle_->CloseDongle();
    BeginDongleOp();
    if (!dongle_->OpenDongle()) {
        EndDongleOp();
        ErrorWithCause(Text(5) + QString::number(dongle_->DonglePort), dongle_->OpenFailure);
        return;
    }
    dongle_->PulseLatch();
    dongle_->RebootModule();
    // The module is given a short delay after its reboot before the scan starts.
    dongle_->PortManager->Delay(20);
    // The lists are by index of the entries shown, so they start empty with every scan.
    p.WrenNames.clear();
    p.WrenMacs.clear();
    const int n = dongle_->ScanDevices(p.WrenNames, p.WrenMacs);
    const bool aborted = dongle_->Aborted();
    EndDongleOp();
    // An aborted scan leaves the list empty and reports nothing.
    if (aborted) return;
    for (const QString& name : std::as_const(p.WrenNames))
        cmbListWren->addItem(TFormDongle::DisplayName(name));
    if (n == 1) {
        LogTelegram(QStringLiteral("1 ") + Text(13));
        cmbListWren->setCurrentIndex(0);
        cmbListWrenChange(0);
    } else {
        InfoBox(QString::number(n) + QLatin1Char(' ') + Text(13));
    }
}

// The index must be valid in both lists; otherwise nothing is sent to the dongle.
bool TFormEingang::ConnectWren(int index) {
    TPolling& p = *Polling;
    if (index < 0 || index >= p.WrenMacs.size() || index >= p.WrenNames.size()) return false;
    // The tick must not read lines of the previous Wren while the module changes device.
    p.BleMode = false;
    BeginDongleOp();
    const bool ok = dongle_->ConnectDevice(p.WrenMacs[index]);
    EndDongleOp();
    return ok;
}

// Without TCP this connects the chosen Wren through the dongle and saves it; with the bridge in
// state 4 it hands the chosen name to the bridge instead.
void TFormEingang::cmbListWrenChange(int index) {
    TPolling& p = *Polling;
    if (!p.TcpActive) {
        if (!ConnectWren(index)) return;
        p.BleMode = true;
        p.WrenMac = p.WrenMacs[index];
        p.WrenName = TFormDongle::DisplayName(p.WrenNames[index]);
        InfoBox(p.WrenName + QLatin1Char(' ') + Text(14));
        ShowPort(dongle_->DonglePort);
        DeviceType = 9;
        SelectText(EditGeraet, QStringLiteral("Wren"));
        SelectText(EditBaudrate, BaudText(115200));
        SaveInputSettings();
    } else if (p.TcpState == 4 && index >= 0) {
        p.ChooseBridgeDevice(cmbListWren->itemText(index));
    }
}

// Switches to the bridge: the Wren on the dongle and the serial link are closed, and the port box
// is locked on "Tcp" before the bridge starts and the settings are saved.
void TFormEingang::btnTcpOnClick() {
    TPolling& p = *Polling;
    if (p.BleMode) EndBleMode();
    CloseLinkQuietly();
    if (EditComport->findText(QStringLiteral("Tcp")) < 0)
        EditComport->addItem(QStringLiteral("Tcp"));
    SelectText(EditGeraet, QStringLiteral("Wren"));
    SelectText(EditComport, QStringLiteral("Tcp"));
    EditComport->setEnabled(false);
    p.BridgeOn();
    SaveInputSettings();
}

// The port box is freed and set to "non" before the bridge is stopped.
void TFormEingang::btnTcpOffClick() {
    BridgeEnded();
    Polling->BridgeOff();
}

void TFormEingang::BridgeEnded() {
    SelectText(EditComport, QStringLiteral("non"));
    EditComport->setEnabled(true);
}

// Only names not yet in the list are added; a `chosen` outside the names leaves the selection as
// it is.
void TFormEingang::ShowBridgeDevices(const QStringList& names, int chosen) {
    for (const QString& name : names)
        if (cmbListWren->findText(name, Qt::MatchExactly) < 0) cmbListWren->addItem(name);
    if (chosen >= 0 && chosen < names.size()) SelectText(cmbListWren, names[chosen]);
}

void TFormEingang::EndBleMode() {
    Polling->EndBleMode();
}

void TFormEingang::StopBridge() {
    if (bridge_) bridge_->StopBridge();
}

bool TFormEingang::LinkConnected() const {
    return Polling->LinkConnected();
}

// The text shown, such as "Com3", "Tcp" or "non".
QString TFormEingang::PortText() const {
    return EditComport->currentText();
}
