/*
 * Drives the configuration, about and terms-of-use windows through their real commands and checks
 * what they show, ask and store. KonfigTest runs ConfigurationCommand with an OnModal callback
 * that edits the open form and then clicks "BtClose". This callback ends the blocking modal call.
 * DialogRecorder collects each message request and hands out the queued answers in order, so a
 * test sets `answers` before the command. Kurim.ini lives in the temporary program folder, and its
 * absence shows that nothing was written.
 */
#include "acquisition/ui/Aktuell.h"
#include "app/Global.h"
#include "app/IniFile.h"
#include "app/ui/About.h"
#include "app/ui/Disclaim.h"
#include "app/ui/Konfig.h"
#include "app/ui/Main.h"
#include "app/ui/ModalHelper.h"
#include "language/Language.h"
#include "support/TestSupport.h"
#include <QCheckBox>
#include <QComboBox>
#include <QSpinBox>
#include <QTabWidget>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QPushButton>
#include <QElapsedTimer>
#include <atomic>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// A namespace-scope constant is initialised before main, so the user store is redirected before
// any test here runs.
const bool userStoreRedirected = RedirectUserStore();

// Sets only `accepted`; the other answer fields keep their defaults.
DialogAnswer Answer(bool yes) {
    DialogAnswer a;
    a.accepted = yes;
    return a;
}

struct KonfigTest : ::testing::Test {
    TempProgramFolder folder{false};
    DialogRecorder dialogs;
    // Clears the language state so a language file loaded by an earlier test does not decide this
    // test's texts.
    void SetUp() override { ResetLanguageState(); }

    // Runs the configuration command; `edit` changes the fields before "Schließen".
    bool RunConfiguration(const std::function<void(QWidget*)>& edit) {
        bool shown = false;
        // The callback runs while ConfigurationCommand blocks. Without the click on "BtClose" the
        // modal window would stay open and the call would never return. `shown` is true only if
        // the form that opened is "FormKonfig".
        OnModal([&](QWidget* w) {
            shown = w->objectName() == "FormKonfig";
            edit(w);
            w->findChild<QPushButton*>("BtClose")->click();
        });
        ConfigurationCommand();
        return shown;
    }
};

TEST_F(KonfigTest, ClosingWithoutChangesAsksAndWritesNothing) {
    // The field shows fewer decimals, so 20.55 comes back rounded. That rounding must not count as
    // a change: no save question and no Kurim.ini.
    Settings.AktivO2 = 20.55; // more decimals than the field shows
    EXPECT_TRUE(RunConfiguration([](QWidget*) {}));
    EXPECT_TRUE(dialogs.requests.empty());
    EXPECT_FALSE(QFile::exists(folder.file("Kurim.ini")));
}

TEST_F(KonfigTest, ChangedFolderIsStoredWithTrailingSlashOnlyAfterYes) {
    const QString before = Settings.Datenpfad;
    // First round answers No, so the setting must stay as it was and no file may appear.
    dialogs.answers = {Answer(false)};
    RunConfiguration(
        [](QWidget* w) { w->findChild<QLineEdit*>("EditDatendir")->setText("/srv/messungen"); });
    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_EQ(dialogs.requests[0].kind, DialogKind::ConfirmBox);
    EXPECT_EQ(dialogs.requests[0].text, "Neue Einstellungen speichern ?");
    EXPECT_EQ(Settings.Datenpfad, before);
    EXPECT_FALSE(QFile::exists(folder.file("Kurim.ini")));

    // Second round answers Yes: the folder gains a trailing slash and 5.0 is written as "5,0" with
    // a decimal comma.
    dialogs.answers = {Answer(true)};
    RunConfiguration([](QWidget* w) {
        w->findChild<QLineEdit*>("EditDatendir")->setText("/srv/messungen");
        w->findChild<QCheckBox*>("CB_mg")->setChecked(true);
        w->findChild<QDoubleSpinBox*>("EditBezugO2")->setValue(5.0);
    });
    EXPECT_EQ(Settings.Datenpfad, "/srv/messungen/");
    EXPECT_TRUE(Settings.MG);
    EXPECT_DOUBLE_EQ(Settings.Bezugo2, 5.0);
    const QByteArray ini = folder.read("Kurim.ini");
    EXPECT_TRUE(ini.contains("/srv/messungen/")) << ini.toStdString();
    EXPECT_TRUE(ini.contains("5,0")) << ini.toStdString();
}

