/*
 * Builds and runs the program's configuration dialog, a tabbed page of general settings and a page
 * of mail settings. ConfigurationCommand refuses to start while other windows are open. It fills
 * the fields from the global Settings and from one read of the mail settings, then runs the dialog
 * modally. Afterwards it compares the fields against that same snapshot; only on a difference and
 * a confirmation does it copy the fields into Settings, save them, and then write the mail fields
 * if saving succeeded. The done override keeps the dialog open while the recipient or sender is
 * rejected.
 */
#include "app/ui/Konfig.h"
#include "app/DialogHook.h"
#include "app/Global.h"
#include "app/StrHolder.h"
#include "app/Utils.h"
#include "app/ui/Desktop.h"
#include "app/ui/Main.h"
#include "language/ui/Translate.h"
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QSpinBox>
#include <QTabWidget>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include <utility>

namespace {

// Maroon text, bold for warnings; the object name lets findChild locate a label, as PickFolder
// does for Label3.
QLabel* Note(QWidget* parent, const char* name, const QString& text, bool bold = false) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setStyleSheet(bold ? "color: maroon; font-weight: bold;" : "color: maroon;");
    return l;
}

QLabel* FieldLabel(QWidget* parent, const char* name, const QString& text) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    return l;
}

QDoubleSpinBox* VolField(QWidget* parent, const char* name) {
    auto* e = new QDoubleSpinBox(parent);
    e->setObjectName(name);
    e->setLocale(QLocale(QLocale::German, QLocale::Germany));
    e->setDecimals(1);
    e->setRange(0.0, 100.0);
    e->setSingleStep(0.1);
    e->setSuffix(" Vol %");
    e->setMinimumWidth(110);
    return e;
}

struct NoteLine {
    const char* name;
    const char* text;
    bool bold = false;
};

// Adds one note per row from `row` on, each across `span` columns; returns the next free row.
int AddNotes(QGridLayout* grid, QWidget* parent, int row, int span,
             std::initializer_list<NoteLine> notes) {
    // The post-increment places each note on the current row and then advances, so starting at row
    // 0 with two notes returns 2.
    for (const NoteLine& n : notes)
        grid->addWidget(Note(parent, n.name, n.text, n.bold), row++, 0, 1, span);
    return row;
}

QLineEdit* LineField(QWidget* parent, const char* name, const QString& placeholder = {}) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    if (!placeholder.isEmpty()) e->setPlaceholderText(placeholder);
    return e;
}

// The fields hold one decimal; a setting with more is compared as the field shows it.
double OneDecimal(double x) {
    // 20.94 gives 209.4, rounds to 209 and returns 20.9, the value the field shows; without this a
    // stored 20.94 would count as changed on every run.
    return std::round(x * 10.0) / 10.0;
}

} // namespace

TFormKonfig::TFormKonfig(QWidget* parent) : QDialog(parent) {
    setObjectName("FormKonfig");
    SetHelpTopic(this, "Konfiguration");
    setWindowTitle("Programmkonfiguration");
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    // Entry 0 is the question ConfigurationCommand asks before saving.
    StrHolder1 = new TStrHolder(
        "StrHolder1", {"Neue Einstellungen speichern ?", "1", "2", "3", "4", "5", "6", "7"}, this);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName("PageControl1");
    // The pages are created without a parent; addTab reparents them to the tab widget, which then
    // owns them.
    TabAllgemein = new QWidget;
    TabAllgemein->setObjectName("TabAllgemein");
    TabEmail = new QWidget;
    TabEmail->setObjectName("TabEmail");
    PageControl1->addTab(TabAllgemein, "Allgemein");
    PageControl1->addTab(TabEmail, "Email");

    // Built in the order of the keyboard focus: the first page, the buttons, the mail page.
    auto* page1 = new QVBoxLayout(TabAllgemein);
    // The builders parent their widgets to TabAllgemein and TabEmail, so both pages must exist
    // first.
    page1->addWidget(BuildFolderGroup());
    page1->addWidget(BuildActivityGroup());
    page1->addWidget(BuildUnitGroup());
    QLayout* buttons = BuildButtons();
    BuildMailPage();

    auto* v = new QVBoxLayout(this);
    v->addWidget(PageControl1);
    v->addLayout(buttons);
    // With SetFixedSize the dialog takes its layout's size hint and cannot be resized by the user.
    v->setSizeConstraint(QLayout::SetFixedSize);

    // Connected only after the builders ran, because BtDatendir, BtHilfe and BtClose are null
    // until then.
    connect(BtDatendir, &QToolButton::clicked, this, &TFormKonfig::PickFolder);
    connect(BtHilfe, &QPushButton::clicked, this, [this] { OpenHelpFor(this); });
    // accept ends in the done override, so Schließen is refused while a mail address is rejected.
    connect(BtClose, &QPushButton::clicked, this, &QDialog::accept);
}

