// The recording control of the table window: START/STOP, the recorder's second, and what a
// failed or refused write tells the user.
#include "app/DialogHook.h"
#include "app/Sampler.h"
#include "app/StrHolder.h"
#include "app/Utils.h"
#include "tables/DbfTable.h"
#include "tables/Recorder.h"
#include "tables/TableModel.h"
#include "tables/ui/Daten.h"
#include "tables/ui/DatenGrid.h"
#include "tables/ui/TableMessages.h"
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QToolButton>

void TFormdaten::BtStartClick() {
    if (Recording())
        StopRecording();
    else
        StartRecording();
}

void TFormdaten::StartRecording() {
    // A table that did not open has nothing to record into; one message per click.
    if (!opened_) {
        ErrorBox(StrHolder1->at(11) + " " + FileName);
        return;
    }
    grid_->FinishEditing();
    // Repaired meanwhile (kurim-cli repair in a shell): recorded into as it is now.
    if (!table_->Damage().isEmpty()) RefreshTimerTimer();
    const int index = EditIntervall->currentIndex();
    recorder_->OnlyFiring = cbNurBetrieb->isChecked();
    for (;;) {
        try {
            recorder_->Start(index >= 0 ? IntervalEntries[size_t(index)].seconds : 0,
                             ReadInt(EditMax->currentText()));
            break;
        } catch (const TableError& e) {
            // A file system without locks: the user decides whether to record without one.
            if (e.message == tmNoLocks &&
                AskQuestionDialog(TableErrorText(e) + "\n\n" +
                                  TableMessageText(tmRecordWithoutLock))) {
                table_->SetWriteWithoutLock(true);
                continue;
            }
            // Another program writing the table, a damaged table, no write access: in words.
            if (e.message != tmNoLocks) ErrorBox(TableErrorText(e));
            return;
        }
    }
    StatusPanels[0]->clear();

    SetShapeColor(DatenShapeRecording);
    BtStart->setText("STOP");
    BtStart->setToolTip(StrHolder1->at(1));
    SetCaption(FileName + StrHolder1->at(2) + EditIntervall->currentText() + "]");
    EditIntervall->setEnabled(false);
    EditMax->setEnabled(false);
    BtImport->setEnabled(false); // rows from a file would cut into the recorded numbering
    ShowInfo(StrHolder1->at(3));
    model_->SetReadOnly(true);
    // The program's sampler: the same seconds as the history's (started here when a test or a
    // tool has no history running).
    SecondSampler& sampler = ProgramSampler();
    sampling_ = connect(&sampler, &SecondSampler::Sampled, this, &TFormdaten::Timer1Timer);
    sampler.Start();
    UpdateNavigation();
    if (model_->rowCount() > 0) {
        DBGrid1->setCurrentIndex(model_->index(model_->rowCount() - 1, 0));
        DBGrid1->scrollToBottom();
    }
}

void TFormdaten::StopRecording() {
    recorder_->Stop();
    QObject::disconnect(sampling_);
    sampling_ = {};
    SetShapeColor(DatenShapeIdle);
    BtStart->setText("START");
    BtStart->setToolTip(StrHolder1->at(4));
    SetCaption(FileName);
    EditIntervall->setEnabled(true);
    EditMax->setEnabled(true);
    BtImport->setEnabled(true);
    model_->SetReadOnly(false);
    HideInfo();
    StatusPanels[1]->setText("-");
    UpdateNavigation();
}

void TFormdaten::Timer1Timer(const SecondSample& sample) {
    if (!Recording()) return;
    // The shape blinks once a second while recording.
    SetShapeColor(ShapeColor() == DatenShapeRecording ? palette().color(QPalette::Button)
                                                      : DatenShapeRecording);
    // "Nur Betrieb" stays free while recording: the box counts when an interval ends.
    recorder_->OnlyFiring = cbNurBetrieb->isChecked();
    Recorder::TickOutcome tick;
    try {
        tick = recorder_->Tick(sample);
    } catch (const TableError& e) {
        // The recorder has stopped: one message, not one every second. The grid shows what the
        // file holds now: every row reported written, nothing of the row that failed.
        StopRecording();
        const QString text = TableErrorText(e);
        StatusPanels[0]->setText(text);
        try {
            table_->Refresh();
        } catch (const TableError&) {
        }
        model_->TableGrew();
        ErrorBox(text);
        return;
    }
    // The clock counts up to the interval, then starts again.
    const bool decided =
        tick == Recorder::TickOutcome::RowWritten || tick == Recorder::TickOutcome::RowSkipped;
    StatusPanels[1]->setText(QString::number(decided ? recorder_->Interval() : recorder_->Clock()) +
                             " s");
    if (tick == Recorder::TickOutcome::MaximumReached) {
        StopRecording();
        ShowInfo(StrHolder1->at(5));
        return;
    }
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