TEST_F(KonfigTest, RefusedWhileAChildWindowIsOpen) {
    TFormMain main;
    main.show();
    ShowCurrentValues(main.MdiArea);
    bool shown = false;
    // The 300 passed here bounds the wait for a modal window. The configuration form must not
    // appear while the value window is open.
    QPointer<QTimer> watch = OnModal(
        [&](QWidget* w) {
            shown = true;
            w->close();
        },
        300);
    ConfigurationCommand();
    // A condition that never holds just runs the event loop for 50 ms, giving a wrongly opened
    // form time to show.
    WaitFor([] { return false; }, 50);
    // Deleting the watch timer keeps the modal callback from firing during later tests.
    delete watch;
    EXPECT_FALSE(shown);
    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_EQ(dialogs.requests[0].kind, DialogKind::InfoBox);
    EXPECT_EQ(dialogs.requests[0].text,
              "Bitte schliessen Sie zuerst alle geöffneten Unterfenster!");
    main.MdiArea->closeAllSubWindows();
}

TEST_F(KonfigTest, AboutBoxFollowsTheLanguageInForce) {
    folder.write("Eng_KURIM.lng", "[AboutBox]\r\n");
    for (bool german : {true, false}) {
        // Without a language file the built-in German texts are in force.
        ResetLanguageState();
        // An empty Kurim.ini leaves the built-in German texts in force; otherwise the English
        // language file is named.
        folder.write("Kurim.ini", german ? "" : "[Main]\r\nLanguagefile=Eng_KURIM.lng\r\n");
        TAboutBox box;
        box.show();
        const QStringList lines = box.Lines();
        ASSERT_EQ(lines.size(), 6);
        EXPECT_EQ(lines[0], "KURIM");
        EXPECT_EQ(lines[1], german ? "Datenerfassung für" : "Data acquisition for");
        EXPECT_EQ(lines[2], german ? "Rauchgasanalysesysteme" : "flue gas analysis systems");
        // The version line is the same in both languages.
        EXPECT_EQ(lines[4], "6.6,005");
        // Memo1 holds the same lines joined by newlines.
        EXPECT_EQ(box.Memo1->text(), lines.join('\n'));
    }
}

struct DisclaimTest : ::testing::Test {
    DialogRecorder dialogs;
    // Captured at construction, before SetUp changes the working folder, so TearDown can restore
    // it for later tests.
    QString oldCurrent = QDir::currentPath();
    QTemporaryDir emptyCurrent;
    void SetUp() override {
        ResetLanguageState();
        // An empty working folder means a terms file can only be found in the program folder.
        QDir::setCurrent(emptyCurrent.path());
    }
    void TearDown() override { QDir::setCurrent(oldCurrent); }
};

TEST_F(DisclaimTest, LoadsTermsFileOfTheLanguageFromProgramFolder) {
    TempProgramFolder folder(true);
    // The terms follow the texts in force: the built-in German ones without a language file.
    const struct {
        const char* setting;
        bool german;
    } cases[] = {{"", true},
                 {"[Main]\r\nLanguagefile=GERMAN.LNG\r\n", true},
                 {"[Main]\r\nLanguagefile=Deu_KURIM.lng\r\n", true},
                 {"[Main]\r\nLanguagefile=Eng_KURIM.lng\r\n", false}};
    // Both German language-file names and the empty setting all lead to the German terms file;
    // only the English name selects the English one.
    for (const auto& [setting, german] : cases) {
        folder.write("Kurim.ini", setting);
        TFormDisclaim terms;
        EXPECT_EQ(QFileInfo(terms.LoadedFrom).fileName(),
                  german ? "Disclaim_de.txt" : "Disclaim_en.txt");
        ASSERT_GT(terms.ListBox1->count(), 10);
        EXPECT_EQ(terms.ListBox1->item(0)->text(),
                  german ? "Nutzungsbedingungen für KURIM" : "Terms of use for KURIM");
    }
    // No case may raise an error message.
    EXPECT_TRUE(dialogs.requests.empty());
}

