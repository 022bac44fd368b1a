/*
 * The dialog builds its form at once, with the printer chosen so far and the PDF-file entry as the
 * only printers. It then asks the print system for its printers through RunOffThread, within the
 * system's time limit. Answered rebuilds the printer list, keeps the user's pick or the earlier
 * queue, and calls PrinterChanged. PrinterChanged refills the paper, sides and colour lists from
 * the selected printer's description, or offers only A4 for the file, and UpdateOk enables OK only
 * with a file name. Choice reads the widgets back through the queue and file roles, and Selected
 * looks the queue up in the last answered list.
 */
#include "output/ui/PrinterSetup.h"
#include "app/DialogHook.h"
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Qt::UserRole is also the role that addItem's data argument and currentData() without a role use,
// so the queue name given to addItem is read back here.
constexpr int kQueueRole = Qt::UserRole;    // the queue; empty: the default printer
// Only the PDF-file entry sets this role; printer entries have no data in it, so toBool() gives
// false for them.
constexpr int kFileRole = Qt::UserRole + 1; // the entry prints into a PDF file
const QString kA4 = QStringLiteral("iso_a4_210x297mm");

// Fills a list of keywords; `wanted` is selected when offered, else `fallback`. A list with
// nothing to choose shows "Standard" and is disabled.
void FillKeywords(QComboBox* box, const QStringList& keywords, const QString& wanted,
                  const QString& fallback, QString (*text)(const QString&)) {
    box->clear();
    for (const QString& k : keywords)
        box->addItem(text(k), k);
    // An empty keyword list leaves a single "Standard" entry with empty data, so the chosen option
    // becomes empty, and PrinterJobOptions leaves an empty option out of the job.
    if (box->count() == 0) box->addItem(QStringLiteral("Standard"), QString());
    // If `wanted` is absent, the fallback is tried; if both are absent, findData gives -1 and
    // std::max picks the first entry.
    int at = box->findData(wanted);
    if (at < 0) at = box->findData(fallback);
    box->setCurrentIndex(std::max(0, at));
    // A list with one entry offers no choice, so it is disabled.
    box->setEnabled(box->count() > 1);
}

} // namespace

QString MediaText(const QString& keyword) {
    // Self-describing names: class_name_WxHunit ("iso_a4_210x297mm", "na_letter_8.5x11in").
    const QStringList parts = keyword.split(QLatin1Char('_'));
    // Fewer than three parts means the keyword is not in class_name_size form, so it is shown
    // unchanged.
    if (parts.size() < 3) return keyword;
    QString size = parts.last();
    const QString unit = size.right(2);
    // Example: "iso_a4_210x297mm" has the last part "210x297mm", unit "mm", and after chop the
    // size "210x297".
    if (unit != QLatin1String("mm") && unit != QLatin1String("in")) return keyword;
    size.chop(2);
    const QStringList wh = size.split(QLatin1Char('x'));
    if (wh.size() != 2) return keyword;
    // All middle parts form the name, joined with spaces, so names that themselves contain
    // underscores keep every piece.
    QString name = parts.mid(1, parts.size() - 2).join(QLatin1Char(' '));
    // iso and jis names are upper-cased whole ("a4" becomes "A4"); others only get a capital first
    // letter ("letter" becomes "Letter").
    const bool iso = parts[0] == QLatin1String("iso") || parts[0] == QLatin1String("jis");
    name = iso ? name.toUpper() : name.left(1).toUpper() + name.mid(1);
    // Decimal points become commas: "na_letter_8.5x11in" gives "Letter (8,5 × 11 in)".
    return QStringLiteral("%1 (%2 × %3 %4)")
        .arg(name, QString(wh[0]).replace('.', ','), QString(wh[1]).replace('.', ','), unit);
}

