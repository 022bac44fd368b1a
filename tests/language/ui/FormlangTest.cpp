// The language window: sections, editing, updating, deleting, opening and saving.
#include "app/Ansi.h"
#include "app/Global.h"
#include "language/Language.h"
#include "language/ui/Formlang.h"
#include "language/ui/Translate.h"
#include "support/TestSupport.h"
#include "tests/language/QtPrint.h"
#include <QListWidget>
#include <QPlainTextEdit>
#include <gtest/gtest.h>

namespace {

// Tests drive the language window through its list selection, editor text and click handlers, then
// check the shared translation table, the language file path and title, the bytes written to disk
// and the dialogs recorded by DialogRecorder. Each fixture test resets the language state, fills a
// three-section table, points LanguageFile at a not-yet-existing out.lng in a temporary program
// folder and only then builds the window, so the window starts on that table. TearDown destroys
// the window before resetting the state again. The last test builds its own window per language
// file named in Kurim.ini.
struct FormlangTest : ::testing::Test {
    TempProgramFolder folder{false};
    DialogRecorder dialogs;
    std::unique_ptr<TFormlang> window;

    void SetUp() override {
        // Clears the table, file and flags that an earlier test may have left in the process-wide
        // language state.
        ResetLanguageState();
        // FormKonfig is left empty on purpose: saving must still write it as a bare header.
        Translation.sections = {
            {"FormMain", {"FormMain.Caption=Datenerfassung", "BtStart.Caption=Start"}},
            {"FormKonfig", {}},
            {"FormAbout", {"FormAbout.Caption=Info"}},
        };
        // SpeichernClick writes to LanguageFile, so every save in these tests lands in this file
        // unless a test repoints it.
        LanguageFile = folder.file("out.lng");
        window = std::make_unique<TFormlang>();
    }
    void TearDown() override {
        window.reset();
        ResetLanguageState();
    }
    void select(int row) { window->FormList->setCurrentRow(row); }
    // setPlainText counts as a user edit, so Modified turns true.
    void type(const QString& text) { window->Memo->setPlainText(text); }
    QString memo() const { return window->Memo->toPlainText(); }
};

} // namespace

TEST_F(FormlangTest, ShowsTheFirstSectionAndTracksEdits) {
    EXPECT_EQ(window->windowTitle(), "Sprachverwaltung");
    // The global Formlang points at the live window while it exists.
    EXPECT_EQ(Formlang, window.get());
    ASSERT_EQ(window->FormList->count(), 3);
    EXPECT_EQ(window->FormList->item(1)->text(), "FormKonfig");
    EXPECT_EQ(memo(), "FormMain.Caption=Datenerfassung\nBtStart.Caption=Start");
    // Loading the first section into the editor does not count as an edit.
    EXPECT_FALSE(window->Modified);
    type("x=y");
    EXPECT_TRUE(window->Modified);
    select(2);
    EXPECT_EQ(memo(), "FormAbout.Caption=Info");
    EXPECT_FALSE(window->Modified);
}

TEST_F(FormlangTest, UpdateDeleteSaveRoundTrip) {
    select(2);
    type("FormAbout.Caption=About\nLabel1.Caption=Version");
    // UpdatenClick copies the editor's lines into the selected section and clears Modified.
    window->UpdatenClick();
    EXPECT_FALSE(window->Modified);
    EXPECT_EQ(Translation.sections[2].lines,
              QStringList({"FormAbout.Caption=About", "Label1.Caption=Version"}));

    select(0);
    // After deleting, no row is current but the editor keeps the removed section's text; Update
    // then has no target, so it only shows the message and the table keeps 2 sections.
    window->EintragLoeschenClick();
    EXPECT_EQ(window->FormList->count(), 2);
    EXPECT_EQ(window->FormList->currentRow(), -1);
    EXPECT_EQ(memo(), "FormMain.Caption=Datenerfassung\nBtStart.Caption=Start"); // still shown
    window->UpdatenClick();
    EXPECT_EQ(dialogs.texts(), QStringList({QString::fromUtf8("Kein Formular gewählt")}));
    EXPECT_EQ(Translation.Count(), 2);

    window->SpeichernClick();
    // Sections are written in table order with CRLF line ends, the empty section as its header
    // alone.
    EXPECT_EQ(folder.read("out.lng"), QByteArray("[FormKonfig]\r\n"
                                                 "[FormAbout]\r\n"
                                                 "FormAbout.Caption=About\r\n"
                                                 "Label1.Caption=Version\r\n"));
}

