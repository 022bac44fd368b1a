/*
 * Builds the language window, which lists the sections of the global Translation table on the left
 * and shows one section as editable plain text on the right. Choosing a row loads that section
 * into the editor and clears Modified, and typing sets Modified again. Updaten copies the editor's
 * lines back into the selected section, and both save commands do this first when edits are
 * pending. The first instance registers itself in Formlang and installs TranslationGrew, so that
 * sections added in collecting mode appear in the list.
 */
#include "language/ui/Formlang.h"
#include "app/DialogHook.h"
#include "app/Global.h"
#include "app/StrHolder.h"
#include "app/Utils.h"
#include "app/ui/Desktop.h"
#include "language/Language.h"
#include "language/Messages.h"
#include "language/ui/Translate.h"
#include <QCoreApplication>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QListWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSplitter>
#include <QTextBlock>
#include <QTextDocument>

// Set by the first constructed window and cleared only by that window's destructor.
TFormlang* Formlang = nullptr;

namespace {

// The file dialogs start in the program folder with the current language file preset.
QString DialogStart() {
    // An empty LanguageFile starts the dialog in the program folder itself.
    if (LanguageFile.isEmpty()) return ProgramFolder;
    // A name containing a slash is taken as a full path. Otherwise it is appended directly to
    // ProgramFolder without adding a separator, so "Deutsch.lng" gives ProgramFolder +
    // "Deutsch.lng".
    if (LanguageFile.contains(QLatin1Char('/'))) return LanguageFile;
    return ProgramFolder + LanguageFile;
}

// The editor's lines as typed. toPlainText() would turn every non-breaking space into a plain
// one and so change texts such as "10 %" on each update.
QStringList MemoLines(const QPlainTextEdit* memo) {
    const QTextDocument* doc = memo->document();
    // A document with no text still has one empty block. Without this check, an empty editor would
    // store one empty line instead of none.
    if (doc->isEmpty()) return {};
    QStringList lines;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        lines += b.text().split(QChar::LineSeparator);
    return lines;
}

} // namespace

