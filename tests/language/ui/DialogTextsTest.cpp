// The file and folder dialogs of the windows take their titles, file types and button texts from
// the window's language section; under German (and with a language file that lacks the entries)
// they are the windows' own German texts.
#include "app/Global.h"
#include "app/ui/Konfig.h"
#include "app/ui/Main.h"
#include "app/ui/ModalHelper.h"
#include "diagrams/History.h"
#include "diagrams/ui/Verlauf.h"
#include "language/Language.h"
#include "support/TestSupport.h"
#include "tables/MeasurementTable.h"
#include "tables/ui/Daten.h"
#include <QCheckBox>
#include <QFile>
#include <QMdiArea>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

const bool userStoreRedirected = RedirectUserStore();

// The dialogs asked for, each as kind, title and file types.
QStringList AskedDialogs(const std::vector<DialogRequest>& requests) {
    QStringList out;
    for (const DialogRequest& r : requests)
        if (r.kind == DialogKind::OpenFile || r.kind == DialogKind::ChooseFile ||
            r.kind == DialogKind::SaveFileUnasked || r.kind == DialogKind::ChooseFolder)
            out << QString("%1|%2|%3").arg(int(r.kind)).arg(r.caption, r.filter);
    return out;
}

QStringList DialogsOfTheWindows(TempProgramFolder& folder) {
    DialogRecorder dialogs; // every dialog cancelled
    QStringList asked;
    {
        TFormMain main;
        MainChildren children;
        children.CreateTableWindow = [](QMdiArea*, const QString&) -> QWidget* { return nullptr; };
        main.SetChildren(children);
        main.show(); // translated when shown
        main.OpenTableCommand();
        main.NewTableCommand();
    }
    QMdiArea area;
    area.resize(900, 600);
    area.show();
    CreateTableFromTemplate(folder.file("LEER.DBF"));
    TFormdaten* table = CreateTableWindow(&area, folder.file("LEER.DBF"));
    table->BtImport->click();
    HistorySample s;
    s.msecs = 1'800'000'000'000;
    s.values[1] = 20;
    s.present = 1u << 1;
    ProgramHistory().Add(s);
    TFormVerlauf* trend = ShowTrendWindow(&area);
    trend->Timer1->stop();
    trend->BtSpeichernClick();
    ProgramHistory().Clear();
    {
        TFormKonfig konfig;
        konfig.show();
        konfig.BtDatendir->click();
    }
    area.closeAllSubWindows();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return AskedDialogs(dialogs.requests);
}

const QString open = QString::number(int(DialogKind::OpenFile));
const QString choose = QString::number(int(DialogKind::ChooseFile));
const QString save = QString::number(int(DialogKind::SaveFileUnasked));
const QString folderKind = QString::number(int(DialogKind::ChooseFolder));

const QStringList german = {
    choose + "|Öffnen|Messdaten *.dbf (*.dbf);;Alle Dateien (*)",
    save + "|Neue Datei anlegen|Meßdatentabelle (*.dbf)",
    open + "|Import aus Vela-Dateien|Vela-Dateien *.dbf (*.dbf);;Alle Dateien (*)",
    save + "|Neue Datei anlegen|Meßdatentabelle (*.dbf)",
    folderKind + "|Standard-Datenpfad|",
};

} // namespace

TEST(DialogTexts, FileDialogsSpeakTheWindowsLanguage) {
    const QStringList english = {
        choose + "|Open|Measurement data *.dbf (*.dbf);;All files (*)",
        save + "|Create new file|Measurement table (*.dbf)",
        open + "|Import from Vela files|Vela files *.dbf (*.dbf);;All files (*)",
        save + "|Create new file|Measurement table (*.dbf)",
        folderKind + "|Standard data folder|",
    };
    const struct {
        const char* languageFile;
        const QStringList& expected;
    } cases[] = {{"", german}, {"Deu_KURIM.lng", german}, {"Eng_KURIM.lng", english}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.languageFile);
        TempProgramFolder folder(true);
        folder.write("Kurim.ini",
                     QString("[Main]\r\nLanguagefile=%1\r\n").arg(c.languageFile).toUtf8());
        ResetLanguageState();
        EXPECT_EQ(DialogsOfTheWindows(folder), c.expected);
    }
    ResetLanguageState();
}

TEST(DialogTexts, ALanguageFileWithoutTheEntriesKeepsTheGermanTexts) {
    TempProgramFolder folder(true);
    // An English file of an earlier version: the dialog entries are not in it yet.
    QByteArray eng = folder.read("Eng_KURIM.lng");
    QList<QByteArray> kept;
    for (const QByteArray& line : eng.split('\n'))
        if (!line.startsWith("DialogTexts.")) kept << line;
    folder.write("Eng_KURIM.lng", kept.join('\n'));
    folder.write("Kurim.ini", "[Main]\r\nLanguagefile=Eng_KURIM.lng\r\n");
    ResetLanguageState();
    QStringList expected = german;
    // The import dialog is titled with its button's hint, which the file does translate.
    expected[2].replace("Import aus Vela-Dateien", "Import from Vela files");
    // So is the folder dialog, with the label of the field it fills.
    expected[4].replace("Standard-Datenpfad", "Standard data folder");
    EXPECT_EQ(DialogsOfTheWindows(folder), expected);
    ResetLanguageState();
}

TEST(DialogTexts, OneEnglishWordForRecordingOnlyWhileTheBurnerFires) {
    TempProgramFolder folder(true);
    folder.write("Kurim.ini", "[Main]\r\nLanguagefile=Eng_KURIM.lng\r\n");
    ResetLanguageState();
    QMdiArea area;
    area.show(); // the windows are translated when shown
    CreateTableFromTemplate(folder.file("LEER.DBF"));
    TFormdaten* table = CreateTableWindow(&area, folder.file("LEER.DBF"));
    TFormVerlauf* trend = ShowTrendWindow(&area);
    trend->Timer1->stop();
    EXPECT_EQ(table->PanelRecording->cbNurBetrieb->text(), "Burner on only");
    EXPECT_EQ(trend->cbNurBetrieb->text(), table->PanelRecording->cbNurBetrieb->text());
    area.closeAllSubWindows();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ResetLanguageState();
}
