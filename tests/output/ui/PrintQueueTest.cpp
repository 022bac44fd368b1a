// Printing to a print queue: the output window hands its jobs to the print system itself and
// tells the user what became of them. A recording print system stands in for CUPS.
#include "app/DialogHook.h"
#include "app/ui/ModalHelper.h"
#include "output/PrintScript.h"
#include "output/PrintSystem.h"
#include "output/ui/Print.h"
#include "output/ui/Printer.h"
#include "support/TestSupport.h"
#include <QFile>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

namespace {

class RecordingPrintSystem : public PrintSystem {
public:
    struct Submission {
        QString queue, title;
        QByteArray pdf;
        PrintOptions options;
    };
    Printer printer = Printer::Accepting;
    bool refuse = false;
    Job state = Job::Done;
    std::vector<Submission> submissions;
    int stateQuestions = 0;

    Printer CheckPrinter(const QString&) override { return printer; }
    int Submit(const QString& queue, const QString& pdfPath, const QString& title,
               const PrintOptions& options, QString* error) override {
        if (refuse) {
            *error = "client-error-not-possible";
            return 0;
        }
        QFile f(pdfPath);
        f.open(QIODevice::ReadOnly);
        submissions.push_back({queue, title, f.readAll(), options});
        return int(submissions.size()) + 100;
    }
    Job JobState(int) override {
        ++stateQuestions;
        return state;
    }
};

class PrintQueueTest : public ::testing::Test {
protected:
    void SetUp() override {
        RedirectUserStore();
        QSettings(QStringLiteral("QAN"), QStringLiteral("KURIM")).remove(QStringLiteral("Print"));
        form = InstallOutputWindow();
        auto owned = std::make_unique<RecordingPrintSystem>();
        system = owned.get();
        auto jobs = std::make_unique<SystemPrintJobs>(std::move(owned));
        jobs->Queue = [] { return QStringLiteral("Buero"); };
        form->SetPrintJobs(std::move(jobs));
        ClearOutput();
        for (const char* line : {"TIKessel 3", "T+eins", "PG", "T+zwei", "PG", "T+drei"})
            AddOutputLine(QString::fromLatin1(line));
        ShowOutput();
    }
    void TearDown() override {
        SetClockHook({});
        delete form;
        ClearOutput();
    }
    DialogRecorder dialogs;
    TFormPrint* form = nullptr;
    RecordingPrintSystem* system = nullptr;
};

TEST_F(PrintQueueTest, EveryCopyIsAPdfJobOfTheRunsPages) {
    form->EditKopien->setValue(2);
    form->BtDruckAlle->click();
    EXPECT_TRUE(dialogs.requests.empty()) << dialogs.texts().join('|').toStdString();
    ASSERT_EQ(system->submissions.size(), 2u);
    for (const auto& s : system->submissions) {
        EXPECT_EQ(s.queue, "Buero");
        EXPECT_EQ(s.title, "Kessel 3");
        EXPECT_EQ(PdfPageCount(s.pdf), 3);
        EXPECT_TRUE(s.options.contains({"sides", "one-sided"}));
    }
    system->submissions.clear();
    form->EditKopien->setValue(1);
    form->ButtonPrint->click();
    ASSERT_EQ(system->submissions.size(), 1u);
    EXPECT_EQ(PdfPageCount(system->submissions[0].pdf), 1);
}

TEST_F(PrintQueueTest, TheFateOfTheJobsIsTold) {
    using P = PrintSystem::Printer;
    using J = PrintSystem::Job;
    const struct {
        const char* name;
        P printer;
        bool refuse;
        J state;
        QString message; // empty: none
        size_t submitted;
    } cases[] = {
        {"accepted and printed", P::Accepting, false, J::Done, {}, 1},
        {"queue not accepting", P::NotAccepting, false, J::Done,
         "Der Drucker Buero nimmt keine Aufträge an.", 0},
        {"print system silent", P::NoAnswer, false, J::Done, "Das Drucksystem antwortet nicht.", 0},
        {"refused at submission", P::Accepting, true, J::Done,
         "Der Druckauftrag wurde vom Drucksystem abgebrochen (Buero).", 0},
        {"cancelled afterwards", P::Accepting, false, J::Cancelled,
         "Der Druckauftrag wurde vom Drucksystem abgebrochen (Buero).", 1},
        {"still waiting after 30 s", P::Accepting, false, J::Waiting,
         "Der Druckauftrag wartet in der Warteschlange von Buero.", 1},
        {"still printing after 30 s", P::Accepting, false, J::Printing, {}, 1},
    };
    // Every reading of the clock is ten seconds later than the one before.
    QDateTime clock = QDateTime::currentDateTime();
    SetClockHook([&clock] { return clock = clock.addSecs(10); });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs.requests.clear();
        system->submissions.clear();
        system->printer = c.printer;
        system->refuse = c.refuse;
        system->state = c.state;
        form->ButtonPrint->click();
        EXPECT_EQ(system->submissions.size(), c.submitted);
        if (c.message.isEmpty()) {
            EXPECT_TRUE(dialogs.requests.empty()) << dialogs.texts().join('|').toStdString();
        } else {
            ASSERT_EQ(dialogs.requests.size(), 1u);
            EXPECT_EQ(dialogs.requests[0].kind, DialogKind::ErrorBox);
            EXPECT_EQ(dialogs.requests[0].text, c.message);
        }
        EXPECT_FALSE(form->Busy());
        EXPECT_TRUE(form->ButtonPrint->isVisibleTo(form));
    }
}

TEST(PrinterJobOptions, GreyFromTheSetUpGoesWithTheJob) {
    // A PDF printer keeps its settings whatever printers this machine has (it knows no two-sided
    // printing, so that stays one-sided here).
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setColorMode(QPrinter::GrayScale);
    const PrintOptions o = PrinterJobOptions(printer);
    EXPECT_TRUE(o.contains({"sides", "one-sided"}));
    EXPECT_TRUE(o.contains({"print-color-mode", "monochrome"}));
    // The run makes its copies and turns its sheets itself.
    for (const auto& [name, value] : o)
        EXPECT_FALSE(name == "copies" || name == "landscape" || name == "page-ranges")
            << name.data();
    printer.setDuplex(QPrinter::DuplexNone);
    printer.setColorMode(QPrinter::Color);
    EXPECT_EQ(PrinterJobOptions(printer), PrintOptions({{"sides", "one-sided"}}));
}

TEST(RunTimeLimited, AHangingCallIsLeftBehindAndCountsAsNoAnswer) {
    auto release = std::make_shared<std::atomic<bool>>(false);
    const auto answer = RunTimeLimited<int>(
        [release] {
            while (!release->load())
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return 1;
        },
        50);
    EXPECT_FALSE(answer.has_value());
    release->store(true);
    EXPECT_EQ(RunTimeLimited<int>([] { return 7; }, 10000), 7);
}

} // namespace