TFormlang::TFormlang(QWidget* parent) : QMainWindow(parent, Qt::Window) {
    // TranslateForm finds this window's section and components by the object names set here and
    // below, giving keys such as "MnOeffnen.Caption" or "Meldungen.Strings[0]".
    setObjectName(QStringLiteral("Formlang"));
    SetHelpTopic(this, QStringLiteral("Sprachverwaltung"));
    setWindowTitle(QStringLiteral("Sprachverwaltung"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    resize(640, 460);

    // Entry 0 is the message UpdatenClick shows when no row is selected.
    Meldungen = new TStrHolder(QStringLiteral("Meldungen"),
                               {QStringLiteral("Kein Formular gewählt")}, this);
    DialogTexts = new TStrHolder(QStringLiteral("DialogTexts"),
                                 {QStringLiteral("Öffnen"), QStringLiteral("Sprach-Datei -*.lng"),
                                  QStringLiteral("Alle Dateien"), QStringLiteral("Speichern als")},
                                 this);

    MnDatei = menuBar()->addMenu(QStringLiteral("Datei"));
    MnDatei->setObjectName(QStringLiteral("MnDatei"));
    MnOeffnen = MnDatei->addAction(QStringLiteral("Öffnen"), this, &TFormlang::OeffnenClick);
    MnOeffnen->setObjectName(QStringLiteral("MnOeffnen"));
    MnSpeichern = MnDatei->addAction(QStringLiteral("Speichern"), this, &TFormlang::SpeichernClick);
    MnSpeichern->setObjectName(QStringLiteral("MnSpeichern"));
    MnSpeichernAls =
        MnDatei->addAction(QStringLiteral("Speichern als"), this, &TFormlang::SpeichernAlsClick);
    MnSpeichernAls->setObjectName(QStringLiteral("MnSpeichernAls"));
    MnDatei->addSeparator();
    MnEnde = MnDatei->addAction(QStringLiteral("Ende"), this, &TFormlang::EndeClick);
    MnEnde->setObjectName(QStringLiteral("MnEnde"));

    MnText = menuBar()->addMenu(QStringLiteral("Text"));
    MnText->setObjectName(QStringLiteral("MnText"));
    MnUpdaten = MnText->addAction(QStringLiteral("Updaten"), this, &TFormlang::UpdatenClick);
    MnUpdaten->setObjectName(QStringLiteral("MnUpdaten"));

    MnListe = menuBar()->addMenu(QStringLiteral("Liste"));
    MnListe->setObjectName(QStringLiteral("MnListe"));
    MnEintragLoeschen = MnListe->addAction(QStringLiteral("Eintrag löschen"), this,
                                           &TFormlang::EintragLoeschenClick);
    MnEintragLoeschen->setObjectName(QStringLiteral("MnEintragLoeschen"));

    Splitter1 = new QSplitter(Qt::Horizontal, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    FormList = new QListWidget(Splitter1);
    FormList->setObjectName(QStringLiteral("FormList"));
    Memo = new QPlainTextEdit(Splitter1);
    Memo->setObjectName(QStringLiteral("Memo"));
    // Without wrapping, each visible line is exactly one entry line.
    Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    Splitter1->addWidget(FormList);
    Splitter1->addWidget(Memo);
    // On resize the editor takes the extra width. The sizes only set the starting split.
    Splitter1->setStretchFactor(1, 1);
    Splitter1->setSizes({170, 470});
    setCentralWidget(Splitter1);

    // The row passed is -1 when the selection is cleared, and FormListClick ignores that.
    connect(FormList, &QListWidget::currentRowChanged, this, &TFormlang::FormListClick);
    connect(Memo, &QPlainTextEdit::textChanged, this, &TFormlang::MemoChange);

    if (!Formlang) Formlang = this;
    // Message lists that collecting mode adds without a window are listed like windows' sections.
    TranslationGrew = [] {
        if (Formlang) Formlang->TableGrew();
    };
    // Fills the list from whatever table is already loaded.
    TableReloaded();
}

TFormlang::~TFormlang() {
    if (Formlang == this) Formlang = nullptr;
}

TFormlang* EnsureLanguageWindow() {
    if (!Formlang) {
        // The constructor stores the new window in Formlang, which is returned below. The window
        // has no parent and is freed through deleteLater when the application quits; without an
        // application object, nothing frees it.
        auto* w = new TFormlang(nullptr);
        if (auto* app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, w, &QObject::deleteLater);
    }
    return Formlang;
}

void TFormlang::showEvent(QShowEvent* event) {
    // Centres only on the first show, so later shows keep the position the user chose.
    if (!centred_) {
        centred_ = true;
        if (QScreen* screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
    }
    // The title shows the language file being edited, once there is one; the translated caption
    // only stands in until then. Setting the German caption first keeps the file name out of what
    // collecting mode takes for the caption.
    setWindowTitle(QStringLiteral("Sprachverwaltung"));
    TranslateForm(this);
    if (HasNonBlank(LanguageFile)) setWindowTitle(LanguageFile);
    QMainWindow::showEvent(event);
}

void TFormlang::TableReloaded() {
    {
        // Blocking keeps clear() and addItem() from reporting row changes to FormListClick while
        // the list does not yet match the table.
        const QSignalBlocker block(FormList);
        FormList->clear();
        for (const LanguageSection& s : Translation.sections)
            FormList->addItem(s.name);
    }
    if (Translation.Count() > 0) {
        // This runs outside the blocker, so the row change also reaches FormListClick.
        FormList->setCurrentRow(0);
        ShowSection(0);
    } else {
        // An empty table leaves an empty editor with Modified cleared.
        ShowSection(-1);
    }
}

void TFormlang::TableGrew() {
    const QSignalBlocker block(FormList);
    // Only the rows past the list's end are added. For example, with 3 rows listed and 5 sections,
    // sections 3 and 4 are appended. This keeps list row i equal to table section i as long as
    // sections are only appended.
    for (int i = FormList->count(); i < Translation.Count(); ++i)
        FormList->addItem(Translation.sections[i].name);
}

void TFormlang::ShowSection(int row) {
    {
        // Without the blocker, setPlainText would fire MemoChange and mark freshly loaded text as
        // modified.
        const QSignalBlocker block(Memo);
        if (row >= 0 && row < Translation.Count())
            Memo->setPlainText(Translation.sections[row].lines.join(QLatin1Char('\n')));
        else
            Memo->clear();
    }
    Modified = false;
}

void TFormlang::FormListClick(int row) {
    if (row >= 0) ShowSection(row);
}

void TFormlang::MemoChange() {
    Modified = true;
}

void TFormlang::UpdatenClick() {
    const int row = FormList->currentRow();
    if (row < 0 || row >= Translation.Count()) {
        InfoBox(Meldungen->at(0));
        return;
    }
    // Replaces the section's whole line list with the editor's lines.
    Translation.sections[row].lines = MemoLines(Memo);
    Modified = false;
}

void TFormlang::EintragLoeschenClick() {
    const int row = FormList->currentRow();
    if (row < 0 || row >= Translation.Count()) return;
    // The table entry goes first and the list row second, so that both keep the same indices.
    Translation.sections.removeAt(row);
    // The editor keeps showing the removed lines and no other section becomes selected.
    const QSignalBlocker block(FormList);
    // takeItem only detaches the item, so it is deleted here.
    delete FormList->takeItem(row);
    FormList->setCurrentRow(-1);
    FormList->clearSelection();
}

void TFormlang::OeffnenClick() {
    // The filter reads like "Sprach-Datei -*.lng (*.lng);;Alle Dateien (*)", with all three texts
    // translatable.
    DialogRequest r{DialogKind::OpenFile,
                    {},
                    DialogTexts->at(0),
                    DialogStart(),
                    DialogTexts->at(1) + QStringLiteral(" (*.lng);;") + DialogTexts->at(2) +
                        QStringLiteral(" (*)"),
                    LanguageFile};
    const DialogAnswer a = RunDialog(r);
    // A cancelled dialog or an empty answer leaves LanguageFile unchanged.
    if (a.accepted && !a.text.isEmpty()) {
        LanguageFile = a.text;
        // LanguageFile changes even when loading fails. The list is rebuilt only after a
        // successful load.
        if (LoadLanguageFile(LanguageFile)) TableReloaded();
    }
    // The title is refreshed in every case, including cancel.
    setWindowTitle(LanguageFile);
}

void TFormlang::SpeichernClick() {
    // Pending edits go into the selected section before the file is written.
    if (Modified) UpdatenClick();
    // Without a file name there is nowhere to save: ask for one instead of failing.
    if (!HasNonBlank(LanguageFile)) {
        SpeichernAlsClick();
        return;
    }
    WriteTable(LanguageFile);
}

void TFormlang::SpeichernAlsClick() {
    if (Modified) UpdatenClick();
    // The save dialog is given no file type filter.
    DialogRequest r{DialogKind::SaveFile, {}, DialogTexts->at(3), DialogStart(), {}, LanguageFile};
    const DialogAnswer a = RunDialog(r);
    if (a.accepted && !a.text.isEmpty()) {
        LanguageFile = a.text;
        WriteTable(LanguageFile);
    }
    setWindowTitle(LanguageFile);
}

void TFormlang::EndeClick() {
    // The window is only hidden, so it keeps its table state for the next show.
    hide();
}

bool TFormlang::WriteTable(const QString& path) {
    QString error;
    // On failure, WriteLanguageFile fills error, and the text is shown to the user.
    if (WriteLanguageFile(path, Translation, &error)) return true;
    ErrorBox(error);
    return false;
}