QString SidesText(const QString& keyword) {
    if (keyword == QLatin1String("one-sided")) return QStringLiteral("Einseitig");
    if (keyword == QLatin1String("two-sided-long-edge"))
        return QStringLiteral("Beidseitig, lange Kante");
    if (keyword == QLatin1String("two-sided-short-edge"))
        return QStringLiteral("Beidseitig, kurze Kante");
    // Keywords without a German label are shown as the print system names them.
    return keyword;
}

QString ColorModeText(const QString& keyword) {
    if (keyword == QLatin1String("color")) return QStringLiteral("Farbe");
    if (keyword == QLatin1String("monochrome")) return QStringLiteral("Schwarzweiß");
    if (keyword == QLatin1String("auto")) return QStringLiteral("Automatisch");
    return keyword;
}

TFormPrinterSetup::TFormPrinterSetup(std::shared_ptr<PrintSystem> system,
                                     const PrinterChoice& choice, int copies, bool landscape,
                                     QWidget* parent)
    : QDialog(parent), choice_(choice) {
    setObjectName(QStringLiteral("FormPrinterSetup"));
    setWindowTitle(QStringLiteral("Drucker Setup"));
    auto* column = new QVBoxLayout(this);
    LabelStatus = new QLabel(QStringLiteral("Die Drucker werden abgefragt …"), this);
    LabelStatus->setWordWrap(true);
    column->addWidget(LabelStatus);
    auto* form = new QFormLayout;
    column->addLayout(form);

    EditDrucker = new QComboBox(this);
    EditDrucker->setMinimumWidth(320);
    form->addRow(QStringLiteral("Drucker:"), EditDrucker);
    auto* fileRow = new QHBoxLayout;
    EditDatei = new QLineEdit(this);
    BtDatei = new QToolButton(this);
    BtDatei->setText(QStringLiteral("…"));
    BtDatei->setToolTip(QStringLiteral("PDF-Datei wählen"));
    fileRow->addWidget(EditDatei, 1);
    fileRow->addWidget(BtDatei);
    form->addRow(QStringLiteral("Datei:"), fileRow);
    EditPapier = new QComboBox(this);
    form->addRow(QStringLiteral("Papier:"), EditPapier);
    EditSeiten = new QComboBox(this);
    form->addRow(QStringLiteral("Seiten:"), EditSeiten);
    EditFarbe = new QComboBox(this);
    form->addRow(QStringLiteral("Farbe:"), EditFarbe);
    auto* orientation = new QHBoxLayout;
    RbHoch = new QRadioButton(QStringLiteral("Hochformat"), this);
    RbQuer = new QRadioButton(QStringLiteral("Querformat"), this);
    orientation->addWidget(RbHoch);
    orientation->addWidget(RbQuer);
    orientation->addStretch(1);
    (landscape ? RbQuer : RbHoch)->setChecked(true);
    form->addRow(QStringLiteral("Ausrichtung:"), orientation);
    EditKopien = new QSpinBox(this);
    EditKopien->setRange(1, 99);
    // Copies outside the spin box range are clamped, for example 0 becomes 1 and 150 becomes 99.
    EditKopien->setValue(std::clamp(copies, 1, 99));
    form->addRow(QStringLiteral("Kopien:"), EditKopien);
    Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    Buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    Buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Abbrechen"));
    column->addWidget(Buttons);

    // Until the print system answers: the printer chosen so far, and the PDF file.
    EditDrucker->addItem(choice.queue.isEmpty() ? QStringLiteral("Standarddrucker") : choice.queue,
                         choice.queue);
    // Index 0 is the earlier queue, or the default printer when the queue is empty; index 1 is the
    // file entry.
    EditDrucker->addItem(QStringLiteral("In eine PDF-Datei drucken"), QString());
    EditDrucker->setItemData(1, true, kFileRole);
    EditDrucker->setCurrentIndex(choice.toFile ? 1 : 0);
    // Without an earlier file, "Ausdruck.pdf" in the home directory is proposed.
    EditDatei->setText(choice.file.isEmpty() ? QDir::home().filePath(QStringLiteral("Ausdruck.pdf"))
                                             : choice.file);

    connect(EditDrucker, &QComboBox::currentIndexChanged, this, &TFormPrinterSetup::PrinterChanged);
    connect(EditDatei, &QLineEdit::textChanged, this, &TFormPrinterSetup::UpdateOk);
    connect(BtDatei, &QToolButton::clicked, this, &TFormPrinterSetup::ChooseFile);
    connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The signals were connected after setCurrentIndex, so this call fills the option lists and
    // the OK state once. list_ is still empty here, so Selected finds nothing and the lists come
    // from a default PrinterDescription.
    PrinterChanged();

    // The answer, or an empty optional when the system gives none in time, goes to Answered.
    RunOffThread<PrinterList>(
        this, [system] { return system->Printers(); }, system->QuestionMs(),
        [this](std::optional<PrinterList> list) { Answered(list); });
}

