// The output window's mail run, PDF files and reports mailed as PDF.
#include "output/ui/PrintWindowTest.h"

using namespace print_window_test;

namespace {

TEST_F(PrintWindowTest, MailModeDecidesTheButtonAndWhetherMailingStartsAtOnce) {
    const struct {
        int mode;
        bool button;
        bool preview;
    } cases[] = {
        {0, false, true}, {1, true, true}, {2, true, false}, {4, true, false}, {7, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        form->hide();
        mails.clear();
        const int resets = jobs->defaultPrinterCalls;
        Report({"EMDAkunde@example.com", QStringLiteral("EMAM%1").arg(c.mode),
                "EMSAtechnik@firma.de", "EMSUMessbericht", "T+Seite eins", "PG", "T+Seite zwei"});
        EXPECT_EQ(form->BtEmail->isVisibleTo(form), c.button);
        EXPECT_EQ(form->isVisible(), c.preview);
        EXPECT_EQ(jobs->defaultPrinterCalls, resets + (c.preview ? 1 : 0));
        if (c.mode == 1) form->BtEmail->click();
        if (c.mode == 0) {
            EXPECT_TRUE(mails.empty());
            continue;
        }
        ASSERT_EQ(mails.size(), 1u);
        const Mail& m = mails[0];
        EXPECT_EQ(m.mode, c.mode);
        EXPECT_EQ(m.address, "kunde@example.com");
        // Sender and subject come from drawing the pages.
        EXPECT_EQ(m.sender, "technik@firma.de");
        EXPECT_EQ(m.subject, "Messbericht");
        // 70 rows a portrait page; each body starts 10 mm (2 rows) down.
        ASSERT_GT(m.rows.size(), 72);
        EXPECT_EQ(m.rows[2].trimmed(), "Seite eins");
        EXPECT_EQ(m.rows[72].trimmed(), "Seite zwei");
        EXPECT_EQ(form->Renderer.Target, OutputTarget::Preview);
        EXPECT_EQ(form->ShownPage, 0);
        EXPECT_FALSE(CancelShown());
    }
}

TEST_F(PrintWindowTest, NoRunNestsInAMailingAndAReportToMailDuringARunIsMailedAfterIt) {
    const TFormPrint::MailSink record = form->Mailer;
    // The mail program may keep the window processing events for a while: a second press on the
    // mail button then sends nothing twice, and no print run starts inside the mailing.
    Report({"EMDAkunde@example.com", "EMAM1", "T+Seite eins"});
    form->Mailer = [&](int mode, const QString& sender, const QString& address,
                       const QStringList& rows, const QString& subject) {
        record(mode, sender, address, rows, subject);
        form->BtEmail->click();
        form->BtDruckAlle->click();
    };
    form->BtEmail->click();
    EXPECT_EQ(mails.size(), 1u);
    EXPECT_TRUE(jobs->jobs.empty());
    EXPECT_FALSE(form->Busy());

    // A report that asks to be mailed at once while a print run is in progress is mailed when
    // the run has ended, not dropped.
    form->Mailer = record;
    mails.clear();
    Report(Pages(3));
    jobs->onSheet = [&](int sheet) {
        if (sheet == 1)
            QTimer::singleShot(0, form, [] {
                Report({"EMDAkunde@example.com", "EMAM4", "EMSUBericht", "T+Nachzügler"});
            });
    };
    form->BtDruckAlle->click();
    ASSERT_EQ(jobs->jobs.size(), 1u);
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].mode, 4);
    EXPECT_EQ(mails[0].subject, "Bericht");
    ASSERT_GT(mails[0].rows.size(), 2);
    EXPECT_EQ(mails[0].rows[2].trimmed(), QString::fromUtf8("Nachzügler"));
    EXPECT_FALSE(form->Busy());
    EXPECT_EQ(form->Renderer.Target, OutputTarget::Preview);
}

