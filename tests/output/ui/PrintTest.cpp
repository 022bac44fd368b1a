// The output window: paging and the page choice, zoom and orientation, print runs with copies and
// cancel, output files. Print jobs go to a recorder that paints every sheet into a picture, so
// the tests see which page landed on which sheet of which job.
#include "output/ui/PrintWindowTest.h"

using namespace print_window_test;

namespace {

TEST_F(PrintWindowTest, PageButtonsFollowThePageAndThePageChoiceStaysWithinTheOutput) {
    Report(Pages(1));
    ASSERT_TRUE(form->isVisible());
    EXPECT_EQ(form->EditSeite->text(), "1/1");
    EXPECT_FALSE(form->ButtonSeitezur->isEnabled());
    EXPECT_FALSE(form->ButtonSeiteVor->isEnabled());

    Report(Pages(3));
    EXPECT_EQ(form->EditSeite->text(), "1/3");
    EXPECT_FALSE(form->ButtonSeitezur->isEnabled());
    form->ButtonSeiteVor->click();
    form->ButtonSeiteVor->click();
    EXPECT_EQ(form->EditSeite->text(), "3/3");
    EXPECT_EQ(form->ShownPage, 2);
    EXPECT_TRUE(form->ButtonSeitezur->isEnabled());
    EXPECT_FALSE(form->ButtonSeiteVor->isEnabled());
    form->ButtonSeitezur->click();
    EXPECT_EQ(form->EditSeite->text(), "2/3");

    // The answer of the prompt, read leniently, and the page shown afterwards (1-based).
    const struct {
        bool ok;
        QString answer;
        QString shown;
    } cases[] = {{true, "3", "3/3"},          {true, "0", "1/3"},   {true, "Seite 2", "2/3"},
                 {true, "abc", "1/3"},        {true, "999", "3/3"}, {false, "1", "3/3"},
                 {true, "-2147483648", "1/3"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer.toStdString());
        const QString before = form->EditSeite->text().section('/', 0, 0);
        dialogs.requests.clear();
        dialogs.answers = {{c.ok, c.answer}};
        Click(form->EditSeite);
        ASSERT_EQ(dialogs.requests.size(), 1u);
        EXPECT_EQ(dialogs.requests[0].kind, DialogKind::InputText);
        EXPECT_EQ(dialogs.requests[0].caption, "Neue Seite wählen");
        EXPECT_EQ(dialogs.requests[0].text, "Seite (max 3)");
        EXPECT_EQ(dialogs.requests[0].initial, before);
        EXPECT_EQ(form->EditSeite->text(), c.shown);
    }
}

TEST_F(PrintWindowTest, EveryCopyIsAJobOfItsOwnWithTheChosenPages) {
    const struct {
        const char* name;
        std::function<void()> run;
        std::vector<QList<int>> expected; // per job: the page on each sheet
    } cases[] = {
        {"all pages, two copies",
         [this] {
             form->EditKopien->setValue(2);
             form->BtDruckAlle->click();
         },
         {{0, 1, 2}, {0, 1, 2}}},
        {"shown page, two copies",
         [this] {
             form->EditKopien->setValue(2);
             form->ButtonPrint->click();
         },
         {{1}, {1}}},
        {"no copies count as one", [this] { form->PrintRun(true, 0); }, {{0, 1, 2}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Report(QStringList{"TIKessel 3", "ORL"} + Pages(3));
        form->ButtonSeiteVor->click();
        jobs->jobs.clear();
        c.run();
        ASSERT_EQ(jobs->jobs.size(), c.expected.size());
        for (size_t j = 0; j < c.expected.size(); ++j) {
            const auto& job = jobs->jobs[j];
            EXPECT_EQ(job.title, "Kessel 3");
            EXPECT_TRUE(job.landscape);
            ASSERT_EQ(job.sheets.size(), size_t(c.expected[j].size()));
            for (size_t s = 0; s < job.sheets.size(); ++s)
                EXPECT_EQ(Marks(*job.sheets[s]), QList<int>{c.expected[j][s]}) << "sheet " << s;
        }
        // The preview comes back with the page shown before.
        EXPECT_EQ(form->ShownPage, 1);
        EXPECT_EQ(form->EditSeite->text(), "2/3");
        EXPECT_EQ(form->Renderer.Target, OutputTarget::Preview);
        EXPECT_FALSE(CancelShown());
        EXPECT_FALSE(form->Busy());
    }
}

TEST_F(PrintWindowTest, CancelStopsBeforeTheNextPageAndTheNextCopy) {
    Report(Pages(5));
    form->ButtonSeiteVor->click();
    form->ButtonSeiteVor->click();
    form->EditKopien->setValue(2);
    bool cancelShownDuringRun = false;
    // The click waits until the run lets events through.
    jobs->onSheet = [&](int sheet) {
        if (sheet != 0) return;
        cancelShownDuringRun = CancelShown();
        QTimer::singleShot(0, form->BtAbbruch, &QToolButton::click);
    };
    form->BtDruckAlle->click();
    // Pressed as the job began: taken before page 0 is drawn, and no second copy follows.
    EXPECT_TRUE(cancelShownDuringRun);
    ASSERT_EQ(jobs->jobs.size(), 1u);
    ASSERT_EQ(jobs->jobs[0].sheets.size(), 1u);
    EXPECT_TRUE(Marks(*jobs->jobs[0].sheets[0]).isEmpty());

    // Pressed while page 0 is drawn (the click is posted when the second sheet begins).
    jobs->jobs.clear();
    jobs->onSheet = [&](int sheet) {
        if (sheet == 1) QTimer::singleShot(0, form->BtAbbruch, &QToolButton::click);
    };
    form->BtDruckAlle->click();
    ASSERT_EQ(jobs->jobs.size(), 1u);
    ASSERT_EQ(jobs->jobs[0].sheets.size(), 2u);
    EXPECT_EQ(Marks(*jobs->jobs[0].sheets[0]), QList<int>{0});
    EXPECT_TRUE(Marks(*jobs->jobs[0].sheets[1]).isEmpty());
    EXPECT_EQ(form->EditSeite->text(), "3/5");
    EXPECT_FALSE(CancelShown());
    EXPECT_FALSE(form->LabelStatus->isVisibleTo(form));

    // Pressed while the last page of the first copy is drawn: the second copy never starts, not
    // even with an empty sheet.
    jobs->jobs.clear();
    jobs->onSheet = nullptr;
    jobs->onEndJob = [&] {
        if (jobs->jobs.size() == 1) QTimer::singleShot(0, form->BtAbbruch, &QToolButton::click);
    };
    form->BtDruckAlle->click();
    ASSERT_EQ(jobs->jobs.size(), 1u);
    EXPECT_EQ(jobs->jobs[0].sheets.size(), 5u);
    EXPECT_FALSE(form->Busy());
}

TEST_F(PrintWindowTest, APrinterThatRefusesTheJobIsReportedAndTheWindowRecovers) {
    Report(Pages(2));
    jobs->refusal = "Der Drucker \"Büro\" hat den Druckauftrag abgelehnt.";
    form->BtDruckAlle->click();
    EXPECT_EQ(dialogs.texts(), QStringList{jobs->refusal});
    EXPECT_EQ(dialogs.requests.back().kind, DialogKind::ErrorBox);
    EXPECT_TRUE(jobs->jobs.empty());
    EXPECT_FALSE(form->Busy());
    EXPECT_FALSE(CancelShown());
    EXPECT_EQ(form->Renderer.Target, OutputTarget::Preview);
}

TEST_F(PrintWindowTest, ThePrinterSetUpWaitsUntilTheRunningJobHasEnded) {
    // The main window's menu stays usable during a print run; the job keeps its printer.
    Report(Pages(3));
    jobs->onSheet = [this](int sheet) {
        if (sheet != 1) return;
        form->BtSetupClick();
        ASSERT_EQ(dialogs.requests.size(), 1u);
        EXPECT_EQ(dialogs.requests[0].kind, DialogKind::InfoBox);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    };
    form->BtDruckAlle->click();
    ASSERT_EQ(jobs->jobs.size(), 1u);
    EXPECT_EQ(jobs->jobs[0].sheets.size(), 3u);
}

TEST_F(PrintWindowTest, ALargeFileLoadsWhileTheWindowGoesOnAndACancelKeepsTheOutputShown) {
    QTemporaryDir dir;
    const QString path = dir.filePath("gross.pmt");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QByteArray page;
        for (int line = 0; line < 60; ++line)
            page += "T+Messwerte 20,5 21,3 0,0 123,4 567,8 9,9 1,23 45,6 " +
                    QByteArray::number(line) + "\r\n";
        for (int p = 0; p < 5000; ++p)
            f.write(page + "PG\r\n");
    }
    Report(Pages(2));
    // A timer of the window thread goes on while the file is read and collected.
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&ticks] { ++ticks; });
    tick.start(5);
    QTimer::singleShot(0, form, [this] { form->BtAbbruchClick(); });
    form->LoadFile(path);
    EXPECT_EQ(form->Document().LastPage, 1);
    EXPECT_FALSE(form->Busy());

