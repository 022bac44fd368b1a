/*
 * Builds the recording controls and drives the Recorder from them. START runs the BeforeStart
 * hook, starts the recorder and connects the program's sampler, keeping that connection in
 * sampling_. Each sample then blinks the shape, ticks the recorder and re-emits the outcome. A
 * user stop, a failed write or the maximum all go through StopRecording, which disconnects the
 * sampler before emitting stopped.
 */
#include "tables/ui/RecordingPanel.h"
#include "app/DialogHook.h"
#include "app/Sampler.h"
#include "app/StrHolder.h"
#include "app/Utils.h"
#include "tables/ui/TableMessages.h"
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

// The recorder, table and texts are held by reference, so they must outlive the panel.
TRecordingPanel::TRecordingPanel(Recorder& recorder, DbfTable& table, const TStrHolder& texts,
                                 QWidget* parent)
    : QWidget(parent), recorder_(recorder), table_(table), texts_(texts) {
    BuildControls();
    SetShapeColor(DatenShapeIdle);
}

void TRecordingPanel::BuildControls() {
    Label1 = new QLabel("Intervall", this);
    Label1->setObjectName("Label1");
    EditIntervall = new QComboBox(this);
    EditIntervall->setObjectName("EditIntervall");
    // Combo positions match IntervalEntries positions; StartRecorder looks the seconds up by the
    // current index.
    for (const IntervalEntry& e : IntervalEntries)
        EditIntervall->addItem(e.text);
    EditIntervall->setToolTip("Intervall für die\nDatenspeicherung einstellen");
    EditIntervall->setMinimumWidth(90);
    Shape1 = new QFrame(this);
    Shape1->setObjectName("Shape1");
    // Without auto-fill the Window colour set by SetShapeColor would not be painted.
    Shape1->setAutoFillBackground(true);
    Shape1->setFrameShape(QFrame::Box);
    auto* shapeLayout = new QHBoxLayout(Shape1);
    shapeLayout->setContentsMargins(5, 5, 5, 5);
    // The button sits inside the shape's layout, so the 5-pixel margins show as a coloured border
    // around it.
    BtStart = new QPushButton("START", Shape1);
    BtStart->setObjectName("BtStart");
    BtStart->setToolTip("Datenspeicherung starten");
    BtStart->setFixedSize(90, 30);
    QFont startFont = BtStart->font();
    startFont.setBold(true);
    BtStart->setFont(startFont);
    shapeLayout->addWidget(BtStart);
    cbNurBetrieb = new QCheckBox("Nur Betrieb", this);
    cbNurBetrieb->setObjectName("cbNurBetrieb");
    cbNurBetrieb->setToolTip("Daten nur speichern,\nwenn Feuerung arbeitet.");
    Label2 = new QLabel("Maximal Datensätze", this);
    Label2->setObjectName("Label2");
    EditMax = new QComboBox(this);
    EditMax->setObjectName("EditMax");
    EditMax->setEditable(true); // a number of one's own may be typed
    // StartRecorder reads the maximum with ReadInt from the current text, so a typed number counts
    // the same as a listed one.
    EditMax->addItems(MaximumEntries);
    EditMax->setToolTip("Maximalzahl der Datensätze");
    EditMax->setMinimumWidth(90);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(Label1);
    row->addWidget(EditIntervall);
    row->addSpacing(16);
    row->addWidget(Shape1);
    row->addSpacing(16);
    row->addWidget(cbNurBetrieb);
    row->addSpacing(16);
    row->addWidget(Label2);
    row->addWidget(EditMax);

    connect(BtStart, &QPushButton::clicked, this, &TRecordingPanel::BtStartClick);
    // activated fires only on the user's choice, so setCurrentIndex in ShowStateAfterTranslation
    // does not overwrite intervalTag_.
    connect(EditIntervall, &QComboBox::activated, this, &TRecordingPanel::EditIntervallChange);
}

QString TRecordingPanel::IntervalText() const {
    return EditIntervall->currentText();
}

void TRecordingPanel::EditIntervallChange(int index) {
    intervalTag_ = index;
}

void TRecordingPanel::ShowStateAfterTranslation() {
    if (recorder_.Recording()) {
        BtStart->setText("STOP");
        BtStart->setToolTip(texts_.at(1));
    }
    // The maximum is reset only while idle; during a recording the locked combo keeps the value in
    // use.
    if (!recorder_.Recording()) EditMax->setCurrentIndex(0);
    EditIntervall->setCurrentIndex(intervalTag_);
}

