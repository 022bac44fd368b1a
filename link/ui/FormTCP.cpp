/*
 * Builds the modal test panel for a bridge client: seven buttons each call one TBridgeClient
 * method, and a read-only text view shows the client's log. The view starts from Client->Log and
 * then grows through the lineLogged signal. Results and errors therefore appear there rather than
 * in return values, which the handlers ignore.
 */
#include "FormTCP.h"
#include "app/ui/Desktop.h"
#include "language/ui/Translate.h"
#include "link/TcpBtle.h"
#include <QGridLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

// client is used at once and on every click, so it must be non-null and outlive the panel.
TFormTCP::TFormTCP(TBridgeClient* client, QWidget* parent) : QDialog(parent), Client(client) {
    setObjectName(QStringLiteral("FormTCP"));
    SetHelpTopic(this, QStringLiteral("TCP"));
    setWindowTitle(QStringLiteral("FormTCP"));
    setModal(true);
    resize(640, 420);

    auto button = [this](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        // With autoDefault off, a focused button does not become the dialog's default, so Enter
        // does not run a bridge command.
        b->setAutoDefault(false);
        return b;
    };
    BtConnect = button("BtConnect", QStringLiteral("Connect"));
    BtScan = button("BtScan", QStringLiteral("Scan"));
    BtGetStatus = button("BtGetStatus", QStringLiteral("Get Status"));
    BtDisconnect = button("BtDisconnect", QStringLiteral("Disconnect"));
    BtStartServer = button("BtStartServer", QStringLiteral("Start Server"));
    BtStopServer = button("BtStopServer", QStringLiteral("Stopp Server"));
    BtGetData = button("BtGetData", QStringLiteral("Get Data"));

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    // Same cap as the client's Log, so the view keeps at most as many lines as Log holds.
    Memo1->setMaximumBlockCount(TBridgeClient::MaxLogLines);
    // Existing lines are copied here and later ones arrive through lineLogged, so each line shows
    // once.
    Memo1->setPlainText(Client->Log.join(QLatin1Char('\n')));

    auto* grid = new QGridLayout;
    grid->addWidget(BtStartServer, 0, 0);
    grid->addWidget(BtStopServer, 0, 1);
    grid->addWidget(BtConnect, 1, 0);
    grid->addWidget(BtDisconnect, 1, 1);
    grid->addWidget(BtScan, 2, 0);
    grid->addWidget(BtGetStatus, 2, 1);
    grid->addWidget(BtGetData, 3, 0);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(Memo1, 1);

    connect(Client, &TBridgeClient::lineLogged, Memo1, &QPlainTextEdit::appendPlainText);
    connect(BtConnect, &QPushButton::clicked, this, &TFormTCP::BtConnectClick);
    connect(BtScan, &QPushButton::clicked, this, &TFormTCP::BtScanClick);
    connect(BtGetStatus, &QPushButton::clicked, this, &TFormTCP::BtGetStatusClick);
    connect(BtDisconnect, &QPushButton::clicked, this, &TFormTCP::BtDisconnectClick);
    connect(BtStartServer, &QPushButton::clicked, this, &TFormTCP::BtStartServerClick);
    connect(BtStopServer, &QPushButton::clicked, this, &TFormTCP::BtStopServerClick);
    connect(BtGetData, &QPushButton::clicked, this, &TFormTCP::BtGetDataClick);
}

void TFormTCP::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Translation runs on every show, after the base class has handled the event.
    TranslateForm(this);
}

void TFormTCP::BtConnectClick() {
    Client->BridgeConnect(BridgeHost, BridgePort);
}

void TFormTCP::BtScanClick() {
    Client->BridgeScan();
}

void TFormTCP::BtGetStatusClick() {
    QStringList names;
    // The names are dropped; the client logs the reply, and that log is what the panel shows.
    Client->BridgeGetState(names);
}

void TFormTCP::BtDisconnectClick() {
    Client->BridgeDisconnect();
}

void TFormTCP::BtStartServerClick() {
    Client->StartBridge();
}

void TFormTCP::BtStopServerClick() {
    Client->StopBridge();
}

// The received line goes into the log, so the panel shows what the analyser sends.
void TFormTCP::BtGetDataClick() {
    QString line;
    // Only a successful read is logged; a failure is already in the log through the client.
    if (Client->BridgeGetData(line)) Client->LogLine(line);
}