    form->LoadFile(path);
    EXPECT_EQ(form->Document().LastPage, 4999);
    EXPECT_EQ(form->EditSeite->text(), "1/5000");
    EXPECT_GT(ticks, 0);
    EXPECT_FALSE(form->Busy());
    EXPECT_TRUE(dialogs.requests.empty()) << dialogs.texts().join('|').toStdString();
}

TEST_F(PrintWindowTest, SavedOutputReloadsInPortraitUnderTheCaptionAusgabe) {
    QTemporaryDir dir;
    const QString saved = dir.filePath("bericht.pmt");
    Report(QStringList{"TIKessel 3", "ORL", "EMAM1", "EMDAkunde@example.com"} + Pages(2));
    EXPECT_EQ(form->windowTitle(), "Ausgabe - Kessel 3");
    EXPECT_TRUE(form->BtLandscape->isChecked());
    EXPECT_TRUE(form->BtEmail->isVisibleTo(form));

    dialogs.answers = {{true, saved}};
    form->BtSave->click();
    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_EQ(dialogs.requests[0].kind, DialogKind::SaveFile);
    EXPECT_TRUE(dialogs.requests[0].filter.startsWith("Druckdateien (*.pmt)"));
    EXPECT_EQ(dialogs.requests[0].suffix, "pmt");
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().endsWith("PG\r\n"));

    QFile byHand(dir.filePath("hand.pmt"));
    ASSERT_TRUE(byHand.open(QIODevice::WriteOnly));
    byHand.write("TIAnlage S\xFC"
                 "d\r\nORL\r\nT+eins\r\nPG\r\nT+zwei\r\n");
    byHand.close();

    const struct {
        QString path;
        QString caption;
        bool landscape;
        QString page;
        bool error;
    } cases[] = {
        {saved, "AUSGABE", false, "1/2", false},
        {byHand.fileName(), QString::fromUtf8("Ausgabe - Anlage Süd"), true, "1/2", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        form->hide();
        form->EditKopien->setValue(4);
        dialogs.requests.clear();
        dialogs.answers = {{true, c.path}};
        form->BtLoad->click();
        ASSERT_GE(dialogs.requests.size(), 1u);
        EXPECT_EQ(dialogs.requests[0].kind, DialogKind::OpenFile);
        EXPECT_EQ(dialogs.requests.size(), c.error ? 2u : 1u);
        EXPECT_TRUE(form->isVisible());
        EXPECT_EQ(form->windowTitle(), c.caption);
        EXPECT_EQ(form->BtLandscape->isChecked(), c.landscape);
        EXPECT_EQ(form->BtPortrait->isChecked(), !c.landscape);
        EXPECT_EQ(form->Renderer.Landscape, c.landscape);
        EXPECT_EQ(form->EditSeite->text(), c.page);
        EXPECT_EQ(form->Copies(), 1);
        // Loading is no report: the mail button stays as it was and nothing is mailed.
        EXPECT_TRUE(form->BtEmail->isVisibleTo(form));
        EXPECT_TRUE(mails.empty());
    }
}