TEST_F(FormlangTest, SavingStoresAPendingEditButNotAnAbandonedOne) {
    type("FormMain.Caption=abandoned");
    select(1); // choosing another section drops the edit
    window->SpeichernClick();
    EXPECT_EQ(folder.read("out.lng"), QByteArray("[FormMain]\r\n"
                                                 "FormMain.Caption=Datenerfassung\r\n"
                                                 "BtStart.Caption=Start\r\n"
                                                 "[FormKonfig]\r\n"
                                                 "[FormAbout]\r\n"
                                                 "FormAbout.Caption=Info\r\n"));
    // Row 1 is current, so a save without Update still stores this pending text in FormKonfig. The
    // bytes checked below show Ü as 0xDC and ¶ as 0xB6, one byte each.
    type(QString::fromUtf8("FormKonfig.Caption=Über¶alles"));
    window->SpeichernClick();
    EXPECT_FALSE(window->Modified);
    EXPECT_TRUE(folder.read("out.lng").contains("[FormKonfig]\r\nFormKonfig.Caption=\xDC"
                                                "ber\xB6"
                                                "alles\r\n[FormAbout]"));
    // A save to the current file asks no dialog at all.
    EXPECT_TRUE(dialogs.requests.empty());
}

TEST_F(FormlangTest, SaveAsAndOpen) {
    // The queued answer accepts the dialog with Neu.lng as the chosen path.
    dialogs.answers.push_back({true, folder.file("Neu.lng")});
    window->SpeichernAlsClick();
    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_EQ(dialogs.requests[0].kind, DialogKind::SaveFile);
    // The save dialog starts at the file being edited.
    EXPECT_EQ(dialogs.requests[0].initial, folder.file("out.lng"));
    EXPECT_EQ(LanguageFile, folder.file("Neu.lng"));
    EXPECT_EQ(window->windowTitle(), folder.file("Neu.lng"));
    EXPECT_TRUE(folder.read("Neu.lng").startsWith("[FormMain]\r\n"));

    // A cancelled dialog changes nothing but the caption.
    window->setWindowTitle("x");
    window->SpeichernAlsClick();
    EXPECT_EQ(window->windowTitle(), folder.file("Neu.lng"));

    folder.write("Eng_KURIM.lng",
                 "[FormMain]\r\nFormMain.Caption=Data acquisition\r\n[FormEingang]\r\n");
    // Opening English.lng reads Eng_KURIM.lng, since a missing file starting with E chooses the
    // shipped English file, yet LanguageFile and the title keep the chosen name.
    dialogs.answers.push_back({true, folder.file("English.lng")});
    window->OeffnenClick();
    EXPECT_EQ(dialogs.requests.back().kind, DialogKind::OpenFile);
    EXPECT_EQ(LanguageFile, folder.file("English.lng"));
    EXPECT_EQ(window->windowTitle(), folder.file("English.lng"));
    // The file has two sections, and the first one is selected and shown.
    ASSERT_EQ(window->FormList->count(), 2);
    EXPECT_EQ(window->FormList->currentRow(), 0);
    EXPECT_EQ(memo(), "FormMain.Caption=Data acquisition");
}

TEST_F(FormlangTest, AFailedSaveShowsTheErrorAndKeepsTheTable) {
    // The folder does not exist, so writing fails and an error box is recorded.
    LanguageFile = folder.file("missing/folder/out.lng");
    select(2);
    type("changed=1");
    window->SpeichernClick();
    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_EQ(dialogs.requests[0].kind, DialogKind::ErrorBox);
    EXPECT_FALSE(dialogs.requests[0].text.isEmpty());
    // A failed save keeps all three sections in the table.
    EXPECT_EQ(Translation.Count(), 3);
    EXPECT_FALSE(QFile::exists(LanguageFile));
}

TEST_F(FormlangTest, CollectModeShowsTheWindowWithCollectedSections) {
    // 3000 sections, each holding only control bytes, 0xFF and a NUL, must load without breaking
    // the list or the editor.
    QByteArray hostile = "[FormMain]\r\nFormMain.Caption=Datenerfassung\r\n";
    for (int i = 0; i < 3000; ++i)
        hostile += "[S" + QByteArray::number(i) + "]\r\n" + QByteArray("\x01\xff=\x00\r\n", 6);
    folder.write("Deu_KURIM.lng", hostile);
    folder.write("Kurim.ini", "[Main]\r\nLanguagefile=Deu_KURIM.lng\r\n");
    SetLanguageCommandLine({"-CL"});
    QWidget form;
    form.setObjectName("FormEingang");
    form.setWindowTitle("Schnittstelle");
    // In collect mode, translating a form shows the language window with the file's sections plus
    // those collected so far.
    TranslateForm(&form);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), folder.file("Deu_KURIM.lng"));
    // The language window translates itself when shown, so its own texts are collected too.
    ASSERT_EQ(window->FormList->count(), 3003);
    EXPECT_EQ(window->FormList->item(3001)->text(), "Formlang");
    EXPECT_EQ(window->FormList->item(3002)->text(), "FormEingang");
    EXPECT_EQ(window->FormList->currentRow(), 0);
    EXPECT_EQ(memo(), "FormMain.Caption=Datenerfassung");
    // EndeClick only hides the window.
    window->EndeClick();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(Translation.Count(), 3003); // the table stays
}

