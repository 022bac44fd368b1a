// The run state of the output window without the window: one run at a time, the cancel, reports
// arriving while a run is in progress, and the work done beside the window thread.
#include "output/PageRenderer.h"
#include "output/PrintRun.h"
#include "output/PrintScript.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QStringList>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <functional>
#include <memory>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// What the window would see of a run: its signals in order, while the watcher lives.
struct Watcher {
    explicit Watcher(PrintRun& run) {
        const auto note = [this](const char* what) { return [this, what] { seen << what; }; };
        QObject::connect(&run, &PrintRun::Started, &context,
                         [this](const QString& s) { seen << "+" + s; });
        QObject::connect(&run, &PrintRun::StatusChanged, &context,
                         [this](const QString& s) { seen << s; });
        QObject::connect(&run, &PrintRun::Ended, &context, note("ended"));
        QObject::connect(&run, &PrintRun::Idle, &context, note("idle"));
        QObject::connect(&run, &PrintRun::MailDue, &context, note("mail"));
    }
    QObject context;
    QStringList seen;
};

TEST(PrintRunTest, OnlyOneRunOrMailingAtATime) {
    PrintRun run;
    Watcher w(run);
    EXPECT_FALSE(run.Busy());
    ASSERT_TRUE(run.Begin("Druck läuft"));
    EXPECT_TRUE(run.Busy());
    EXPECT_TRUE(run.Running());
    // A second press, or a run started from the events a running one lets through.
    EXPECT_FALSE(run.Begin("PDF wird geschrieben"));
    run.End();
    EXPECT_FALSE(run.Busy());
    EXPECT_EQ(w.seen, QStringList({"+Druck läuft", "ended", "idle"}));

    // A mail program keeps the window processing events: no run starts inside the mailing,
    // and the mailing ends also when the send throws.
    w.seen.clear();
    bool refused = false;
    EXPECT_THROW(run.WhileMailing([&] {
        EXPECT_TRUE(run.Busy());
        EXPECT_FALSE(run.Running());
        refused = !run.Begin("Email wird vorbereitet");
        throw std::runtime_error("mail program failed");
    }),
                 std::runtime_error);
    EXPECT_TRUE(refused);
    EXPECT_FALSE(run.Busy());
    EXPECT_EQ(w.seen, QStringList{"idle"}); // no run controls to give back after a mailing
    EXPECT_TRUE(run.Begin("Druck läuft"));
}

// Waits for `done` with the events going on, at most 10 s.
bool WaitFor(const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

TEST(PrintRunTest, ACancelReachesTheRunAndTheWorkerBesideTheWindow) {
    PrintRun run;
    run.Cancel(); // pressed before the run: the run starts afresh
    ASSERT_TRUE(run.Begin("Druck läuft"));
    EXPECT_FALSE(run.CancelRequested());
    EXPECT_TRUE(run.Pump());
    // The press waits in the event queue until the run lets events through.
    QTimer::singleShot(0, &run, &PrintRun::Cancel);
    EXPECT_FALSE(run.Pump());
    run.End();

    // A worker beside the window: it draws copies, the status line follows its pages, and the
    // cancel reaches it through its progress; an exception of it is thrown on the window thread.
    OutputDocument shown;
    shown.Title = "Kessel 3";
    PageRenderer drawing;
    drawing.Zoom = 120;
    const struct {
        const char* name;
        bool cancel;
        bool fail;
    } cases[] = {{"to the end", false, false}, {"cancelled", true, false}, {"failed", false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Watcher w(run);
        // The worker that runs to its end waits (at most 10 s) until the status line has shown
        // one of its pages; the cancel is pressed once it has, and the worker draws until the
        // cancel reaches it.
        const int pages = c.cancel ? 100000 : 400;
        const QString pageStatus = QStringLiteral("^PDF: Seite \\d+/%1$").arg(pages);
        std::atomic<bool> statusShown{false};
        QObject listener;
        QObject::connect(&run, &PrintRun::StatusChanged, &listener, [&](const QString& s) {
            if (!s.contains(QRegularExpression(pageStatus))) return;
            statusShown = true;
            if (c.cancel) run.Cancel();
        });
        ASSERT_TRUE(run.Begin("PDF wird geschrieben"));
        int pagesDrawn = 0;
        bool result = false;
        const auto draw = [&] {
            result = run.DrawBesideWindow(
                shown, drawing, "PDF: Seite %1/%2",
                [&](OutputDocument& d, PageRenderer& r, const ExportProgress& progress) {
                    d.Title = "vom Zeichner";
                    EXPECT_EQ(r.Zoom, 120);
                    for (int page = 0; page < pages; ++page) {
                        if (!progress(page, pages)) return false;
                        ++pagesDrawn;
                        if (c.fail && page == 10) throw std::runtime_error("Platte voll");
                        QThread::msleep(1);
                    }
                    QElapsedTimer clock;
                    clock.start();
                    while (!statusShown && clock.elapsed() < 10000)
                        QThread::msleep(1);
                    return true;
                });
        };
        if (c.fail) {
            EXPECT_THROW(draw(), std::runtime_error);
        } else {
            draw();
        }
        run.End();
        EXPECT_EQ(shown.Title, "Kessel 3");
        EXPECT_EQ(result, !c.cancel && !c.fail);
        if (!c.cancel) {
            EXPECT_EQ(pagesDrawn, c.fail ? 11 : pages);
        }
        EXPECT_LT(pagesDrawn, 100000); // the cancelled worker stopped early
        if (!c.fail) {
            EXPECT_TRUE(statusShown) << w.seen.join('|').toStdString();
        }
        EXPECT_EQ(w.seen.first(), "+PDF wird geschrieben");
        EXPECT_EQ(w.seen.last(), "idle");
    }
}

TEST(PrintRunTest, AReportDuringARunIsMailedAfterItAndDropsAFileStillLoading) {
    PrintRun run;
    Watcher w(run);
    // Nothing runs: mailed at once.
    run.MailAtOnce();
    EXPECT_EQ(w.seen, QStringList{"mail"});

    // During a run it waits until the run has ended and told its outcome, and goes once.
    w.seen.clear();
    ASSERT_TRUE(run.Begin("Druck läuft"));
    run.MailAtOnce();
    run.CarryOutPendingMail(); // a nested run's end does not count
    run.End();
    EXPECT_EQ(w.seen, QStringList({"+Druck läuft", "ended", "idle"}));
    run.CarryOutPendingMail();
    run.CarryOutPendingMail();
    EXPECT_EQ(w.seen.count("mail"), 1);

    // A file read beside the window: kept when it finishes undisturbed; dropped when a report
    // clears the output or the user cancels first, even while the reading goes on.
    const struct {
        const char* name;
        bool report;
        bool cancel;
        bool kept;
    } cases[] = {{"undisturbed", false, false, true},
                 {"a report came first", true, false, false},
                 {"cancelled", false, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(run.Begin("Datei wird geladen"));
        auto release = std::make_shared<std::atomic<bool>>(false);
        auto finished = std::make_shared<std::atomic<bool>>(false);
        QTimer::singleShot(20, &run, [&] {
            if (c.report) run.ReportCleared();
            if (c.cancel)
                run.Cancel();
            else
                *release = true;
        });
        const bool kept = run.AwaitBesideWindow([release, finished] {
            while (!*release)
                QThread::msleep(1);
            *finished = true;
        });
        run.End();
        EXPECT_EQ(kept, c.kept);
        if (kept) {
            EXPECT_TRUE(*finished);
        }
        *release = true;
        EXPECT_TRUE(WaitFor([&] { return finished->load(); }));
    }
}

} // namespace
