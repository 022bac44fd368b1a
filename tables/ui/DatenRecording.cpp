// What the table window shows of the recording its panel drives: caption, info panel, grid and
// status bar, and what a failed or refused write tells the user.
#include "app/DialogHook.h"
#include "app/StrHolder.h"
#include "app/Utils.h"
#include "tables/DbfTable.h"
#include "tables/Recorder.h"
#include "tables/TableModel.h"
#include "tables/ui/Daten.h"
#include "tables/ui/DatenGrid.h"
#include "tables/ui/TableMessages.h"
#include <QLabel>
#include <QTableView>
#include <QTimer>
#include <QToolButton>

bool TFormdaten::ReadyToRecord() {
    // A table that did not open has nothing to record into; one message per click.
    if (!opened_) {
        ErrorBox(StrHolder1->at(11) + " " + FileName);
        return false;
    }
    grid_->FinishEditing();
    // Repaired meanwhile (kurim-cli repair in a shell): recorded into as it is now.
    if (!table_->Damage().isEmpty()) RefreshTimerTimer();
    return true;
}

void TFormdaten::RecordingStarted() {
    StatusPanels[0]->clear();
    SetCaption(FileName + StrHolder1->at(2) + PanelRecording->IntervalText() + "]");
    BtImport->setEnabled(false); // rows from a file would cut into the recorded numbering
    ShowInfo(StrHolder1->at(3));
    model_->SetReadOnly(true);
    UpdateNavigation();
    if (model_->rowCount() > 0) {
        DBGrid1->setCurrentIndex(model_->index(model_->rowCount() - 1, 0));
        DBGrid1->scrollToBottom();
    }
}

void TFormdaten::RecordingStopped() {
    SetCaption(FileName);
    BtImport->setEnabled(true);
    model_->SetReadOnly(false);
    HideInfo();
    StatusPanels[1]->setText("-");
    UpdateNavigation();
}

void TFormdaten::RecordingFailed(const QString& text) {
    // The grid shows what the file holds now: every row reported written, nothing of the row
    // that failed.
    StatusPanels[0]->setText(text);
    try {
        table_->Refresh();
    } catch (const TableError&) {
    }
    model_->TableGrew();
    ErrorBox(text);
}

void TFormdaten::RecordingTicked(Recorder::TickOutcome tick) {
    // The clock counts up to the interval, then starts again.
    const bool decided =
        tick == Recorder::TickOutcome::RowWritten || tick == Recorder::TickOutcome::RowSkipped;
    StatusPanels[1]->setText(QString::number(decided ? recorder_->Interval() : recorder_->Clock()) +
                             " s");
    if (tick == Recorder::TickOutcome::MaximumReached) return; // the panel stops the recording
    // Seconds the window thread could not sample (held by other work, the machine asleep) are
    // named where the recording's notes appear, with the first row written after them.
    if (recorder_->SuspendedSeconds() > 0)
        StatusPanels[0]->setText(TableMessageText(
            tmSamplingSuspended, {QString::number(recorder_->SuspendedSeconds())}));
    if (tick == Recorder::TickOutcome::RowWritten) {
        // Rows the recorder appends come into view at once.
        const int last = model_->rowCount() - 1;
        if (last >= 0) {
            DBGrid1->setCurrentIndex(model_->index(
                last, DBGrid1->currentIndex().column() < 0 ? 0 : DBGrid1->currentIndex().column()));
            DBGrid1->scrollToBottom();
        }
    }
}

void TFormdaten::RecorderNote(const DbfTable::WriteNote& note) {
    // Not a modal box: it would stand in front of a recording nobody watches.
    const QString text = note.message >= 0 ? TableMessageText(note.message, note.args) : note.text;
    StatusPanels[0]->setText(text);
    ShowInfo(StrHolder1->at(3) + "\n" + text);
}

void TFormdaten::RefreshTimerTimer() {
    if (!opened_ || Recording() || grid_->Editing() || !table_->IsOpen() ||
        table_->EditState() != DbfTable::State::Browse)
        return;
    const bool damaged = !table_->Damage().isEmpty();
    try {
        table_->Refresh();
    } catch (const TableError& e) {
        StatusPanels[0]->setText(TableErrorText(e));
    }
    // Repaired in a shell: the warning goes, START records into the table as it is now.
    if (damaged && table_->IsOpen() && table_->Damage().isEmpty()) {
        StatusPanels[0]->clear();
        HideInfo();
        UpdateNavigation();
    }
}
