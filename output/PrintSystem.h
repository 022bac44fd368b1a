#pragma once
// Print jobs handed to the print system (CUPS) by KURIM itself, so that their fate can be told:
// a queue that does not accept jobs or a print system that does not answer is noticed before a
// run, and after it a job the print system refused or cancelled, or one still waiting after
// 30 s, is reported. Every job is a PDF drawn exactly as the PDF export draws it.
//
// Every call into the print system runs on a thread of its own with a time limit while the
// caller goes on processing events: a print system that hangs never freezes a window.
#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

class QPainter;
class QPdfWriter;
class QTemporaryFile;

// Runs `work` on its own thread and waits at most `ms` milliseconds for it, processing events
// meanwhile. Nothing when the time ran out: the thread is left to finish on its own, its result
// is dropped, and `late` (when given) is called with it on that thread, so that something the
// caller was told had failed can be undone when it arrives after all.
template <class R>
std::optional<R> RunTimeLimited(std::function<R()> work, int ms,
                                std::function<void(const R&)> late = {}) {
    enum Phase { Running, Finished, Abandoned };
    struct State {
        std::atomic<int> phase{Running};
        R result{};
    };
    auto state = std::make_shared<State>();
    std::thread([state, work = std::move(work), late = std::move(late)] {
        R result = work();
        state->result = result;
        int expected = Running;
        if (!state->phase.compare_exchange_strong(expected, Finished) && late) late(result);
    }).detach();
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        if (state->phase.load() == Finished) return state->result;
        if (clock.elapsed() >= ms) {
            int expected = Running;
            if (state->phase.compare_exchange_strong(expected, Abandoned)) return std::nullopt;
            return state->result; // finished just now
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Runs `work` on its own thread without waiting for it: `done` is called on the thread of
// `context` (from its event loop) with the result, or with nothing once `ms` milliseconds have
// passed first. Nothing is called when `context` is destroyed before; a thread left behind
// finishes on its own and its result is dropped.
template <class R>
void RunOffThread(QObject* context, std::function<R()> work, int ms,
                  std::function<void(std::optional<R>)> done) {
    struct State {
        std::atomic<bool> finished{false};
        R result{};
    };
    auto state = std::make_shared<State>();
    std::thread([state, work = std::move(work)] {
        state->result = work();
        state->finished.store(true, std::memory_order_release);
    }).detach();
    // The window thread only looks at the flag: no call crosses threads, so a context that goes
    // away takes its timer with it and nothing is left to reach it.
    auto* timer = new QTimer(context);
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    QObject::connect(timer, &QTimer::timeout, context, [timer, state, clock, ms, done] {
        std::optional<R> answer;
        if (state->finished.load(std::memory_order_acquire))
            answer = state->result;
        else if (clock->elapsed() < ms)
            return;
        timer->stop();
        timer->deleteLater();
        done(std::move(answer));
    });
    timer->start(20);
}

using PrintOptions = QList<QPair<QByteArray, QByteArray>>; // IPP name, value

// One queue of the print system as the printer set-up offers it. Media, sides and colour modes
// are IPP keywords ("iso_a4_210x297mm", "two-sided-long-edge", "monochrome").
struct PrinterDescription {
    QString name; // the queue
    QString info; // its description; may be empty
    bool accepting = true;
    QStringList media;
    QString mediaDefault;
    QStringList sides;
    QString sidesDefault;
    QStringList colorModes;
    QString colorModeDefault;
};

struct PrinterList {
    bool answered = false; // false: the print system did not answer in time
    QString defaultQueue;  // the user's or the server's default printer; empty: none
    QList<PrinterDescription> printers;
};

// The calls KURIM makes into the print system. Each call returns within its time limit (an
// implementation that may block wraps itself in RunTimeLimited). Tests put a recorder here.
class PrintSystem {
public:
    enum class Printer { Accepting, NotAccepting, NoAnswer };
    enum class Job { Waiting, Printing, Done, Cancelled, NoAnswer };
    virtual ~PrintSystem() = default;
    virtual Printer CheckPrinter(const QString& queue) = 0;
    // The job number, or 0 when the print system refused the job (`error` its reason).
    virtual int Submit(const QString& queue, const QString& pdfPath, const QString& title,
                       const PrintOptions& options, QString* error) = 0;
    virtual Job JobState(int job) = 0;
    // The queues, their options and the default printer. Blocks up to LimitMs() without
    // processing events and may run on any thread: the window thread asks it through
    // RunOffThread or RunTimeLimited.
    virtual PrinterList Printers() = 0;
    virtual int LimitMs() const { return 10000; }
    // How long a window waits for Printers(): a little inside the time limit, so that a print
    // server that does not answer is named within it.
    int QuestionMs() const { return std::max(500, LimitMs() - 300); }
};

// The print system through libcups; every call gives up after `limitMs` and then counts as no
// answer. `server` empty: the server the user's CUPS settings name; else "host:port" or the
// path of a local socket.
std::shared_ptr<PrintSystem> MakeCupsPrintSystem(int limitMs = 10000, const QString& server = {});

// The jobs of one print run on one queue: each job a PDF in a temporary file, submitted when it
// ends. German messages name the queue.
class QueuePrintRun {
public:
    QueuePrintRun(PrintSystem& system, QString queue, PrintOptions options);
    ~QueuePrintRun();

    int WatchSeconds = 30; // how long a finished run follows its jobs

    // Before the run: false with the message when the queue accepts no jobs or the print system
    // does not answer.
    bool Check(QString* error);
    // A job: the painter of its first sheet (A4 at 1200 dpi, positions from the sheet's corner,
    // as in the PDF export); nullptr with `error` when no job file can be made.
    QPainter* StartJob(const QString& title, bool landscape, QString* error);
    bool NewSheet(QString* error);
    // Ends the job and hands it to the print system; false with `error` when it was refused.
    bool EndJob(QString* error);
    // Follows the submitted jobs until all are done, WatchSeconds have passed (by Now()) or
    // `pump` returns false (a cancel). Gives the messages for cancelled and waiting jobs.
    QStringList Watch(const std::function<bool()>& pump);
    int SubmittedJobs() const { return int(jobs_.size()); }

private:
    PrintSystem& system_;
    QString queue_;
    PrintOptions options_;
    QString title_;
    std::unique_ptr<QTemporaryFile> file_;
    std::unique_ptr<QPdfWriter> writer_;
    std::unique_ptr<QPainter> painter_;
    std::vector<int> jobs_;
};

// A print job's PDF: A4 at 1200 dpi, positions from the sheet's corner, as in the PDF export.
void SetUpJobWriter(QPdfWriter& writer, const QString& title, bool landscape);

QString PrinterNotAcceptingText(const QString& queue);
QString PrintSystemSilentText();
QString JobCancelledText(const QString& queue);
QString JobWaitingText(const QString& queue);