void TFormPrinterSetup::Answered(const std::optional<PrinterList>& list) {
    // Cleared on every outcome, so Asking() turns false even when the server stays silent.
    asking_ = false;
    // Without an answer the placeholder entries stay, and printing into a file can still be
    // chosen.
    if (!list || !list->answered) {
        LabelStatus->setText(PrintSystemSilentText());
        return;
    }
    list_ = *list;
    // The selection is read before clear() discards it. An empty `wanted` stands for the default
    // printer, both for the placeholder entry with an empty queue and for the file entry.
    const bool toFile = EditDrucker->currentData(kFileRole).toBool();
    // The user may have chosen meanwhile; else the choice so far counts.
    const QString wanted = toFile ? QString() : EditDrucker->currentData(kQueueRole).toString();
    // The blocker keeps clear, addItem and setCurrentIndex from calling PrinterChanged at each
    // step; it runs once at the end.
    const QSignalBlocker quiet(EditDrucker);
    EditDrucker->clear();
    for (const PrinterDescription& p : list_.printers) {
        QString text = p.name;
        // Example: name "lab", info "Floor 2", and lab is the default gives "lab – Floor 2
        // (Standard)".
        if (!p.info.isEmpty() && p.info != p.name) text += QStringLiteral(" – ") + p.info;
        if (p.name == list_.defaultQueue) text += QStringLiteral(" (Standard)");
        if (!p.accepting) text += QStringLiteral(" – nimmt keine Aufträge an");
        EditDrucker->addItem(text, p.name);
    }
    EditDrucker->addItem(QStringLiteral("In eine PDF-Datei drucken"), QString());
    EditDrucker->setItemData(EditDrucker->count() - 1, true, kFileRole);
    // The file entry is selected unless a printer match is found below.
    int at = EditDrucker->count() - 1;
    if (!toFile) {
        // Skips the last entry, the file entry. Queue names match without regard to case, and a
        // later match overrides an earlier one.
        for (int i = 0; i + 1 < EditDrucker->count(); ++i) {
            const QString name = EditDrucker->itemData(i, kQueueRole).toString();
            if (name.compare(wanted.isEmpty() ? list_.defaultQueue : wanted, Qt::CaseInsensitive) ==
                0)
                at = i;
        }
        // A queue that is gone: the default printer, else the first one.
        if (at == EditDrucker->count() - 1 && EditDrucker->count() > 1) {
            // The default queue is looked up by queue data; if it is empty or not listed, findData
            // gives -1 and the first printer is taken. With no printers the file entry stays
            // selected.
            at = std::max(0, EditDrucker->findData(list_.defaultQueue, kQueueRole));
        }
    }
    EditDrucker->setCurrentIndex(at);
    LabelStatus->setText(
        list_.printers.isEmpty() ? QStringLiteral("Es ist kein Drucker eingerichtet.") : QString());
    // The label is visible only while it has text, that is, when no printer is set up.
    LabelStatus->setVisible(!LabelStatus->text().isEmpty());
    PrinterChanged();
}