TEST_F(DisclaimTest, MissingTermsFileShowsErrorAndBuiltInText) {
    // A folder without terms files gives one error box whose text starts with the file name. The
    // window then falls back to the built-in text, whose first line is "Nutzungsbedingungen".
    TempProgramFolder folder(false);
    TFormDisclaim terms;
    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_EQ(dialogs.requests[0].kind, DialogKind::ErrorBox);
    EXPECT_TRUE(dialogs.requests[0].text.startsWith("Disclaim_de.txt: "));
    EXPECT_TRUE(terms.LoadedFrom.isEmpty());
    EXPECT_EQ(terms.ListBox1->item(0)->text(), "Nutzungsbedingungen");
}

// A FIFO under the terms file's name must not block the window: it is no regular file.
TEST_F(DisclaimTest, TermsFileThatIsAFifoDoesNotBlock) {
    // Without a language file the built-in German texts are in force, so the German file is read.
    TempProgramFolder folder(false);
    const QByteArray fifo = QFile::encodeName(folder.file("Disclaim_de.txt"));
    // The FIFO takes the terms file's name with owner-only rights, so opening it for reading would
    // block until a writer appears.
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    // Should a read block after all, a writer that comes and goes ends it after 3 s.
    std::atomic<bool> done{false};
    std::thread rescue([&] {
        // Polls every 10 ms for at most 300 rounds, about 3 s, and stops early once the window has
        // finished.
        for (int i = 0; i < 300 && !done; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (done) return;
        // A non-blocking open for writing fails when no reader is waiting; hence the check before
        // close. Opening and closing the write end releases a reader blocked on the FIFO.
        const int w = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK);
        if (w >= 0) ::close(w);
    });
    QElapsedTimer clock;
    clock.start();
    {
        TFormDisclaim terms;
        EXPECT_TRUE(terms.LoadedFrom.isEmpty());
        EXPECT_EQ(terms.ListBox1->item(0)->text(), "Nutzungsbedingungen");
    }
    done = true;
    rescue.join();
    // Under 2000 ms shows the window never waited for the 3 s rescue.
    EXPECT_LT(clock.elapsed(), 2000);
    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_TRUE(dialogs.requests[0].text.contains(QString::fromUtf8("keine gewöhnliche Datei")));
}

} // namespace