QGroupBox* TFormKonfig::BuildFolderGroup() {
    auto* g = new QGroupBox(TabAllgemein);
    g->setObjectName("GroupBox1");
    auto* l = new QGridLayout(g);
    const int row = AddNotes(l, g, 0, 3,
                             {{"Label1", "Mit dem Standard-Datenpfad legen Sie"},
                              {"Label2", "den Pfad für den Dateidialog fest."}});
    // Two notes precede the field, so row is 2.
    l->addWidget(FieldLabel(g, "Label3", "Standard-Datenpfad"), row, 0);
    EditDatendir = new QLineEdit(g);
    EditDatendir->setObjectName("EditDatendir");
    EditDatendir->setMinimumWidth(300);
    BtDatendir = new QToolButton(g);
    BtDatendir->setObjectName("BtDatendir");
    BtDatendir->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    l->addWidget(EditDatendir, row, 1);
    l->addWidget(BtDatendir, row, 2);
    return g;
}

QGroupBox* TFormKonfig::BuildActivityGroup() {
    auto* g = new QGroupBox(TabAllgemein);
    g->setObjectName("GroupBox2");
    auto* l = new QGridLayout(g);
    const int row =
        AddNotes(l, g, 0, 2,
                 {{"Label4", "Bei Datenspeicherung \"Nur Betrieb\", werden "},
                  {"Label5", "Datensätze nur dann gespeichert, wenn die O2-Aktivitätsgrenze"},
                  {"Label6", "unterschritten wird."}});
    l->addWidget(FieldLabel(g, "Label7", "O2 Aktivitätsgrenze"), row, 0);
    EditO2 = VolField(g, "EditO2");
    // With AlignLeft and the stretch on column 1, the field keeps its own width and the spare
    // space lies to its right.
    l->addWidget(EditO2, row, 1, Qt::AlignLeft);
    l->setColumnStretch(1, 1);
    return g;
}

QGroupBox* TFormKonfig::BuildUnitGroup() {
    auto* g = new QGroupBox(TabAllgemein);
    g->setObjectName("GroupBox3");
    auto* l = new QGridLayout(g);
    int row = AddNotes(l, g, 0, 2,
                       {{"Label8", "Mit Anzeige in mg/m³ legen Sie die Umrechnung der "},
                        {"Label9", "Konzentrationen für die toxischen Gase fest."}});
    CB_mg = new QCheckBox("Anzeige in  mg/m³", g);
    CB_mg->setObjectName("CB_mg");
    CBBezug = new QCheckBox("O2-Bezugrechnung", g);
    CBBezug->setObjectName("CBBezug");
    EditBezugO2 = VolField(g, "EditBezugO2");
    CBbonus = new QCheckBox("Bonusrechnung erlauben", g);
    CBbonus->setObjectName("CBbonus");
    // Notes take rows 0 and 1, then CB_mg 2, CBBezug 3, reference value 4, CBbonus 5, and the two
    // warnings 6 and 7.
    l->addWidget(CB_mg, row++, 0, 1, 2);
    l->addWidget(CBBezug, row++, 0, 1, 2);
    l->addWidget(FieldLabel(g, "Label10", "O2 Bezugswert"), row, 0);
    l->addWidget(EditBezugO2, row++, 1, Qt::AlignLeft);
    l->addWidget(CBbonus, row++, 0, 1, 2);
    AddNotes(l, g, row, 2,
             {{"Label11", "ACHTUNG : in Tabellen keine Einheiten mischen !", true},
              {"Label12", "Diagrammprofile passend einstellen", true}});
    l->setColumnStretch(1, 1);
    return g;
}

QLayout* TFormKonfig::BuildButtons() {
    BtHilfe = new QPushButton("?", this);
    BtHilfe->setFixedWidth(32);
    BtHilfe->setStyleSheet("font-weight: bold;");
    BtHilfe->setObjectName("BtHilfe");
    BtHilfe->setToolTip("Hilfe aufrufen");
    BtClose = new QPushButton("Schließen", this);
    BtClose->setObjectName("BtClose");
    BtClose->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(BtHilfe);
    buttons->addStretch(1);
    buttons->addWidget(BtClose);
    return buttons;
}

