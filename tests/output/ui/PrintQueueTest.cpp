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
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Stands in for the print system. It answers every printer check with `printer`, refuses
// submissions while `refuse` is set, records each accepted PDF with its queue, title and options,
// and reports every job as `state`.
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

    // The queue name is ignored, so each case of a test sets the answer for whichever printer the
    // run asks about.
    Printer CheckPrinter(const QString&) override { return printer; }
    // A refusal writes the error text and returns 0 without recording anything, so the "refused at
    // submission" case expects no submissions.
    int Submit(const QString& queue, const QString& pdfPath, const QString& title,
               const PrintOptions& options, QString* error) override {
        if (refuse) {
            *error = "client-error-not-possible";
            return 0;
        }
        // The PDF bytes are kept rather than the path, so the tests can count pages with
        // PdfPageCount after the run.
        QFile f(pdfPath);
        f.open(QIODevice::ReadOnly);
        submissions.push_back({queue, title, f.readAll(), options});
        // Job ids are the submission count plus 100: the first job is 101 and the second is 102.
        // That keeps them apart from the 0 that a refusal returns.
        return int(submissions.size()) + 100;
    }
    // Every job id gets the same `state`, and each question is counted.
    Job JobState(int) override {
        ++stateQuestions;
        return state;
    }
    // The window thread never asks this itself, but a worker may: counted atomically.
    PrinterList Printers() override {
        // The recorder has one printer, Buero, which is also the default queue, so a run that
        // resolves the default printer submits to Buero.
        ++printerQuestions;
        PrinterList list;
        list.answered = true;
        list.defaultQueue = "Buero";
        list.printers = {{"Buero", {}, true, {}, {}, {}, {}, {}, {}}};
        return list;
    }
    std::atomic<int> printerQuestions = 0;
};

// SetUp removes the "Print" settings group, so choices stored by earlier runs do not reach these
// tests.
class PrintQueueTest : public ::testing::Test {
protected:
    void SetUp() override {
        RedirectUserStore();
        QSettings(QStringLiteral("QAN"), QStringLiteral("KURIM")).remove(QStringLiteral("Print"));
        form = InstallOutputWindow();
        auto owned = std::make_unique<RecordingPrintSystem>();
        system = owned.get();
        // After the move, the form owns the recorder through SystemPrintJobs; `system` stays
        // usable only while `form` lives, which is why TearDown deletes the form last among its
        // own steps before clearing output.
        form->SetPrintJobs(std::make_unique<SystemPrintJobs>(std::move(owned)));
        ClearOutput();
        // TI sets the title and each PG starts a new page, which gives three pages titled "Kessel
        // 3".
        for (const char* line : {"TIKessel 3", "T+eins", "PG", "T+zwei", "PG", "T+drei"})
            AddOutputLine(QString::fromLatin1(line));
        ShowOutput();
    }
    void TearDown() override {
        // Clearing the clock hook and the program printer keeps the ten-second clock and the
        // "sides" choice from reaching later tests.
        SetClockHook({});
        ProgramPrinter() = {};
        delete form;
        ClearOutput();
    }
    DialogRecorder dialogs;
    TFormPrint* form = nullptr;
    RecordingPrintSystem* system = nullptr;
};

TEST_F(PrintQueueTest, EveryCopyIsAPdfJobOfTheRunsPages) {
    // A report put the choice back to the default printer without asking the print system; the
    // run asks it which printer that is.
    EXPECT_EQ(system->printerQuestions, 0);
    // The "sides" choice must reach each job as a print option.
    ProgramPrinter().sides = "one-sided";
    form->EditKopien->setValue(2);
    form->BtDruckAlle->click();
    // Two copies still bring only one printer question: the default printer is resolved once per
    // run, not once per copy.
    EXPECT_EQ(system->printerQuestions, 1);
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
    // ButtonPrint sends only the shown page, so the single job holds one page.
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
        // The expected number of recorded PDFs. It is 0 when the printer check fails and also on a
        // refusal, because the recorder stores nothing then.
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
    // Each clock reading moves ten seconds on, so a job that keeps waiting or printing passes the
    // 30 s mark after a few readings without the test really waiting.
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
        // After every case, including failures, the window is idle and the print button is back.
        EXPECT_TRUE(form->ButtonPrint->isVisibleTo(form));
    }
}

// An empty choice yields no options. The queue itself never becomes an option, and colorMode goes
// out under the name "print-color-mode".
TEST(PrinterJobOptions, TheSetUpsChoicesGoWithTheJobAndTheQueuesDefaultsStayUnsaid) {
    PrinterChoice choice;
    EXPECT_TRUE(PrinterJobOptions(choice).isEmpty());
    choice.queue = "Buero";
    choice.media = "iso_a4_210x297mm";
    choice.sides = "two-sided-long-edge";
    choice.colorMode = "monochrome";
    EXPECT_EQ(PrinterJobOptions(choice), PrintOptions({{"media", "iso_a4_210x297mm"},
                                                       {"sides", "two-sided-long-edge"},
                                                       {"print-color-mode", "monochrome"}}));
}

TEST(RunTimeLimited, AHangingCallIsLeftBehindAndCountsAsNoAnswer) {
    // The flag is shared because the abandoned call keeps running after RunTimeLimited gives up at
    // 50 ms; setting it afterwards lets that thread end.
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
    // A call that answers well within its 10000 ms limit returns its value.
    EXPECT_EQ(RunTimeLimited<int>([] { return 7; }, 10000), 7);
}

TEST(RunTimeLimited, AnAnswerThatArrivesAfterTheCallerGaveUpIsHandedToTheUndo) {
    // A print job handed over after the user was told it failed must be cancelled.
    auto release = std::make_shared<std::atomic<bool>>(false);
    auto undone = std::make_shared<std::atomic<int>>(0);
    // The third argument receives an answer that arrives after the limit, here 42, so the late
    // result can be undone.
    const auto answer = RunTimeLimited<int>(
        [release] {
            while (!release->load())
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return 42;
        },
        50, [undone](const int& job) { undone->store(job); });
    EXPECT_FALSE(answer.has_value());
    release->store(true);
    // The test polls for at most 400 × 5 ms, about 2 s, for the late answer to reach the undo.
    for (int i = 0; i < 400 && undone->load() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(undone->load(), 42);
    // An answer in time is the caller's: nothing is undone.
    undone->store(0);
    // An answer in time goes to the caller as 7, and the undo is never called, so `undone` stays
    // 0.
    EXPECT_EQ(RunTimeLimited<int>([] { return 7; }, 10000, [undone](const int& j) { *undone = j; }),
              7);
    EXPECT_EQ(undone->load(), 0);
}

} // namespace
