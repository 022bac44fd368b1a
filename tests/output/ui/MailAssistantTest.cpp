// The mail assistant: what it shows, what it sends by mode, what the user's edits change, and
// its layout and remembered placement.
#include "app/Global.h"
#include "app/IniFile.h"
#include "app/ui/ModalHelper.h"
#include "output/Mail.h"
#include "output/OutputExport.h"
#include "output/OutputFile.h"
#include "output/PageRenderer.h"
#include "output/PrintScript.h"
#include "output/ui/Mail.h"
#include "support/TestSupport.h"
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Initialising a namespace-scope constant makes RedirectUserStore run once during static
// initialisation, before any test body.
const bool userStoreRedirected = RedirectUserStore();

// Each test gets a fresh folder, dialog recorder and mail object; the tests read the mail
// program's runs through mail.ran(), mail.args() and mail.input(), and clear them with
// mail.forget().
struct MailAssistant : ::testing::Test {
    TempProgramFolder folder{false};
    DialogRecorder dialogs;
    MailStandIn mail{5};
    // The report text given to MailOutput has an empty row, leading blanks and a non-ASCII
    // character, so the body checks show these pass through unchanged.
    const QStringList rows{"Messbericht Kessel 3", "", "   O2   4,1 %", "CO   12 mg/m³"};

    // Removing the remembered "Mail" group keeps a placement saved by one test from changing the
    // size and centring that another test expects.
    MailAssistant() { QSettings("QAN", "KURIM").remove("Mail"); }

    // Header and body are split at the first blank line. For example, "From: a\n\nText\n" gives
    // "Text\n".
    static QByteArray Body(const QByteArray& message) {
        return message.mid(message.indexOf("\n\n") + 2);
    }
};

} // namespace

TEST_F(MailAssistant, ShowsTheOutputAndSendsWhatTheUserLeaves) {
    // Both modes open the assistant, and both must send the user's edited fields rather than the
    // values passed in.
    for (const int mode : {1, 2}) {
        mail.forget();
        bool seen = false;
        // The callback must be registered before MailOutput runs, because that call does not
        // return until the modal window has closed.
        OnModal([&](QWidget* w) {
            auto* form = qobject_cast<TFormMail*>(w);
            ASSERT_NE(form, nullptr);
            seen = true;
            EXPECT_EQ(form->windowTitle(), "Mail Assistent");
            EXPECT_EQ(form->size(), QSize(500, 400));
            const QPoint centre = QGuiApplication::primaryScreen()->availableGeometry().center();
            // The window's centre may lie up to 12 px (Manhattan distance) from the centre of the
            // available screen area.
            EXPECT_LE((form->geometry().center() - centre).manhattanLength(), 12);
            EXPECT_EQ(form->EditZiel->text(), "kunde@example.de");
            EXPECT_EQ(form->EditBetreff->text(), "Messbericht");
            EXPECT_EQ(form->LabelAbsender->text(), "service@example.de");
            EXPECT_EQ(form->memotext->toPlainText(), rows.join('\n'));
            EXPECT_EQ(form->BtSenden->text(), "SENDEN");
            EXPECT_TRUE(QFontInfo(form->memotext->font()).fixedPitch());
            EXPECT_EQ(form->memotext->lineWrapMode(), QPlainTextEdit::NoWrap);
            // The user's changes are what leaves; blanks around the address are dropped.
            form->EditZiel->setText("  chef@example.de ");
            form->EditBetreff->setText("Messbericht geprüft");
            form->memotext->appendPlainText("Gruß");
            form->BtSenden->click();
        });
        // The arguments are mode, sender, address, report rows and subject, as the form's fields
        // above show.
        MailOutput(mode, "service@example.de", "kunde@example.de", rows, "Messbericht");
        EXPECT_TRUE(seen) << mode;
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        EXPECT_TRUE(dialogs.requests.empty()) << dialogs.texts().join('|').toStdString();
        EXPECT_EQ(mail.args(), QStringList({"-i", "--", "chef@example.de"}));
        const QByteArray message = mail.input();
        EXPECT_TRUE(message.contains("\nFrom: service@example.de\n"));
        // The "ü" forces a MIME encoded-word (UTF-8, base64) instead of plain text.
        EXPECT_TRUE(message.contains("\nSubject: =?UTF-8?B?")); // "geprüft"
        // appendPlainText adds "Gruß" as a new line, so the body is the rows, a newline, "Gruß"
        // and a final newline.
        EXPECT_EQ(Body(message), (rows.join('\n') + "\nGruß\n").toUtf8());
        EXPECT_FALSE(mail.ran("compose"));
    }
}