// The mail page: the programs of the text mail and of the PDF mail, and what a PDF mail uses when
// the output names no addresses.
void TFormKonfig::BuildMailPage() {
    // A placeholder shows only while the field is empty, which matches the page's note that an
    // empty field means the default.
    EditSendCommand = LineField(TabEmail, "EditSendCommand", "sendmail -i --");
    EditSendCommand->setMinimumWidth(300);
    EditComposeCommand = LineField(TabEmail, "EditComposeCommand", "xdg-email");
    EditTimeout = new QSpinBox(TabEmail);
    EditTimeout->setObjectName("EditTimeout");
    // A timeout is whole seconds from 1 to 3600; FillFromSettings relies on setValue clamping
    // values outside this range.
    EditTimeout->setRange(1, 3600);
    EditTimeout->setSuffix(" s");
    CBPdfMode = new QComboBox(TabEmail);
    CBPdfMode->setObjectName("CBPdfMode");
    // The item order is the mapping FillFromSettings and MailFields use: index 0 is "compose",
    // index 1 is "send".
    CBPdfMode->addItems({"Im Email-Programm öffnen", "Sofort senden"});
    EditRecipient = LineField(TabEmail, "EditRecipient");
    EditSender = LineField(TabEmail, "EditSender");

    // A row without a field is a note across the page.
    const struct {
        const char* name;
        const char* text;
        QWidget* field;
    } rows[] = {
        {"Label13", "Programme für Emails (leer: Vorgabe)", nullptr},
        {"Label14", "Senden ohne Dialog", EditSendCommand},
        {"Label15", "Email-Dialog", EditComposeCommand},
        {"Label16", "Wartezeit", EditTimeout},
        {"Label17", "Report als PDF-Email", nullptr},
        {"Label18", "Versand", CBPdfMode},
        {"Label19", "Empfänger", EditRecipient},
        {"Label20", "Absender", EditSender},
        {"Label21", "Empfänger und Absender der Ausgabe gehen vor.", nullptr},
    };
    auto* mail = new QFormLayout(TabEmail);
    // A row with only a widget spans both form columns, which turns the field-less entries into
    // notes.
    for (const auto& row : rows)
        if (row.field)
            mail->addRow(FieldLabel(TabEmail, row.name, row.text), row.field);
        else
            mail->addRow(Note(TabEmail, row.name, row.text));
}

void TFormKonfig::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Translation runs on every show, after the base class, so labels such as Label3 carry the
    // current language.
    TranslateForm(this);
}

// Accept, reject and Escape all end here. An empty recipient is allowed, since the output may name
// its own addresses, but SenderProblem judges the sender even when it is empty.
void TFormKonfig::done(int result) {
    const std::pair<QLineEdit*, QString> checks[] = {
        {EditRecipient, EditRecipient->text().trimmed().isEmpty()
                            ? QString()
                            : RecipientProblem(EditRecipient->text())},
        {EditSender, SenderProblem(EditSender->text())},
    };
    for (const auto& [edit, problem] : checks)
        if (!problem.isEmpty()) {
            // Switching to the mail page first makes the focused field visible before the error
            // box appears.
            PageControl1->setCurrentWidget(TabEmail);
            edit->setFocus();
            ErrorBox(problem);
            // Returning without calling the base leaves the dialog open, and exec keeps running.
            return;
        }
    QDialog::done(result);
}

void TFormKonfig::PickFolder() {
    // Titled as the field it fills, in the window's language.
    DialogRequest r{DialogKind::ChooseFolder, {}, findChild<QLabel*>("Label3")->text(),
                    EditDatendir->text(),     {}, {}};
    const DialogAnswer a = RunDialog(r);
    // Cancelling or an empty answer leaves the field as it was.
    if (a.accepted && !a.text.isEmpty()) EditDatendir->setText(a.text);
}