TEST_F(PrintWindowTest, AFileThatIsNoOutputFileIsRefusedAndTheShownOutputStays) {
    QTemporaryDir dir;
    const auto write = [&](const char* name, const QByteArray& bytes) {
        QFile f(dir.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return f.fileName();
    };
    const struct {
        QString path;
        QString message;
    } cases[] = {
        {write("bild.png", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)),
         "Die Datei ist keine Ausgabedatei: " + dir.filePath("bild.png")},
        {write("brief.txt", "Sehr geehrte Damen und Herren,\r\nT+\r\n"),
         "Die Datei ist keine Ausgabedatei: " + dir.filePath("brief.txt")},
        {dir.filePath("fehlt.pmt"),
         "Die Datei " + dir.filePath("fehlt.pmt") + " wurde nicht gefunden."},
    };
    Report(QStringList{"TIKessel 3", "ORL"} + Pages(3));
    form->ButtonSeiteVor->click();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        dialogs.requests.clear();
        dialogs.answers = {{true, c.path}};
        form->BtLoad->click();
        ASSERT_EQ(dialogs.requests.size(), 2u);
        EXPECT_EQ(dialogs.requests[1].kind, DialogKind::ErrorBox);
        EXPECT_EQ(dialogs.requests[1].text, c.message);
        EXPECT_EQ(form->Document().PageCount(), 3);
        EXPECT_EQ(form->windowTitle(), "Ausgabe - Kessel 3");
        EXPECT_TRUE(form->Renderer.Landscape);
        EXPECT_EQ(form->EditSeite->text(), "2/3");
    }
}

