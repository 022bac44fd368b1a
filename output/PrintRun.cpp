/*
 * Keeps the output window's run state: Begin, Pump and End bracket a print, PDF or load run, and
 * WhileMailing marks a mail send as busy until it returns or throws. A mailing a report asks for
 * during a run is held in `mailPending_` until CarryOutPendingMail. AwaitBesideWindow and
 * DrawBesideWindow move work to another thread, and the window thread keeps processing events
 * until the work ends or is cancelled.
 */
#include "output/PrintRun.h"
#include "output/PageRenderer.h"
#include "output/PrintScript.h"
#include "output/PrintSystem.h"
#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <exception>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>

PrintRun::PrintRun(QObject* parent) : QObject(parent) {}

bool PrintRun::Begin(const QString& status) {
    if (Busy()) return false;
    state_ = State::Running;
    cancel_ = false;
    emit Started(status);
    return true;
}

void PrintRun::SetStatus(const QString& text) {
    emit StatusChanged(text);
}

bool PrintRun::Pump() {
    QCoreApplication::processEvents();
    return !cancel_;
}

void PrintRun::End() {
    if (state_ != State::Running) return;
    state_ = State::Idle;
    emit Ended();
    emit Idle();
}

void PrintRun::WhileMailing(const std::function<void()>& send) {
    struct Sending {
        PrintRun* run;
        // Runs during unwinding too, so an exception from `send` still makes the object idle
        // again.
        ~Sending() {
            run->state_ = State::Idle;
            emit run->Idle();
        }
    };
    state_ = State::Mailing;
    Sending sending{this};
    send();
}

void PrintRun::MailAtOnce() {
    if (Busy())
        mailPending_ = true;
    else
        emit MailDue();
}

void PrintRun::CarryOutPendingMail() {
    if (Busy() || !mailPending_) return;
    mailPending_ = false;
    emit MailDue();
}

bool PrintRun::AwaitBesideWindow(std::function<void()> work) {
    // The window thread takes the 1-s samples: it only waits for events while the work runs.
    auto answer = std::make_shared<std::optional<bool>>();
    RunOffThread<bool>(
        this,
        [work = std::move(work)] {
            work();
            return true;
        },
        std::numeric_limits<int>::max(), [answer](std::optional<bool> done) { *answer = done; });
    const int reports = reports_;
    while (!answer->has_value() && !cancel_)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    // A report that cleared the output while the work ran makes the answer false even when the
    // work finished, since `reports_` has grown.
    return answer->has_value() && answer->value() && reports == reports_;
}

bool PrintRun::DrawBesideWindow(const OutputDocument& shown, const PageRenderer& drawing,
                                const QString& progressText, const DrawWork& work) {
    // The copy shares the packed lines with the window's document until one of them changes.
    auto document = std::make_unique<OutputDocument>(shown);
    auto renderer = std::make_unique<PageRenderer>();
    renderer->TakeDrawingStateOf(drawing);
    // Shared with the worker through atomics; the worker writes them and the timer reads them.
    std::atomic<int> page{0}, count{document->PageCount()};
    // Starts from the cancel already asked for; the timer's report carries a later one across.
    std::atomic<bool> cancel{cancel_};
    bool result = false;
    QString thrown;
    QEventLoop loop;
    std::unique_ptr<QThread> thread(QThread::create([&] {
        try {
            result = work(*document, *renderer, [&](int p, int n) {
                page = p;
                count = n;
                return !cancel.load();
            });
        } catch (const std::exception& e) {
            thrown = QString::fromLocal8Bit(e.what());
        }
    }));
    connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    QTimer status;
    const auto report = [&] {
        // Progress pages are 0-based, so page 4 of 12 shows as "5" and "12".
        SetStatus(progressText.arg(page.load() + 1).arg(count.load()));
        if (cancel_) cancel = true;
    };
    connect(&status, &QTimer::timeout, this, report);
    report();
    thread->start();
    status.start(100);
    loop.exec();
    // The loop also ends when the program quits: the worker is told to stop and waited for.
    cancel = cancel || !thread->isFinished();
    thread->wait();
    if (!thrown.isEmpty()) throw std::runtime_error(thrown.toStdString());
    return result;
}