const PrinterDescription* TFormPrinterSetup::Selected() const {
    // Gives nullptr for the file entry, before the answer, and for a queue that is not in the
    // answered list.
    if (EditDrucker->currentData(kFileRole).toBool()) return nullptr;
    const QString name = EditDrucker->currentData(kQueueRole).toString();
    for (const PrinterDescription& p : list_.printers)
        if (p.name == name) return &p;
    return nullptr;
}

void TFormPrinterSetup::PrinterChanged() {
    const bool toFile = EditDrucker->currentData(kFileRole).toBool();
    EditDatei->setEnabled(toFile);
    BtDatei->setEnabled(toFile);
    if (toFile) {
        // The PDF is drawn on A4, as the PDF export draws it.
        FillKeywords(EditPapier, {kA4}, kA4, kA4, MediaText);
        FillKeywords(EditSeiten, {}, {}, {}, SidesText);
        FillKeywords(EditFarbe, {}, {}, {}, ColorModeText);
    } else {
        const PrinterDescription* p = Selected();
        const QString queue = EditDrucker->currentData(kQueueRole).toString();
        // The options chosen before count for the queue they were chosen for.
        const bool same =
            !choice_.toFile && (queue == choice_.queue ||
                                (p && p->name == list_.defaultQueue && choice_.queue.isEmpty()));
        const PrinterDescription none;
        const PrinterDescription& d = p ? *p : none;
        // An empty `wanted` is not among the keywords, so the printer's own default is selected.
        FillKeywords(EditPapier, d.media, same ? choice_.media : QString(), d.mediaDefault,
                     MediaText);
        FillKeywords(EditSeiten, d.sides, same ? choice_.sides : QString(), d.sidesDefault,
                     SidesText);
        FillKeywords(EditFarbe, d.colorModes, same ? choice_.colorMode : QString(),
                     d.colorModeDefault, ColorModeText);
    }
    UpdateOk();
}

void TFormPrinterSetup::UpdateOk() {
    const bool toFile = EditDrucker->currentData(kFileRole).toBool();
    // A name of only blanks counts as none.
    Buttons->button(QDialogButtonBox::Ok)
        ->setEnabled(!toFile || !EditDatei->text().trimmed().isEmpty());
}

void TFormPrinterSetup::ChooseFile() {
    DialogRequest r{DialogKind::SaveFile,
                    {},
                    QStringLiteral("In eine PDF-Datei drucken"),
                    {},
                    QStringLiteral("PDF-Dateien (*.pdf);;Alle Dateien (*)"),
                    EditDatei->text(),
                    QStringLiteral("pdf")};
    const DialogAnswer a = RunDialog(r);
    // A cancelled dialog or an empty answer keeps the name as typed. setText emits textChanged,
    // which runs UpdateOk.
    if (a.accepted && !a.text.isEmpty()) EditDatei->setText(a.text);
}

PrinterChoice TFormPrinterSetup::Choice() const {
    PrinterChoice c;
    c.toFile = EditDrucker->currentData(kFileRole).toBool();
    if (c.toFile) {
        // A file choice carries no queue or job options.
        c.file = EditDatei->text().trimmed();
        return c;
    }
    c.queue = EditDrucker->currentData(kQueueRole).toString();
    // Options the print system did not offer stay as they were.
    const bool known = Selected() != nullptr;
    c.media = known ? EditPapier->currentData().toString() : choice_.media;
    c.sides = known ? EditSeiten->currentData().toString() : choice_.sides;
    c.colorMode = known ? EditFarbe->currentData().toString() : choice_.colorMode;
    return c;
}

int TFormPrinterSetup::Copies() const {
    return EditKopien->value();
}

bool TFormPrinterSetup::Landscape() const {
    return RbQuer->isChecked();
}