TEST_F(FormlangTest, LaysOutListBesideTheEditor) {
    window->resize(640, 460);
    window->show();
    const QImage shot = window->grab().toImage();
    ASSERT_FALSE(shot.isNull());
    const QString dir = qEnvironmentVariable("KURIM_SHOTS");
    // A screenshot is saved only when KURIM_SHOTS names a folder.
    if (!dir.isEmpty()) shot.save(dir + "/lang-editor.png");
    const QRect list = window->FormList->geometry();
    const QRect memoBox = window->Memo->geometry();
    EXPECT_LT(list.right(), memoBox.left());
    EXPECT_GT(memoBox.width(), list.width());
    EXPECT_GT(list.height(), 300);
}

TEST_F(FormlangTest, UpdatingKeepsEveryCharacterOfTheLines) {
    // Every character a Windows-1252 file can hold except the line ends, non-breaking space
    // (0xA0) among them, goes through the editor and back unchanged.
    QByteArray bytes;
    // Bytes 1 to 255 without CR and LF make 253 characters, decoded through FromAnsi.
    for (int c = 1; c < 256; ++c)
        if (c != '\r' && c != '\n') bytes += char(c);
    const QString all = FromAnsi(bytes);
    Translation.sections[1].lines = {"Label1.Caption=10" + QString(QChar(0xA0)) + "%", all, ""};
    // The table was changed directly, so the window must reload it before row 1 shows the new
    // lines.
    window->TableReloaded();
    select(1);
    // The empty third line must survive the round trip, and x becomes a fourth line.
    window->Memo->appendPlainText("x");
    window->UpdatenClick();
    EXPECT_EQ(Translation.sections[1].lines,
              QStringList({"Label1.Caption=10" + QString(QChar(0xA0)) + "%", all, "", "x"}));
}

// The window's menus, message and file dialogs speak the language file in force; a file that lacks
// the dialog entries keeps their German texts, and the title names the file being edited.
TEST(FormlangLanguage, MenusMessageAndFileDialogsFollowTheLanguageFile) {
    // German captions; the Save as dialog is recorded with an empty filter.
    const QStringList germanDialogs = {
        QString::fromUtf8("Öffnen|Sprach-Datei -*.lng (*.lng);;Alle Dateien (*)"),
        "Speichern als|"};
    const struct {
        const char* file;
        bool withoutDialogEntries;
        const char* menu;
        const char* message;
        QStringList dialogs;
    } cases[] = {
        {"Deu_KURIM.lng", false, "Speichern als", "Kein Formular gewählt", germanDialogs},
        {"Eng_KURIM.lng",
         false,
         "Save as",
         "No form selected",
         {"Open|Language file *.lng (*.lng);;All files (*)", "Save as|"}},
        {"Eng_KURIM.lng", true, "Save as", "No form selected", germanDialogs},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.withoutDialogEntries ? " without the entries" : ""));
        TempProgramFolder folder(true);
        if (c.withoutDialogEntries) {
            QList<QByteArray> kept;
            // Dropping every DialogTexts.Strings line simulates a language file without the dialog
            // entries.
            for (const QByteArray& line : folder.read(c.file).split('\n'))
                if (!line.startsWith("DialogTexts.Strings[")) kept << line;
            folder.write(c.file, kept.join('\n'));
        }
        folder.write("Kurim.ini", QByteArray("[Main]\r\nLanguagefile=") + c.file + "\r\n");
        ResetLanguageState();
        DialogRecorder dialogs;
        {
            TFormlang window;
            window.show();
            EXPECT_EQ(window.windowTitle(), folder.file(c.file));
            EXPECT_EQ(window.MnSpeichernAls->text(), QString::fromUtf8(c.menu));
            window.OeffnenClick();
            window.SpeichernAlsClick();
            // With no row current, Update asks the message box that is checked as the third
            // request.
            window.FormList->setCurrentRow(-1);
            window.UpdatenClick();
        }
        // The open and save-as dialogs get no queued answers, so only three requests arise: two
        // file dialogs and the message.
        ASSERT_EQ(dialogs.requests.size(), 3u);
        QStringList asked;
        for (std::size_t i = 0; i < 2; ++i)
            asked << dialogs.requests[i].caption + "|" + dialogs.requests[i].filter;
        EXPECT_EQ(asked, c.dialogs);
        EXPECT_EQ(dialogs.requests[2].text, QString::fromUtf8(c.message));
    }
    ResetLanguageState();
}
