#pragma once
// The run state of the output window, kept apart from its widgets: whether a print, PDF, mail or
// load run is in progress (only one at a time), the cancel the user asked for, the mailing a
// report asked for while a run was in progress, and the reports that arrived meanwhile. The
// window shows what the signals tell and forwards the user's presses; the runs themselves stay
// the window's, which asks this object before and tells it after. Without widgets it can be
// followed through whole runs in a test.
#include "output/OutputExport.h"
#include <QObject>
#include <QString>
#include <functional>

class PrintRun : public QObject {
    Q_OBJECT
public:
    explicit PrintRun(QObject* parent = nullptr);

    // A run or a mailing is in progress: no other run may start.
    bool Busy() const { return state_ != State::Idle; }
    // A run with its status line and cancel button (a mailing has neither).
    bool Running() const { return state_ == State::Running; }
    bool CancelRequested() const { return cancel_; }

    // Begins a run with `status` in the status line; false, and nothing changes, while busy. A
    // cancel asked for before is forgotten.
    bool Begin(const QString& status);
    void SetStatus(const QString& text);
    // Lets the pending events through (the cancel button's among them); false once a cancel
    // was asked for.
    bool Pump();
    // Ends the run begun last; the window gets its buttons back.
    void End();
    // Runs a mail program's send with the run marked busy, also when it throws: the mail
    // program may keep the window processing events, and a second press must not send twice,
    // nor may another run start inside the mailing.
    void WhileMailing(const std::function<void()>& send);

    // The cancel button. A run sees it at its next Pump or progress report.
    void Cancel() { cancel_ = true; }

    // A report cleared the output: a file still being loaded is dropped then.
    void ReportCleared() { ++reports_; }
    // A report asks to be mailed at once: MailDue now when nothing runs, else after the run,
    // when the run has called CarryOutPendingMail.
    void MailAtOnce();
    // The end of every run, once it has told its outcome: the mailing asked for meanwhile.
    void CarryOutPendingMail();

    // Runs `work` on a thread of its own while the window goes on with its events. True when it
    // finished; false when a cancel or a report that cleared the output came first (the newer
    // output stays). After false the work may still be running: it must own what it touches.
    bool AwaitBesideWindow(std::function<void()> work);

    // Runs `work` on a worker thread with copies of `document` and of `renderer`'s drawing state
    // while the window goes on: the preview may draw meanwhile, and a report that arrives
    // replaces only the window's document. The status line follows the worker with
    // `progressText` ("%1" the page, "%2" the page count) and a cancel reaches it through the
    // progress it is given. An exception of the worker is thrown here again.
    using DrawWork = std::function<bool(OutputDocument&, PageRenderer&, const ExportProgress&)>;
    bool DrawBesideWindow(const OutputDocument& document, const PageRenderer& renderer,
                          const QString& progressText, const DrawWork& work);

signals:
    void Started(const QString& status); // show the cancel button and the status line
    void StatusChanged(const QString& text);
    void Ended(); // the run's controls go back (after a run, not after a mailing)
    void Idle();  // busy no longer: what waited for the run may follow now
    void MailDue();

private:
    enum class State { Idle, Running, Mailing };
    State state_ = State::Idle;
    bool cancel_ = false;
    bool mailPending_ = false;
    int reports_ = 0; // reports that cleared the output so far
};