TEST_F(PrintWindowTest, TheMailButtonOpensTheAssistantWithTheTextOfAllPages) {
    form->Mailer = ownMailer; // the program's own: the mail assistant
    Report({"EMDAkunde@example.com", "EMAM1", "EMSUMessbericht", "T+Seite eins", "PG",
            "T+Seite zwei"});
    ASSERT_TRUE(form->isVisible());
    QString caption, recipient, subject, text;
    OnModal([&](QWidget* w) {
        auto* mail = qobject_cast<TFormMail*>(w);
        if (!mail) return;
        caption = mail->windowTitle();
        recipient = mail->EditZiel->text();
        subject = mail->EditBetreff->text();
        text = mail->memotext->toPlainText();
        mail->reject();
    });
    form->BtEmail->click();
    EXPECT_EQ(caption, "Mail Assistent");
    EXPECT_EQ(recipient, "kunde@example.com");
    EXPECT_EQ(subject, "Messbericht");
    const QStringList rows = text.split('\n');
    ASSERT_GT(rows.size(), 72);
    EXPECT_EQ(rows[2].trimmed(), "Seite eins");
    EXPECT_EQ(rows[72].trimmed(), "Seite zwei");
}

TEST_F(PrintWindowTest, AMailRunRefusesAnAddressWithoutAtSign) {
    for (const QString& address : {QString(), QStringLiteral("kunde.example.com")}) {
        for (int mode : {1, 4}) {
            SCOPED_TRACE(address.toStdString() + " mode " + std::to_string(mode));
            dialogs.requests.clear();
            Report({"EMDA" + address, QStringLiteral("EMAM%1").arg(mode), "T+Seite eins"});
            if (mode == 1) form->BtEmail->click();
            EXPECT_EQ(
                dialogs.texts(),
                QStringList{QString::fromUtf8("Keine gültige Email-Adresse (") + address + ")"});
            EXPECT_EQ(dialogs.requests.back().kind, DialogKind::ErrorBox);
            EXPECT_TRUE(mails.empty());
            EXPECT_TRUE(form->Renderer.TextImage.isEmpty()); // no text image is made
            EXPECT_FALSE(form->Busy());
        }
    }
}

TEST_F(PrintWindowTest, PdfButtonWritesEveryPageAndACancelLeavesAnOlderFileAlone) {
    QTemporaryDir dir;
    const QString path = dir.filePath("bericht.pdf");
    Report(Pages(3));
    dialogs.answers = {{true, path}};
    form->BtPdf->click();
    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_EQ(dialogs.requests[0].suffix, "pdf");
    QFile pdf(path);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    const QByteArray bytes = pdf.readAll();
    pdf.close();
    EXPECT_TRUE(bytes.startsWith("%PDF"));
    int pages = 0;
    for (auto it = QRegularExpression("/Type\\s*/Page[^s]").globalMatch(QString::fromLatin1(bytes));
         it.hasNext(); it.next())
        ++pages;
    EXPECT_EQ(pages, 3);

    // Cancelled before the first page: the file of the earlier run stays, no error is shown.
    dialogs.requests.clear();
    dialogs.answers = {{true, path}};
    QTimer::singleShot(0, form->BtAbbruch, &QToolButton::click);
    form->BtPdf->click();
    EXPECT_EQ(dialogs.requests.size(), 1u);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_EQ(pdf.readAll(), bytes);
    EXPECT_FALSE(form->Busy());
    EXPECT_FALSE(CancelShown());
}

