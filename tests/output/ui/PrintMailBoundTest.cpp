// The mail run of the output window on an output too large for a mail as text: the user is told
// so, as kurim-cli mail and render --text say it, and nothing is mailed.
#include "app/ui/ModalHelper.h"
#include "output/PageRenderer.h"
#include "output/PrintScript.h"
#include "output/ui/Print.h"
#include "support/TestSupport.h"
#include <QSettings>
#include <QToolButton>
#include <gtest/gtest.h>

TEST(PrintMailBound, AnOutputBeyondTheTextImageBoundIsNotMailed) {
    RedirectUserStore();
    QSettings(QStringLiteral("QAN"), QStringLiteral("KURIM")).remove(QStringLiteral("Print"));
    DialogRecorder dialogs;
    TFormPrint* form = InstallOutputWindow();
    int mails = 0;
    form->Mailer = [&](int, const QString&, const QString&, const QStringList&, const QString&) {
        ++mails;
    };
    // A font taller than the page: every line is a page of 70 text rows.
    ClearOutput();
    for (const char* line : {"EMDAkunde@example.org", "EMAM1", "ZE999   Arial"})
        AddOutputLine(QString::fromLatin1(line));
    for (int i = 0; i < kMaxTextImageRows / 70 + 10; ++i)
        AddOutputLine(QStringLiteral("T+Seite %1").arg(i + 1));
    ShowOutput();
    ASSERT_TRUE(form->BtEmail->isVisibleTo(form));
    form->BtEmail->click();
    EXPECT_EQ(mails, 0);
    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_EQ(dialogs.requests[0].kind, DialogKind::ErrorBox);
    EXPECT_TRUE(dialogs.requests[0].text.contains(QString::fromUtf8("zu groß für eine Email")))
        << dialogs.requests[0].text.toStdString();
    EXPECT_TRUE(form->Renderer.TextImage.isEmpty());
    EXPECT_FALSE(form->Busy());
    delete form;
    ClearOutput();
}
