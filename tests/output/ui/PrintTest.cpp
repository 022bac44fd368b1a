// The output window: paging and the page choice, zoom and orientation, print runs with copies and
// cancel, output files, PDF files and the mail run. Print jobs go to a recorder that paints every
// sheet into a picture, so the tests see which page landed on which sheet of which job.
#include "app/Global.h"
#include "app/IniFile.h"
#include "app/ui/ModalHelper.h"
#include "output/PdfMail.h"
#include "output/PrintScript.h"
#include "output/ui/Mail.h"
#include "output/ui/Print.h"
#include "output/ui/Printer.h"
#include "support/TestSupport.h"
#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScreen>
#include <QScrollBar>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QSettings>
#include <gtest/gtest.h>
#include <memory>

namespace {

constexpr int kSheetDpi = 40;

// Paints every sheet into a picture of an A4 sheet at 40 dpi.
class RecordingJobs : public PrintJobs {
public:
    struct Job {
        QString title;
        bool landscape = false;
        std::vector<std::shared_ptr<QImage>> sheets;
    };
    std::vector<Job> jobs;
    int defaultPrinterCalls = 0;
    QString refusal;                        // when set, every job is refused with this text
    std::function<void(int sheet)> onSheet; // called when sheet n (0-based) of a job has begun
    std::function<void()> onEndJob;         // called when a job has ended

    QPainter* StartJob(const QString& title, bool landscape, QString* error) override {
        if (!refusal.isEmpty()) {
            *error = refusal;
            return nullptr;
        }
        jobs.push_back({title, landscape, {}});
        BeginSheet();
        return &painter_;
    }
    bool NewSheet(QString*) override {
        painter_.end();
        BeginSheet();
        return true;
    }
    bool EndJob(QString*) override {
        painter_.end();
        if (onEndJob) onEndJob();
        return true;
    }
    void UseDefaultPrinter() override { ++defaultPrinterCalls; }

private:
    void BeginSheet() {
        Job& job = jobs.back();
        const QSize a4(OutputRound(210 / 25.4 * kSheetDpi), OutputRound(297 / 25.4 * kSheetDpi));
        auto sheet =
            std::make_shared<QImage>(job.landscape ? a4.transposed() : a4, QImage::Format_RGB32);
        sheet->fill(Qt::white);
        sheet->setDotsPerMeterX(OutputRound(kSheetDpi / 0.0254));
        sheet->setDotsPerMeterY(OutputRound(kSheetDpi / 0.0254));
        job.sheets.push_back(sheet);
        painter_.begin(sheet.get());
        if (onSheet) onSheet(int(job.sheets.size()) - 1);
    }
    QPainter painter_;
};

// A body page p carries a grey 20 mm square whose left edge stands 20 + 30 p mm right of the
// margin; every page ends with a page break.
QStringList Pages(int count) {
    QStringList s;
    for (int p = 0; p < count; ++p)
        s << QStringLiteral("XX%1").arg(20 + 30 * p) << QStringLiteral("RE020020")
          << QStringLiteral("PG");
    return s;
}

// The pages whose square shows on a sheet.
QList<int> Marks(const QImage& sheet) {
    QList<int> found;
    const double k = kSheetDpi / 25.4;
    for (int p = 0; p < 6; ++p) {
        const QPoint centre(OutputRound((10 + 20 + 30 * p + 10) * k), OutputRound(20 * k));
        if (sheet.valid(centre) && sheet.pixelColor(centre) == QColor(0xC0, 0xC0, 0xC0)) found << p;
    }
    return found;
}

void Report(const QStringList& lines) {
    ClearOutput();
    for (const QString& l : lines)
        AddOutputLine(l);
    ShowOutput();
}

void Click(QWidget* w, Qt::MouseButton button = Qt::LeftButton, QPoint at = {5, 5}) {
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), button, button,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), button, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QApplication::sendEvent(w, &release);
}

struct Mail {
    int mode;
    QString sender, address;
    QStringList rows;
    QString subject;
};

class PrintWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        RedirectUserStore();
        // Each test starts from the window's first placement, not one a test before it stored.
        QSettings(QStringLiteral("QAN"), QStringLiteral("KURIM")).remove(QStringLiteral("Print"));
        form = InstallOutputWindow();
        auto recorder = std::make_unique<RecordingJobs>();
        jobs = recorder.get();
        form->SetPrintJobs(std::move(recorder));
        ownMailer = form->Mailer;
        form->Mailer = [this](int mode, const QString& sender, const QString& address,
                              const QStringList& rows, const QString& subject) {
            mails.push_back({mode, sender, address, rows, subject});
        };
    }
    void TearDown() override {
        delete form;
        ClearOutput();
    }
    bool CancelShown() const { return form->BtAbbruch->isVisibleTo(form); }

    DialogRecorder dialogs;
    TFormPrint* form = nullptr;
    RecordingJobs* jobs = nullptr;
    std::vector<Mail> mails;
    TFormPrint::MailSink ownMailer;
};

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
