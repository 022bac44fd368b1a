/*
 * Builds the acquisition window's controls without connecting them. SetUpControls first calls the
 * four Build helpers, which create each group's widgets and store them in the EingangControls
 * members through the Make helpers. It then adds the log view and the message holder and stacks
 * the three parts vertically. Every widget is created with the window as its parent, so the
 * window's destruction deletes them. MakeButtons writes through a pointer to member, so one table
 * fills several button fields at once.
 */
#include "acquisition/ui/EingangControls.h"
#include "app/StrHolder.h"
#include "app/ui/Icons.h"
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <initializer_list>

namespace {

using C = EingangControls;

// A push button: the member that holds it, its object name and caption (the translation looks
// both up) and its hint (none when null).
struct ButtonRow {
    // Names the EingangControls field that receives the new button; MakeButtons assigns it with
    // controls.*r.button, so one table row both creates and stores a button.
    QPushButton* C::*button;
    const char* name;
    const char* caption;
    const char* hint;
};

// Buttons are made in table order. Auto-default is switched off because a QDialog otherwise makes
// its push buttons auto-default, and Enter would then press one of them. A null hint leaves the
// tooltip unset.
void MakeButtons(C& controls, QWidget* parent, std::initializer_list<ButtonRow> rows) {
    for (const ButtonRow& r : rows) {
        auto* b = new QPushButton(QString::fromUtf8(r.caption), parent);
        b->setObjectName(QLatin1String(r.name));
        b->setAutoDefault(false);
        if (r.hint) b->setToolTip(QString::fromUtf8(r.hint));
        controls.*r.button = b;
    }
}

QLabel* MakeLabel(QWidget* parent, const char* name, const char* caption) {
    auto* l = new QLabel(QString::fromUtf8(caption), parent);
    l->setObjectName(QLatin1String(name));
    return l;
}

QComboBox* MakeCombo(QWidget* parent, const char* name) {
    auto* c = new QComboBox(parent);
    c->setObjectName(QLatin1String(name));
    // Keeps the combo boxes at least 150 pixels wide, so that short entries do not make them
    // narrow.
    c->setMinimumWidth(150);
    return c;
}

QGroupBox* MakeGroup(QWidget* parent, const char* name, const char* caption) {
    auto* g = new QGroupBox(QString::fromUtf8(caption), parent);
    g->setObjectName(QLatin1String(name));
    return g;
}

// The window's messages, by the index its Text() takes.
QStringList MessageTexts() {
    // The position in this list is the index Text() takes. Inserting an entry anywhere but the end
    // shifts every later message. Index 18 has the two placeholders %1 and %2 for the pause label.
    return {QStringLiteral("Neue Einstellungen speichern ?"),
            QStringLiteral("Fehler beim Öffnen der Schnittstelle  COM"),
            QStringLiteral("Ändern Sie bitte die Schnittstelle im Menu"),
            QStringLiteral("Sonderfunktionen Serielle Schnittstelle"),
            QStringLiteral("Fehler beim Initialisieren der Schnittstelle COM"),
            QStringLiteral("Fehler beim Öffnen der Schnittstelle 2 COM"),
            QStringLiteral("Auswahl gespeichert"),
            QStringLiteral("Keine Auswahl"),
            QStringLiteral("gefunden"),
            QStringLiteral("mit"),
            QStringLiteral("gespeichert"),
            QStringLiteral("nicht gefunden"),
            QStringLiteral("nicht installiert"),
            QStringLiteral("Wren Gerät(e) gefunden."),
            QStringLiteral("verbunden."),
            QStringLiteral("Suche Bluetooth Geräte"),
            QStringLiteral("Verbindung unterbrochen"),
            QStringLiteral("Verbindung wiederhergestellt"),
            QStringLiteral("Längste Pause: %1 s (seit Start %2 s)")};
}

} // namespace

const QStringList& EingangControls::Devices() {
    // Built once on the first call and shared after that. A device's number is its position + 1:
    // the first entry is device 1 and the ninth is device 9. Reordering the list therefore
    // renumbers the devices.
    static const QStringList devices = {
        QStringLiteral("QAN Orbis"),   QStringLiteral("QAN Lumo"),  QStringLiteral("QAN Pilo "),
        QStringLiteral("QAN Tessa"),   QStringLiteral("QAN Rondo"), QStringLiteral("QAN Vela"),
        QStringLiteral("QAN Kestrel"), QStringLiteral("QAN Heron"), QStringLiteral("Wren"),
    };
    return devices;
}

// Any rate other than 9600 or 115200 yields the 1200 text, including 0 or a negative value, so an
// unknown stored rate selects the first entry of EditBaudrate.
QString EingangControls::BaudText(int baud) {
    if (baud == 9600) return QStringLiteral("9600 Baud");
    if (baud == 115200) return QStringLiteral("115200 Baud");
    return QStringLiteral("1200 Baud");
}

// The three top groups share the row width in the ratio 3:1:2. The log view has stretch 1, so it
// takes all extra height and the bottom row keeps its natural height.
void EingangControls::SetUpControls(QDialog* window) {
    auto* top = new QHBoxLayout;
    top->addWidget(BuildPortGroup(window), 3);
    top->addWidget(BuildUsbGroup(window), 1);
    top->addWidget(BuildBluetoothGroup(window), 2);
    QBoxLayout* bottom = BuildBottomRow(window);

    Memo1 = new QPlainTextEdit(window);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    // Once the log holds 501 lines, each new line drops the oldest one.
    Memo1->setMaximumBlockCount(MaxLogLines);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setFont(QFont(QStringLiteral("Liberation Mono"), 9));
    StrHolder1 = new TStrHolder(QStringLiteral("StrHolder1"), MessageTexts(), window);

    auto* root = new QVBoxLayout(window);
    root->addLayout(top);
    root->addWidget(Memo1, 1);
    root->addLayout(bottom);
    window->resize(760, 520);
}