TEST_F(PrintWindowTest, ThePageFieldHoldsTheLargestPageCount) {
    for (const int count : {3, 1234}) {
        Report(Pages(count));
        form->ShownPage = count - 1;
        form->PageDisplay();
        const QString shown = form->EditSeite->text();
        EXPECT_EQ(shown, QStringLiteral("%1/%1").arg(count));
        // The whole text fits beside the frame and the margins of the field.
        EXPECT_GE(form->EditSeite->width(),
                  form->EditSeite->fontMetrics().horizontalAdvance(shown) + 8);
    }
}

TEST_F(PrintWindowTest, PreviewSizeFollowsZoomAndOrientationAndAClickCentresThePoint) {
    Report(Pages(2));
    form->resize(700, 500);
    QApplication::processEvents();
    ASSERT_EQ(form->Image1->logicalDpiX(), 96);
    EXPECT_EQ(form->Image1->width(), OutputRound(210 * 96 / 25.4 * 0.8) + 6); // zoom 80 at start

    form->btzoom120->click();
    form->BtLandscape->click();
    QApplication::processEvents();
    EXPECT_EQ(form->Image1->width(), 1353);
    EXPECT_EQ(form->Image1->height(), OutputRound(210 * 96 / 25.4 * 1.2) + 6);
    EXPECT_EQ(form->Image1->x(), 0);

    // A left click near the lower right corner brings that corner to the middle as far as the
    // scroll range allows; other buttons leave the view alone.
    QScrollBar* h = form->ScrollBox1->horizontalScrollBar();
    QScrollBar* v = form->ScrollBox1->verticalScrollBar();
    const QSize view = form->ScrollBox1->viewport()->size();
    const QPoint corner(1300, 900);
    Click(form->Image1, Qt::RightButton, corner);
    EXPECT_EQ(h->value(), 0);
    EXPECT_EQ(v->value(), 0);
    Click(form->Image1, Qt::LeftButton, corner);
    EXPECT_EQ(h->value(), std::min(h->maximum(), corner.x() - view.width() / 2));
    EXPECT_EQ(v->value(), std::min(v->maximum(), corner.y() - view.height() / 2));
    EXPECT_GT(h->value(), 0);
    EXPECT_GT(v->value(), 0);

    // A page narrower than the window stands in its middle.
    form->BtZoom60->click();
    form->resize(1200, 900);
    QApplication::processEvents();
    const int width = form->Image1->width();
    EXPECT_EQ(width, OutputRound(297 * 96 / 25.4 * 0.6) + 6);
    EXPECT_EQ(form->Image1->x(), (form->ScrollBox1->viewport()->width() - width) / 2);
}

