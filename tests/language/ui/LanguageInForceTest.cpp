// The language in force: one language in every window, whichever way it was chosen.
#include "app/Global.h"
#include "app/IniFile.h"
#include "app/Utils.h"
#include "app/ui/Dialogs.h"
#include "app/ui/GuiDialogs.h"
#include "app/ui/ModalHelper.h"
#include "language/HelpDocument.h"
#include "language/Language.h"
#include "language/ui/Translate.h"
#include "support/TestSupport.h"
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

const bool userStoreRedirected = RedirectUserStore();

struct LanguageInForceTest : ::testing::Test {
    TempProgramFolder folder{true}; // with the delivered language files
    void SetUp() override { ResetLanguageState(); }
    void TearDown() override {
        SetDialogHook({});
        ResetLanguageState();
        ApplyQtTranslations();
    }
    // The texts of a Qt file dialog's buttons and of the program's question box.
    QStringList QtTexts() {
        QStringList texts;
        QFileDialog files(nullptr, "x", folder.path());
        files.setOption(QFileDialog::DontUseNativeDialog);
        for (QDialogButtonBox* box : files.findChildren<QDialogButtonBox*>())
            texts << box->button(QDialogButtonBox::Cancel)->text();
        InstallGuiDialogs();
        OnModal([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            texts << w->windowTitle();
            for (QAbstractButton* b : box->buttons())
                texts << b->text();
            box->reject();
        });
        ConfirmBox("?");
        SetDialogHook({});
        return texts;
    }
};

TEST_F(LanguageInForceTest, QtDialogsAndMessageBoxesFollowTheLanguage) {
    LoadLanguage(); // no language file chosen: German
    EXPECT_FALSE(EnglishInForce());
    EXPECT_EQ(QtTexts(), (QStringList{"Abbrechen", "Bestätigung", "&Ja", "&Nein"}));

    // Chosen in the "Sprache" menu: the setting becomes "ENG_KURIM", the file is English.
    SwitchLanguage("Eng_KURIM", nullptr);
    EXPECT_EQ(Settings.language, "ENG_KURIM");
    EXPECT_TRUE(EnglishInForce());
    EXPECT_EQ(QtTexts(), (QStringList{"Cancel", "Confirm", "&Yes", "&No"}));

    SwitchLanguage("Deu_KURIM", nullptr);
    EXPECT_FALSE(EnglishInForce());
    EXPECT_EQ(QtTexts().first(), "Abbrechen");
}

// The program's own message dialog takes its words from the language in force, not from the
// language file: the setting ENGLISH with the German file given by -L still asks "Yes"/"No".
TEST_F(LanguageInForceTest, MessageDialogFollowsTheLanguageNotTheFile) {
    const struct {
        QString languageSetting;
        QStringList args;
        QStringList texts; // title, yes, no, ok
    } cases[] = {
        {"ENGLISH", {"-LDeu_KURIM.lng"}, {"Error", "&Yes", "&No", "&OK"}},
        {"", {"-LDeu_KURIM.lng"}, {"Fehler", "&Ja", "&Nein", "&OK"}},
        {"", {"-LEng_KURIM.lng"}, {"Error", "&Yes", "&No", "&OK"}},
    };
    for (const auto& c : cases) {
        ResetLanguageState();
        Settings.language = c.languageSetting;
        SetLanguageCommandLine(c.args);
        LoadLanguage();
        TFormDialogs d;
        d.Prepare(TFormDialogs::Question, QStringLiteral("?"));
        EXPECT_EQ((QStringList{d.windowTitle(), d.BtJa->text(), d.BtNein->text(), d.BtOk->text()}),
                  c.texts)
            << c.languageSetting.toStdString() << " " << c.args.join(' ').toStdString();
    }
}

TEST_F(LanguageInForceTest, EnglishHoweverItWasChosen) {
    const struct {
        QStringList args;
        QString languageSetting;
        bool english;
    } cases[] = {
        {{"ENGLISH"}, "", true}, {{"-LEng_KURIM.lng"}, "", true},
        {{"GERMAN"}, "", false}, {{}, "ENGLISH", true}, // the setting alone
        {{}, "", false},
    };
    for (const auto& c : cases) {
        ResetLanguageState();
        Settings.language = c.languageSetting;
        SetLanguageCommandLine(c.args);
        LoadLanguage();
        EXPECT_EQ(EnglishInForce(), c.english) << c.args.join(' ').toStdString();
    }
}

// The help suffix after choosing English in the menu, and the message when nothing shows PDFs.
TEST_F(LanguageInForceTest, HelpFollowsTheMenuChoiceAndNamesAMissingViewer) {
    folder.write("Hilfe/kurim_GB.pdf", "%PDF");
    folder.write("opener", "#!/bin/sh\necho \"$1\" > \"$(dirname \"$0\")/opened\"\n");
    QFile::setPermissions(folder.file("opener"),
                          QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::WriteOwner);
    qputenv("KURIM_OPENER", folder.file("opener").toLocal8Bit());
    SwitchLanguage("Eng_KURIM", nullptr);
    EXPECT_TRUE(OpenHelpDocument("kurim"));
    EXPECT_TRUE(WaitFor([&] { return !folder.read("opened").isEmpty(); }, 3000));
    EXPECT_TRUE(QString::fromLocal8Bit(folder.read("opened")).trimmed().endsWith("kurim_GB.pdf"));

    DialogRecorder dialogs;
    qputenv("KURIM_OPENER", "no-such-pdf-viewer-here");
    EXPECT_FALSE(OpenHelpDocument("kurim"));
    qunsetenv("KURIM_OPENER");
    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_TRUE(dialogs.requests[0].text.startsWith("Ausführungsfehler 31"));
    EXPECT_TRUE(dialogs.requests[0].text.contains("No program for PDF files"));
    EXPECT_TRUE(dialogs.requests[0].text.contains("evince"));
}

} // namespace