// The port, device and rate chosen by hand, each beside its caption, the link's state under them.
QGroupBox* EingangControls::BuildPortGroup(QDialog* window) {
    // The widgets are created as children of the window. Adding them to the grid that belongs to
    // GroupBox1 reparents them to the group box.
    GroupBox1 = MakeGroup(window, "GroupBox1", "Schnittstelle manuell");
    Label1 = MakeLabel(window, "Label1", "Port");
    Label2 = MakeLabel(window, "Label2", "Gerät");
    Label3 = MakeLabel(window, "Label3", "Baudrate");
    Label4 = MakeLabel(window, "Label4", "Status");
    EditComport = MakeCombo(window, "EditComport");
    EditGeraet = MakeCombo(window, "EditGeraet");
    EditGeraet->addItems(Devices());
    EditBaudrate = MakeCombo(window, "EditBaudrate");
    EditBaudrate->addItems({BaudText(1200), BaudText(9600), BaudText(115200)});
    LabelStatus = MakeLabel(window, "LabelStatus", "RS232 geschlossen");
    auto* grid = new QGridLayout(GroupBox1);
    // Four caption and field pairs fill rows 0 to 3, with the captions in column 0.
    const std::pair<QWidget*, QWidget*> rows[] = {
        {Label1, EditComport}, {Label2, EditGeraet}, {Label3, EditBaudrate}, {Label4, LabelStatus}};
    for (int r = 0; r < 4; ++r) {
        grid->addWidget(rows[r].first, r, 0);
        grid->addWidget(rows[r].second, r, 1);
    }
    // The pause label starts empty and has no caption; it sits in row 4 of the field column, under
    // the status.
    LabelPause = MakeLabel(window, "LabelPause", "");
    grid->addWidget(LabelPause, 4, 1);
    // Only the field column stretches, so the captions keep their natural width.
    grid->setColumnStretch(1, 1);
    return GroupBox1;
}

// The USB analysers, each found by its identity.
QGroupBox* EingangControls::BuildUsbGroup(QDialog* window) {
    GroupBox2 = MakeGroup(window, "GroupBox2", "USB");
    MakeButtons(*this, window,
                {{&C::ElPBtKestrel, "ElPBtKestrel", "Kestrel", nullptr},
                 {&C::BtIntegralDownload, "BtIntegralDownload", "Heron", nullptr},
                 {&C::btnWrenDownload, "btnWrenDownload", "Wren", nullptr}});
    auto* column = new QVBoxLayout(GroupBox2);
    for (QWidget* w : {ElPBtKestrel, BtIntegralDownload, btnWrenDownload})
        column->addWidget(w);
    // The stretch after the three buttons keeps them at the top of the group when the group is
    // taller.
    column->addStretch();
    return GroupBox2;
}

// A Wren through the BLE dongle, and the bridge program.
QGroupBox* EingangControls::BuildBluetoothGroup(QDialog* window) {
    GroupBox3 = MakeGroup(window, "GroupBox3", "Bluetooth LE");
    MakeButtons(*this, window,
                {{&C::btnWrenBluetooth, "btnWrenBluetooth", "Wren Dongle", nullptr}});
    cmbListWren = MakeCombo(window, "cmbListWren");
    MakeButtons(*this, window,
                {{&C::btnTcpOn, "btnTcpOn", "TCP On", nullptr},
                 {&C::btnTcpOff, "btnTcpOff", "TCP Off", nullptr}});
    auto* grid = new QGridLayout(GroupBox3);
    grid->addWidget(btnWrenBluetooth, 0, 0);
    grid->addWidget(cmbListWren, 0, 1);
    grid->addWidget(btnTcpOn, 1, 0);
    grid->addWidget(btnTcpOff, 1, 1);
    // The empty row 2 takes the spare height, keeping the two button rows at the top.
    grid->setRowStretch(2, 1);
    return GroupBox3;
}

// The choice's state, stop, save, help and close.
QBoxLayout* EingangControls::BuildBottomRow(QDialog* window) {
    LabelInfoAuswahl = MakeLabel(window, "LabelInfoAuswahl", "Keine Auswahl");
    QFont bold = LabelInfoAuswahl->font();
    bold.setBold(true);
    LabelInfoAuswahl->setFont(bold);
    MakeButtons(*this, window, {{&C::BTSave, "BTSave", "Speichern", "Einstellung speichern"}});
    // The save button starts disabled.
    BTSave->setEnabled(false);
    cbStop = new QCheckBox(QStringLiteral("Stop"), window);
    cbStop->setObjectName(QStringLiteral("cbStop"));
    // Both buttons have empty captions: they show only their icons, and their tooltips give their
    // meaning.
    MakeButtons(*this, window,
                {{&C::BtExit, "BtExit", "", "Schließen"}, {&C::BtHilfe, "BtHilfe", "", "Hilfe"}});
    BtExit->setIcon(window->style()->standardIcon(QStyle::SP_DialogCloseButton));
    ShowAsHelpButton(BtHilfe);
    for (QPushButton* b : {BtExit, BtHilfe}) {
        b->setIconSize(QSize(24, 24));
        // The fixed 40 by 36 size leaves a margin around the 24 by 24 icon.
        b->setFixedSize(40, 36);
    }
    auto* row = new QHBoxLayout;
    // With stretch 1 the info label takes all the free width, which pushes the checkbox and the
    // three buttons to the right edge.
    row->addWidget(LabelInfoAuswahl, 1);
    for (QWidget* w : std::initializer_list<QWidget*>{cbStop, BTSave, BtHilfe, BtExit})
        row->addWidget(w);
    return row;
}