TEST_F(MailAssistant, ExitSendsNothingAndAFailedSendKeepsTheWindow) {
    QString typed;
    OnModal([&](QWidget* w) {
        auto* form = qobject_cast<TFormMail*>(w);
        ASSERT_NE(form, nullptr);
        // This address has no '@', so sending must be refused.
        form->EditZiel->setText("kunde.example.de");
        form->memotext->setPlainText("bearbeiteter Text");
        form->BtSenden->click();
        // The address is refused; the window and the edited text stay for a correction.
        EXPECT_TRUE(form->isVisible());
        EXPECT_TRUE(form->BtSenden->isEnabled());
        typed = form->memotext->toPlainText();
        // The exit button ends the dialog without sending anything.
        form->RxSpExit->click();
    });
    MailOutput(2, "", "kunde@example.de", rows, "Messbericht");
    EXPECT_EQ(typed, "bearbeiteter Text");
    // The refusal is the only dialog, and it names the rejected address.
    EXPECT_EQ(dialogs.texts(), QStringList{"Keine gültige Email-Adresse (kunde.example.de)"});
    EXPECT_FALSE(mail.ran("sendmail") || mail.ran("compose"));
}

TEST_F(MailAssistant, ClosingWhileTheMailProgramRunsKeepsTheWindowAndItsText) {
    IniFile ini(SettingsFilePath());
    // The short limit, together with setHang, makes the send end by timing out rather than by an
    // answer from the program.
    ini.WriteInteger("Mail", "Timeout", 1);
    ini.Save();
    mail.setHang();
    bool visibleAfterSend = false;
    QString typed;
    OnModal([&](QWidget* w) {
        auto* form = qobject_cast<TFormMail*>(w);
        ASSERT_NE(form, nullptr);
        form->memotext->setPlainText("bearbeiteter Text");
        // Escape and the window's close box while the program has not answered yet.
        QTimer::singleShot(50, form, [form] { form->reject(); });
        QTimer::singleShot(100, form, [form] { form->close(); });
        form->BtSenden->click();
        visibleAfterSend = form->isVisible();
        typed = form->memotext->toPlainText();
        form->RxSpExit->click();
    });
    MailOutput(1, "", "kunde@example.de", rows, "Messbericht");
    // The program was ended after the time limit: the failure is reported and the edited text
    // is still there to be sent again.
    EXPECT_TRUE(visibleAfterSend);
    EXPECT_EQ(typed, "bearbeiteter Text");
    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_TRUE(dialogs.requests[0].text.startsWith("Error sending mail (-3)."));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(MailAssistant, ModesThatSendAtOnceOrNotAtAll) {
    struct Case {
        int mode;
        bool silent, compose;
    };
    // Mode 3 opens only the compose program, mode 4 sends silently, and modes 5, 7 and 9 send
    // nothing; no mode opens a window.
    const Case cases[] = {{3, false, true},
                          {4, true, false},
                          {5, false, false},
                          {7, false, false},
                          {9, false, false}};
    for (const Case& c : cases) {
        mail.forget();
        // The leading blank in the address must not reach the program's arguments.
        MailOutput(c.mode, "", " kunde@example.de", rows, "Bericht");
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << c.mode;
        EXPECT_EQ(mail.ran("sendmail"), c.silent) << c.mode;
        EXPECT_EQ(mail.ran("compose"), c.compose) << c.mode;
        if (c.silent) {
            EXPECT_EQ(mail.args(), QStringList({"-i", "--", "kunde@example.de"}));
            // With an empty sender, no From header is written.
            EXPECT_FALSE(mail.input().contains("From:")); // no sender, no originator
            EXPECT_EQ(Body(mail.input()), (rows.join('\n') + '\n').toUtf8());
        }
        if (c.compose) {
            EXPECT_EQ(mail.args("compose"),
                      QStringList({"--subject", "Bericht", "--body", rows.join('\n') + '\n',
                                   "kunde@example.de"}));
        }
    }
    // None of these modes may raise a dialog.
    EXPECT_TRUE(dialogs.requests.empty()) << dialogs.texts().join('|').toStdString();
}

TEST_F(MailAssistant, FieldsStretchAndThePlacementIsRemembered) {
    // Filled with the text image of the sample report, as a mailing fills it.
    OutputDocument document;
    ASSERT_TRUE(LoadOutputFile(document, SourceDir() + "tests/fixtures/output/sample.pmt"));
    PageRenderer renderer;
    const QStringList image = MakeTextImage(document, renderer);
    {
        TFormMail form;
        form.LabelAbsender->setText(document.MailSender);
        form.EditZiel->setText("kunde@example.de");
        form.EditBetreff->setText(document.MailSubject);
        form.memotext->setPlainText(image.join('\n'));
        form.show();
        // Setting the geometry after show() is the placement that closing the form stores and the
        // next form reads back.
        form.setGeometry(30, 40, 720, 520);
        QCoreApplication::processEvents();
        for (QLineEdit* edit : {form.EditZiel, form.EditBetreff})
            EXPECT_EQ(edit->width(), form.Panel->width() - edit->x() - 20);
        EXPECT_GT(form.memotext->height(), 300);
        const QImage shot = form.grab().toImage();
        ASSERT_FALSE(shot.isNull());
        // A screenshot is saved only when KURIM_SHOTS names a directory.
        const QString dir = qEnvironmentVariable("KURIM_SHOTS");
        if (!dir.isEmpty()) shot.save(dir + "/mail-assistant.png");
        form.RxSpExit->click();
    }
    // A new form opens at the geometry remembered from the form closed above.
    TFormMail next;
    EXPECT_EQ(next.geometry(), QRect(30, 40, 720, 520));
}