void TRecordingPanel::BtStartClick() {
    if (recorder_.Recording())
        StopRecording();
    else
        StartRecording();
}

void TRecordingPanel::StartRecording() {
    // An empty hook is skipped and START proceeds.
    if (BeforeStart && !BeforeStart()) return;
    if (!StartRecorder()) return;
    ShowRecording(true);
    // The program's sampler: the same seconds as the history's (started here when a test or a
    // tool has no history running).
    SecondSampler& sampler = ProgramSampler();
    // The handle lets StopRecording remove exactly this connection; Sampling() reports whether it
    // is set.
    sampling_ = connect(&sampler, &SecondSampler::Sampled, this, &TRecordingPanel::Timer1Timer);
    sampler.Start();
    emit started();
}

bool TRecordingPanel::StartRecorder() {
    const int index = EditIntervall->currentIndex();
    // Read before Start so the first interval already uses the box's state.
    recorder_.OnlyFiring = cbNurBetrieb->isChecked();
    for (;;) {
        try {
            // With no entry selected (index -1) the recorder is started with 0 seconds.
            recorder_.Start(index >= 0 ? IntervalEntries[size_t(index)].seconds : 0,
                            ReadInt(EditMax->currentText()));
            return true;
        } catch (const TableError& e) {
            // A file system without locks: the user decides whether to record without one.
            if (e.message == tmNoLocks &&
                AskQuestionDialog(TableErrorText(e) + "\n\n" +
                                  TableMessageText(tmRecordWithoutLock))) {
                // After the user agrees, the loop tries Start again with the table set to write
                // without a lock.
                table_.SetWriteWithoutLock(true);
                continue;
            }
            // Another program writing the table, a damaged table, no write access: in words.
            if (e.message != tmNoLocks) ErrorBox(TableErrorText(e));
            // A declined lock question also ends here, with no second box, since the question
            // already showed the error.
            return false;
        }
    }
}

void TRecordingPanel::StopRecording() {
    // The recorder is stopped before the sampler is disconnected, so no tick reaches a stopped
    // recorder.
    recorder_.Stop();
    QObject::disconnect(sampling_);
    // Clearing the handle makes Sampling() false.
    sampling_ = {};
    ShowRecording(false);
    emit stopped();
}

void TRecordingPanel::ShowRecording(bool recording) {
    SetShapeColor(recording ? DatenShapeRecording : DatenShapeIdle);
    BtStart->setText(recording ? "STOP" : "START");
    // Entries 1 and 4 of the window's texts are the STOP and START hints.
    BtStart->setToolTip(texts_.at(recording ? 1 : 4));
    // cbNurBetrieb stays enabled; Timer1Timer reads it on every sample.
    EditIntervall->setEnabled(!recording);
    EditMax->setEnabled(!recording);
}

void TRecordingPanel::Timer1Timer(const SecondSample& sample) {
    // A sample that arrives once the recorder is idle does nothing.
    if (!recorder_.Recording()) return;
    // The shape blinks once a second while recording.
    SetShapeColor(ShapeColor() == DatenShapeRecording ? palette().color(QPalette::Button)
                                                      : DatenShapeRecording);
    // "Nur Betrieb" stays free while recording: the box counts when an interval ends.
    recorder_.OnlyFiring = cbNurBetrieb->isChecked();
    // Assigned only inside the try; the catch returns before it is read.
    Recorder::TickOutcome tick;
    try {
        tick = recorder_.Tick(sample);
    } catch (const TableError& e) {
        // The recorder has stopped: one message, not one every second.
        StopRecording();
        emit failed(TableErrorText(e));
        return;
    }
    emit ticked(tick);
    // ticked is emitted with MaximumReached as well, before the stop; the window's handler returns
    // early on it.
    if (tick == Recorder::TickOutcome::MaximumReached) {
        StopRecording();
        emit maximumReached();
    }
}

void TRecordingPanel::SetShapeColor(const QColor& color) {
    // Only the Window role of the shape's own palette changes; ShapeColor reads it back for the
    // blink.
    QPalette pal = Shape1->palette();
    pal.setColor(QPalette::Window, color);
    Shape1->setPalette(pal);
}

QColor TRecordingPanel::ShapeColor() const {
    return Shape1->palette().color(QPalette::Window);
}