TEST_F(KonfigTest, TheEmailPageEditsTheMailSettingsAndTakesPartInTheQuestion) {
    {
        // The block scope saves and releases the file before the dialog reads it. The unrelated
        // "Andere" key checks that saving keeps keys outside the mail settings.
        IniFile ini(SettingsFilePath());
        ini.WriteString("Mail", "SendCommand", "msmtp -t");
        ini.WriteString("Mail", "Recipient", "buero@example.org");
        ini.WriteString("Mail", "PdfMode", "send");
        ini.WriteString("Andere", "Wert", "bleibt");
        ini.Save();
    }
    // The page shows what Kurim.ini holds; closing it unchanged asks nothing.
    QStringList shown;
    RunConfiguration([&](QWidget* w) {
        auto* tabs = w->findChild<QTabWidget*>("PageControl1");
        ASSERT_NE(tabs, nullptr);
        ASSERT_EQ(tabs->count(), 2);
        EXPECT_EQ(tabs->tabText(1), "Email");
        shown << w->findChild<QLineEdit*>("EditSendCommand")->text()
              << w->findChild<QLineEdit*>("EditComposeCommand")->text()
              << QString::number(w->findChild<QSpinBox*>("EditTimeout")->value())
              << w->findChild<QLineEdit*>("EditRecipient")->text()
              << w->findChild<QLineEdit*>("EditSender")->text()
              << w->findChild<QComboBox*>("CBPdfMode")->currentText();
    });
    // The timeout is absent from the file and shows 60. The stored PdfMode "send" shows as "Sofort
    // senden", and unset fields show empty.
    EXPECT_EQ(shown, QStringList({"msmtp -t", "", "60", "buero@example.org", "",
                                  QString::fromUtf8("Sofort senden")}));
    EXPECT_TRUE(dialogs.requests.empty());

    // A change on the mail page alone asks; No keeps the file, Yes writes every key.
    const auto edit = [](QWidget* w) {
        w->findChild<QLineEdit*>("EditSender")->setText("messung@example.org");
        w->findChild<QSpinBox*>("EditTimeout")->setValue(90);
        // Index 0 is stored as "compose", as the check further down expects.
        w->findChild<QComboBox*>("CBPdfMode")->setCurrentIndex(0);
    };
    dialogs.answers = {Answer(false)};
    RunConfiguration(edit);
    ASSERT_EQ(dialogs.texts(), QStringList({"Neue Einstellungen speichern ?"}));
    // After No the sender stays empty in the file.
    EXPECT_EQ(ReadMailSettings().Sender, "");
    dialogs.requests.clear();
    dialogs.answers = {Answer(true)};
    RunConfiguration(edit);
    ASSERT_EQ(dialogs.requests.size(), 1u);
    const MailSettings m = ReadMailSettings();
    EXPECT_EQ(m.SendCommand, "msmtp -t");
    EXPECT_EQ(m.Sender, "messung@example.org");
    EXPECT_EQ(m.Recipient, "buero@example.org");
    EXPECT_EQ(m.Timeout, 90);
    EXPECT_EQ(m.PdfMode, "compose");
    // Writing the mail settings left the other section untouched.
    EXPECT_EQ(IniFile(SettingsFilePath()).ReadString("Andere", "Wert"), "bleibt");
    // And what was written shows again unchanged: nothing asked.
    dialogs.requests.clear();
    RunConfiguration([](QWidget*) {});
    EXPECT_TRUE(dialogs.requests.empty());
}

// The page refuses, with the mailing's own text, a recipient or sender that every mailing
// would refuse, and takes "Name <address>" as the mailing does.
TEST_F(KonfigTest, TheEmailPageRefusesExactlyWhatTheMailingRefuses) {
    const struct {
        QString recipient;
        bool refused;
    } cases[] = {
        {"Büro <buero@example.com>", false},
        {"buero@example.com", false},
        {"", false}, // no recipient of its own: the output's is used
        {"Büro buero@example.com", true},
        {"Büro <>", true},
        {"a@example.com, b@example.com", true},
    };
    for (const auto& c : cases) {
        dialogs.requests.clear();
        // The first Yes answers the refusal message, if one comes; the second answers the save
        // question.
        dialogs.answers = {Answer(true), Answer(true)}; // the message (if any), then "save?"
        QStringList afterFirstClose;
        RunConfiguration([&](QWidget* w) {
            auto* recipient = w->findChild<QLineEdit*>("EditRecipient");
            recipient->setText(c.recipient);
            // This first click happens inside the callback. RunConfiguration clicks "BtClose"
            // again afterwards, which closes the form once the recipient has been mended.
            w->findChild<QPushButton*>("BtClose")->click();
            // Records whether the form stayed open and which messages had come up by then; only
            // the refused cases check the message text.
            afterFirstClose << (w->isVisible() ? "open" : "closed") << dialogs.texts();
            if (w->isVisible()) recipient->setText("ok@example.com"); // the user mends it
        });
        // The form must show the mailing's own check text, which for these cases equals
        // InvalidAddressText.
        const QString expected = c.refused ? RecipientProblem(c.recipient) : QString();
        EXPECT_EQ(afterFirstClose.value(0), c.refused ? "open" : "closed")
            << c.recipient.toStdString();
        if (c.refused) {
            EXPECT_EQ(afterFirstClose.value(1), expected);
            EXPECT_EQ(expected, InvalidAddressText(c.recipient));
        }
        // A refused entry is never stored. The mended address is stored in its place, while an
        // accepted entry, including the empty one, is stored as typed.
        EXPECT_EQ(ReadMailSettings().Recipient, c.refused ? "ok@example.com" : c.recipient)
            << c.recipient.toStdString();
        // What the page stored, a mailing takes.
        if (!c.recipient.isEmpty() && !c.refused) EXPECT_EQ(RecipientProblem(c.recipient), "");
    }
}
