#pragma once
// The recording panel of the table window: interval, "Nur Betrieb", maximum rows and START/STOP
// on its coloured shape. It starts and stops the window's Recorder, feeds it the program's 1-s
// samples while it records and shows the recording state; the window follows its signals with the
// grid, the caption, the info panel and the status bar. A widget of its own so that the recording
// can be read and changed apart from the table's browsing and editing.
#include "tables/Recorder.h"
#include <QColor>
#include <QWidget>
#include <functional>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class TStrHolder;

// The shape behind START: lime while idle, red (blinking) while recording.
inline const QColor DatenShapeIdle{0, 255, 0};
inline const QColor DatenShapeRecording{255, 0, 0};

class TRecordingPanel : public QWidget {
    Q_OBJECT
public:
    // `table` is the one `recorder` writes: the panel sets it to record without a lock when the
    // user agrees. `texts` are the window's strings (the START and STOP hints among them).
    TRecordingPanel(Recorder& recorder, DbfTable& table, const TStrHolder& texts, QWidget* parent);

    // Handlers, named as a reader of the description expects them.
    void BtStartClick();
    void Timer1Timer(const SecondSample& sample); // one second of recording
    void EditIntervallChange(int index);

    // Asked before START starts the recorder; false leaves it idle (the window has told why).
    std::function<bool()> BeforeStart;

    // The window's texts were translated anew: the texts that tell the state stay as the state
    // says, the maximum is chosen anew for each recording and the interval is the last one picked
    // in this window ("1 s" in a new one).
    void ShowStateAfterTranslation();

    bool Sampling() const { return bool(sampling_); }
    QString IntervalText() const;

    QLabel* Label1 = nullptr; // "Intervall"
    QComboBox* EditIntervall = nullptr;
    QFrame* Shape1 = nullptr; // the coloured shape behind BtStart
    QPushButton* BtStart = nullptr;
    QCheckBox* cbNurBetrieb = nullptr;
    QLabel* Label2 = nullptr; // "Maximal Datensätze"
    QComboBox* EditMax = nullptr;

signals:
    void started();
    // After every stop: by the user, at the maximum, after a failed write.
    void stopped();
    void ticked(Recorder::TickOutcome outcome);
    // The maximum row number was reached; the recording has stopped.
    void maximumReached();
    // A write failed; the recording has stopped. `text` says why in the user's words.
    void failed(const QString& text);

private:
    void BuildControls();
    void StartRecording();
    void StopRecording();
    bool StartRecorder();
    void ShowRecording(bool recording);
    void SetShapeColor(const QColor& color);
    QColor ShapeColor() const;

    Recorder& recorder_;
    DbfTable& table_;
    const TStrHolder& texts_;
    QMetaObject::Connection sampling_;
    int intervalTag_ = 0; // the entry the user picked last in this window
};
