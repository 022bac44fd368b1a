/*
 * Checks the program's message dialog and the guard around commands. One part checks how
 * TFormDialogs::Prepare sizes the panel and places the buttons for a short info and a long
 * question. Another checks that, once InstallGuiDialogs has run, the question and error calls show
 * that dialog while ConfirmBox shows a QMessageBox. The last checks that TApplication::Guarded
 * turns an escaping exception into one error box in the current language. Modal windows are
 * answered inside the callback passed to OnModal, which receives the shown window. The hook is
 * cleared after each test so an installed one does not reach the next.
 */
#include "app/Utils.h"
#include "app/ui/Application.h"
#include "app/ui/Dialogs.h"
#include "app/ui/GuiDialogs.h"
#include "app/ui/ModalHelper.h"
#include "language/Language.h"
#include "support/TestSupport.h"
#include "tables/DbfTable.h"
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QKeyEvent>
#include <gtest/gtest.h>
#include <functional>
#include <stdexcept>

namespace {

struct DialogsTest : ::testing::Test {
    TempProgramFolder folder{false};
    void SetUp() override { ResetLanguageState(); }
    // Clearing the hook with an empty value undoes InstallGuiDialogs, so later tests see no
    // leftover dialog hook.
    void TearDown() override { SetDialogHook({}); }
};

// "Hallo" is narrower than the 200 px minimum, so the panel keeps 200 and the 75 px OK button sits
// at (200 - 75) / 2 = 62, with 20 px below the label and below the button.
TEST_F(DialogsTest, ShortMessageGivesMinimumWidthWithCenteredOk) {
    TFormDialogs d;
    d.Prepare(TFormDialogs::Info, "Hallo");
    EXPECT_EQ(d.Panel1->width(), 200);
    EXPECT_EQ(d.BtOk->x(), (200 - 75) / 2);
    EXPECT_EQ(d.BtOk->y(), d.LabelText->geometry().bottom() + 1 + 20);
    EXPECT_EQ(d.Panel1->height(), d.BtOk->geometry().bottom() + 1 + 20);
    EXPECT_FALSE(d.BtOk->isHidden());
    EXPECT_TRUE(d.BtJa->isHidden());
    EXPECT_TRUE(d.BtNein->isHidden());
    EXPECT_FALSE(d.ImageInfo->isHidden());
    EXPECT_TRUE(d.ImageError->isHidden());
    EXPECT_EQ(d.windowTitle(), "Fehler");
}

TEST_F(DialogsTest, LongQuestionWidensPanelAndCentersButtonPair) {
    TFormDialogs d;
    d.Prepare(TFormDialogs::Question,
              "Die Datei existiert bereits und wird beim Speichern ersetzt. Fortfahren?");
    const int labelWidth = d.LabelText->width();
    // Guards the premise that the label alone decides the width: 54 px to its left plus 20 px to
    // its right must exceed the 200 px minimum, giving a panel of label width + 74.
    ASSERT_GT(54 + labelWidth + 20, 200);
    EXPECT_EQ(d.Panel1->width(), labelWidth + 74);
    EXPECT_EQ(d.BtNein->x(), d.BtJa->x() + 75 + 20);
    EXPECT_EQ(d.BtJa->y(), d.BtNein->y());
    // The pair spans from Ja's left edge to Nein's right edge plus one; integer halving of odd
    // widths allows the 1 px tolerance below.
    const int pairCenter = (d.BtJa->x() + d.BtNein->geometry().right() + 1) / 2;
    EXPECT_LE(std::abs(pairCenter - d.Panel1->width() / 2), 1);
    EXPECT_TRUE(d.BtOk->isHidden());
    EXPECT_FALSE(d.ImageQuestion->isHidden());
}

TEST_F(DialogsTest, InstalledHookRunsTheProgramsOwnDialog) {
    InstallGuiDialogs();
    struct Case {
        const char* press; // object name of the button, or "" for Escape
        bool expected;
    };
    // An empty press name stands for Escape, so both No and Escape must answer false.
    for (const Case c : {Case{"BtJa", true}, Case{"BtNein", false}, Case{"", false}}) {
        QString shownText;
        OnModal([&](QWidget* w) {
            shownText = w->findChild<QLabel*>("LabelText")->text();
            if (*c.press)
                w->findChild<QPushButton*>(c.press)->click();
            else {
                QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QApplication::sendEvent(w, &esc);
            }
        });
        // The callback also records the label text, checking that the question reaches the dialog
        // unchanged.
        EXPECT_EQ(AskQuestionDialog("Programm beenden?"), c.expected) << c.press;
        EXPECT_EQ(shownText, "Programm beenden?");
    }
    bool okShownAlone = false;
    // An error shows OK alone with the error picture; checked before the click closes the dialog.
    OnModal([&](QWidget* w) {
        okShownAlone = !w->findChild<QPushButton*>("BtOk")->isHidden() &&
                       w->findChild<QPushButton*>("BtJa")->isHidden() &&
                       !w->findChild<QLabel*>("ImageError")->isHidden();
        w->findChild<QPushButton*>("BtOk")->click();
    });
    ShowErrorDialog("Vorlagedatei nicht gefunden");
    EXPECT_TRUE(okShownAlone);
}

TEST_F(DialogsTest, InstalledHookUsesSystemMessageBoxForConfirm) {
    InstallGuiDialogs();
    QString title;
    OnModal([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        // Clicks the button whose role is Yes rather than one found by text, so the test does not
        // depend on the button captions.
        for (QAbstractButton* b : box->buttons())
            if (box->buttonRole(b) == QMessageBox::YesRole) b->click();
    });
    EXPECT_TRUE(ConfirmBox("Neue Einstellungen speichern ?"));
    EXPECT_EQ(title, "Bestätigung");
}

// An exception that a command let through ends it with a message in the user's language: a table
// error with its own entry, any other as "Internal error" with its (UTF-8) English detail.
TEST_F(DialogsTest, ExceptionInDispatchEndsCommandWithErrorBox) {
    struct Case {
        const char* languageFile; // none: the built-in German texts
        std::function<bool()> dispatch;
        QString shown;
    };
    // The ü is given as UTF-8 bytes split across two literals, because "\xBCb..." in one literal
    // would run the hex escape on into the following letters.
    const auto internal = []() -> bool {
        throw std::runtime_error("counter \xC3\xBC"
                                 "berflow");
    };
    const auto table = []() -> bool {
        throw TableError("/daten: folder not found", tmFolderNotFound, {"/daten"});
    };
    // A thrown value that is no exception class at all must still end in the unknown-error text.
    const auto other = []() -> bool { throw 42; };
    const Case cases[] = {
        {nullptr, internal, QString::fromUtf8("Interner Fehler\n\ncounter überflow")},
        {"Eng_KURIM.lng", internal, QString::fromUtf8("Internal error\n\ncounter überflow")},
        {nullptr, table, "Der Ordner /daten wurde nicht gefunden."},
        {"Eng_KURIM.lng", table, "The folder /daten was not found."},
        {nullptr, other, "Unbekannter Fehler"},
        {"Eng_KURIM.lng", other, "Unknown error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown.toStdString());
        // A fresh folder per case, so the language file written for one case does not carry into
        // the next.
        TempProgramFolder folder;
        if (c.languageFile)
            folder.write("Kurim.ini", QByteArray("[Main]\r\nLanguagefile=") + c.languageFile);
        // Reset after writing Kurim.ini so the language named there is read for this case.
        ResetLanguageState();
        // Created inside the loop so the request count below covers only this case.
        DialogRecorder dialogs;
        EXPECT_FALSE(TApplication::Guarded(c.dispatch));
        // A dispatch that returns true passes through with true and adds no dialog, which the
        // count of one confirms.
        EXPECT_TRUE(TApplication::Guarded([] { return true; }));
        ASSERT_EQ(dialogs.requests.size(), 1u);
        EXPECT_EQ(dialogs.requests[0].kind, DialogKind::ErrorBox);
        EXPECT_EQ(dialogs.requests[0].text, c.shown);
    }
    // Reset after the loop so later tests do not keep the English texts.
    ResetLanguageState();
}

} // namespace