TEST_F(PrintWindowTest, ToolBarButtonsNeverOverlapAndTheWholeBarShowsAtTheStartSize) {
    // Every visible control of the tool bar, in the window's coordinates.
    const auto controls = [this] {
        QList<QRect> rects;
        for (QWidget* w : form->PanelTool->findChildren<QWidget*>())
            if (w->isVisibleTo(form) && (qobject_cast<QToolButton*>(w) || w == form->EditKopien ||
                                         w == form->LabelKopien || w == form->EditSeite))
                rects << QRect(w->mapTo(form, QPoint(0, 0)), w->size());
        return rects;
    };
    const auto check = [&](const char* what, bool wholeBar) {
        SCOPED_TRACE(what);
        QApplication::processEvents();
        const QList<QRect> rects = controls();
        for (int i = 0; i < rects.size(); ++i)
            for (int j = i + 1; j < rects.size(); ++j)
                EXPECT_FALSE(rects[i].intersects(rects[j])) << i << " " << j;
        for (QToolButton* b : form->PanelTool->findChildren<QToolButton*>())
            if (b->isVisibleTo(form))
                EXPECT_GE(b->width(), b->fontMetrics().horizontalAdvance(b->text()))
                    << b->objectName().toStdString();
        // A window as wide as the bar shows all of it; at the start the window takes that
        // width unless the screen, less the window's frame, is narrower.
        const int bar = form->PanelTool->sizeHint().width();
        const int screen = form->screen()->availableGeometry().width() -
                           (form->frameGeometry().width() - form->width());
        if (wholeBar) EXPECT_GE(form->width(), std::min(bar, screen));
        if (wholeBar && form->width() >= bar)
            for (const QRect& r : rects)
                EXPECT_LT(r.right(), form->width());
    };
    // The whole bar: "Report als PDF-Email" shows only when its mail program is found, so the
    // test brings a stand-in instead of relying on the machine's xdg-email.
    TempProgramFolder folder(false);
    MailStandIn mailPrograms;
    Report(QStringList{"EMAM1"} + Pages(1));
    ASSERT_TRUE(form->BtEmail->isVisibleTo(form));
    ASSERT_TRUE(form->BtPdfEmail->isVisibleTo(form));
    check("start size, with the mail buttons", true);
    // A window narrower than its tool bar cuts the bar at the right instead of squeezing it.
    form->resize(600, 500);
    check("narrow window", false);
    // The cut-off buttons are reached by scrolling the bar.
    QScrollBar* scroll = form->ToolHolder->horizontalScrollBar();
    ASSERT_TRUE(scroll->isVisible());
    scroll->setValue(scroll->maximum());
    QApplication::processEvents();
    const QRect mail(form->BtPdfEmail->mapTo(form, QPoint(0, 0)), form->BtPdfEmail->size());
    EXPECT_LE(mail.right(), form->width());
    EXPECT_GE(mail.left(), 0);
    EXPECT_LE(form->ToolHolder->geometry().bottom(), form->ScrollBox1->geometry().top());
    form->BtEmail->setVisible(false);
    form->resize(1400, 500);
    form->BtEmail->setVisible(true);
    check("mail button shown later", true);
}

TEST_F(PrintWindowTest, EnterClosesTheWindowAndTheOutputComesBackWithTheNextShow) {
    for (int key : {Qt::Key_Return, Qt::Key_Enter}) {
        Report(Pages(3));
        form->ButtonSeiteVor->click();
        ASSERT_TRUE(form->isVisible());
        const int resets = jobs->defaultPrinterCalls;
        form->EditKopien->setFocus();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(form->EditKopien, &press);
        EXPECT_FALSE(form->isVisible());
        // Closing puts the printer choice back to the default; the output stays.
        EXPECT_EQ(jobs->defaultPrinterCalls, resets + 1);
        EXPECT_EQ(CurrentOutput().PageCount(), 3);
        form->show();
        EXPECT_EQ(form->EditSeite->text(), "1/3");
    }
    // Position and size survive into the next run.
    form->setGeometry(40, 50, 700, 480);
    form->close();
    TFormPrint next;
    EXPECT_EQ(next.geometry(), QRect(40, 50, 700, 480));
}

} // namespace