// The PDF file and the PDF mail are drawn beside the window: while one long page is drawn, the
// window thread goes on with its events and the status line follows the worker.
TEST_F(PrintWindowTest, PdfAndPdfMailAreDrawnBesideTheWindow) {
    TempProgramFolder folder(false);
    MailStandIn mail;
    IniFile ini(SettingsFilePath());
    ini.WriteString("Mail", "PdfMode", "send");
    ini.Save();
    // One page of cells drawn over each other: far more drawing than one page usually takes.
    QStringList script{"EMDAkunde@example.de", "ZE008   Arial"};
    for (int i = 0; i < 30000; ++i)
        script << "XY01000100"
               << "TL030Zeile " + QString::number(i);
    Report(script);
    ASSERT_EQ(form->Document().PageCount(), 1);
    QTemporaryDir dir;
    for (QToolButton* button : {form->BtPdf, form->BtPdfEmail}) {
        int ticks = 0;
        QStringList status;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            // While the page is drawn (the status line goes before the mail program starts).
            if (!form->LabelStatus->isVisibleTo(form)) return;
            ++ticks;
            status << form->LabelStatus->text();
        });
        timer.start(5);
        dialogs.answers = {{true, dir.filePath("bericht.pdf")}};
        button->click();
        timer.stop();
        EXPECT_GE(ticks, 3) << button->objectName().toStdString();
        EXPECT_TRUE(
            status.contains(button == form->BtPdf ? "PDF: Seite 1/1" : "PDF-Email: Seite 1/1"))
            << status.join('|').toStdString();
        EXPECT_FALSE(form->Busy());
    }
    QFile pdf(dir.filePath("bericht.pdf"));
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_EQ(PdfPageCount(pdf.readAll()), 1);
    EXPECT_EQ(mail.args().last(), "kunde@example.de");
    EXPECT_TRUE(mail.input().contains("Content-Type: application/pdf"));
    EXPECT_EQ(dialogs.requests.size(), 1u) << dialogs.texts().join('|').toStdString();
}

} // namespace

TEST_F(PrintWindowTest, ReportAsPdfMailShowsWhenItsProgramIsThereAndSendsThePdf) {
    TempProgramFolder folder(false);
    MailStandIn mail;
    IniFile ini(SettingsFilePath());
    ini.WriteString("Mail", "PdfMode", "send");
    ini.WriteString("Mail", "SendCommand", "/nonexistent/kurim-sendmail");
    ini.Save();
    Report(QStringList{"EMDAkunde@example.de"} + Pages(2));
    EXPECT_FALSE(form->BtPdfEmail->isVisibleTo(form));

    ini.WriteString("Mail", "SendCommand", mail.dir() + "sendmail -i --");
    ini.Save();
    Report(QStringList{"EMDAkunde@example.de"} + Pages(2));
    ASSERT_TRUE(form->BtPdfEmail->isVisibleTo(form));
    EXPECT_EQ(form->BtPdfEmail->text(), "Report als PDF-Email");
    EXPECT_EQ(form->BtPdfEmail->toolTip(), "Report als PDF-Email");
    form->BtPdfEmail->click();
    EXPECT_TRUE(dialogs.requests.empty()) << dialogs.texts().join('|').toStdString();
    EXPECT_EQ(mail.args().last(), "kunde@example.de");
    const QByteArray message = mail.input();
    // Neither a loaded file nor a report's table names this output.
    EXPECT_TRUE(message.contains("Content-Type: application/pdf; name=\"KURIM.pdf\""));
    const qsizetype body = message.indexOf("\n\n", message.indexOf("application/pdf")) + 2;
    EXPECT_EQ(
        PdfPageCount(QByteArray::fromBase64(message.mid(body, message.lastIndexOf("\n--") - body))),
        2);
    EXPECT_FALSE(form->Busy());

    // A report names its table, a loaded file itself; the name goes with the output shown.
    const auto attachment = [&] {
        mail.forget();
        form->BtPdfEmail->click();
        const QByteArray m = mail.input();
        const qsizetype at = m.indexOf("filename=\"");
        return at < 0 ? QByteArray("(none)") : m.mid(at + 10, m.indexOf('"', at + 10) - at - 10);
    };
    SetReportTable("/daten/MESSUNG.DBF");
    Report(QStringList{"EMDAkunde@example.de"} + Pages(1));
    EXPECT_EQ(attachment(), "MESSUNG.pdf");
    folder.write("bericht.pmt", "EMDAkunde@example.de\r\nT+eins\r\n");
    form->LoadFile(folder.file("bericht.pmt"));
    EXPECT_EQ(attachment(), "bericht.pdf");
    Report(QStringList{"EMDAkunde@example.de"} + Pages(1));
    EXPECT_EQ(attachment(), "KURIM.pdf");
}