void TFormKonfig::FillFromSettings(const MailSettings& mail) {
    EditSendCommand->setText(mail.SendCommand);
    EditComposeCommand->setText(mail.ComposeCommand);
    EditTimeout->setValue(mail.Timeout);
    EditRecipient->setText(mail.Recipient);
    EditSender->setText(mail.Sender);
    // Any PdfMode other than "send" selects compose.
    CBPdfMode->setCurrentIndex(mail.PdfMode == "send" ? 1 : 0);
    EditDatendir->setText(Settings.Datenpfad);
    // The spin box rounds to one decimal, the reason DiffersFromSettings compares rounded
    // settings.
    EditO2->setValue(Settings.AktivO2);
    CB_mg->setChecked(Settings.MG);
    CBBezug->setChecked(Settings.BEZUG);
    EditBezugO2->setValue(Settings.Bezugo2);
    CBbonus->setChecked(Settings.BONUS);
}

MailSettings TFormKonfig::MailFields() const {
    MailSettings m;
    // Values are trimmed here, so spaces alone never count as a change.
    m.SendCommand = EditSendCommand->text().trimmed();
    m.ComposeCommand = EditComposeCommand->text().trimmed();
    m.Timeout = EditTimeout->value();
    m.Recipient = EditRecipient->text().trimmed();
    m.Sender = EditSender->text().trimmed();
    m.PdfMode = CBPdfMode->currentIndex() == 1 ? "send" : "compose";
    return m;
}

bool TFormKonfig::DiffersFromSettings(const MailSettings& mail) const {
    // The folder is compared untrimmed: typing "/data" while Settings holds "/data/" counts as a
    // change, and StoreIntoSettings writes "/data/" again.
    return !(MailFields() == mail) || EditO2->value() != OneDecimal(Settings.AktivO2) ||
           EditBezugO2->value() != OneDecimal(Settings.Bezugo2) ||
           EditDatendir->text() != Settings.Datenpfad || CB_mg->isChecked() != Settings.MG ||
           CBBezug->isChecked() != Settings.BEZUG || CBbonus->isChecked() != Settings.BONUS;
}

void TFormKonfig::StoreIntoSettings() {
    Settings.AktivO2 = EditO2->value();
    QString dir = EditDatendir->text();
    // "/home/x/daten" becomes "/home/x/daten/", while an empty folder stays empty; the mail fields
    // are not stored here but written by ConfigurationCommand.
    if (!dir.isEmpty() && !dir.endsWith('/')) dir += '/';
    Settings.Datenpfad = dir;
    Settings.MG = CB_mg->isChecked();
    Settings.BEZUG = CBBezug->isChecked();
    Settings.Bezugo2 = EditBezugO2->value();
    Settings.BONUS = CBbonus->isChecked();
}

namespace {

// A window counts as open when it is visible and its "tag" property is 0 (the default): the
// long-lived hidden windows do not count, nor do windows that mark themselves with a tag.
bool IsOpenWindow(const QWidget* w) {
    // The main window and this dialog are excluded by object name, so neither blocks the
    // configuration.
    return w->isVisible() && w->property("tag").toInt() == 0 && w->objectName() != "FormMain" &&
           w->objectName() != "FormKonfig";
}

bool OtherWindowsOpen() {
    // Only real windows and dialogs count; tool windows, popups and similar top-level widgets are
    // skipped.
    for (QWidget* w : QApplication::topLevelWidgets())
        if ((w->windowType() == Qt::Window || w->windowType() == Qt::Dialog) && IsOpenWindow(w))
            return true;
    // A subwindow counts when its frame and its content are both open; a frame without content is
    // judged by the frame alone.
    if (FormMain)
        for (QMdiSubWindow* sub : FormMain->MdiArea->subWindowList())
            if (IsOpenWindow(sub) && (!sub->widget() || IsOpenWindow(sub->widget()))) return true;
    return false;
}

} // namespace

void ConfigurationCommand() {
    TFormKonfig dialog(FormMain);
    if (OtherWindowsOpen()) {
        // Without a main window the literal text is used, which is the same as entry 6 of the main
        // window's StrHolder1.
        InfoBox(FormMain ? FormMain->StrHolder1->at(6)
                         : QString("Bitte schliessen Sie zuerst alle geöffneten Unterfenster!"));
        return;
    }
    // The settings are read once, so that filling and comparing use the same snapshot instead of
    // each default argument reading again.
    const MailSettings mail = ReadMailSettings();
    dialog.FillFromSettings(mail);
    dialog.exec();
    // Closing without a change asks nothing and saves nothing.
    if (!dialog.DiffersFromSettings(mail)) return;
    if (!ConfirmBox(dialog.StrHolder1->at(0))) return;
    dialog.StoreIntoSettings();
    // The mail section is written only if saving the general settings reports success.
    if (SaveSettings()) WriteMailSettings(dialog.MailFields());
}
