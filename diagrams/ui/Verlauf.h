#pragma once
// The trend window "Verlauf": the newest minutes of the live-value history drawn with a diagram
// profile, moving on every second; a pause freezes the picture while the history goes on. The
// history (or the span shown) can be saved as a new measurement table.
#include "diagrams/Trend.h"
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <thread>

class QCheckBox;
class QComboBox;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QTimer;
class QToolButton;
class QPushButton;
class TDiagramBox;
class TStrHolder;

class TFormVerlauf : public QWidget {
    Q_OBJECT
public:
    explicit TFormVerlauf(QWidget* parent = nullptr);
    ~TFormVerlauf() override;

    // Draws the picture from the history (frozen at the pause's moment while paused).
    void DrawTrend();
    void Timer1Timer();
    void BtcloseClick();
    void BtPauseClick(bool paused);
    // Copies the chosen samples here and writes them on a worker thread; the window goes on
    // (and the history with it), with progress and "Abbruch" in the bottom panel.
    void BtSpeichernClick();
    void BtAbbruchClick(); // a cancelled save leaves no file
    bool Saving() const { return bool(save_); }

    // Opens a saved table in a table window when none is open; false when one is (the start-up
    // fills it in; empty: never opened).
    static std::function<bool(const QString& path)> OpenSavedTable;

    const DiagramLayout& Layout() const { return layout_; }
    const QImage& Picture() const;
    bool Paused() const { return frozenAt_ != 0; }

    QWidget* PanelTop = nullptr;
    QToolButton* Btclose = nullptr;
    QLabel* LabelSpanne = nullptr;
    QComboBox* EditSpanne = nullptr;
    QLabel* LabelProfil = nullptr;
    QComboBox* EditProfil = nullptr;
    QPushButton* BtPause = nullptr;
    QWidget* PanelBottom = nullptr;
    QPushButton* BtSpeichern = nullptr;
    QLabel* LabelIntervall = nullptr;
    QComboBox* EditIntervall = nullptr;
    QCheckBox* cbNurBetrieb = nullptr;
    QCheckBox* cbGanzerVerlauf = nullptr;
    QLabel* LabelFortschritt = nullptr; // the save's progress
    QPushButton* BtAbbruch = nullptr;
    TDiagramBox* PaintBox = nullptr;
    QTimer* Timer1 = nullptr;
    // 0 saved and opened, 1 saved but not opened, 2 nothing to save, 3 the file exists,
    // 4 progress ("%1 %"), 5 the save was cancelled.
    TStrHolder* StrHolder1 = nullptr;
    // The save dialog: 0 "Neue Datei anlegen" (title), 1 "Meßdatentabelle" (file type).
    TStrHolder* DialogTexts = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void SaveState();
    friend TFormVerlauf* ShowTrendWindow(QMdiArea* area);

    struct SaveJob;
    void SaveProgress();
    void SaveFinished();

    DiagramLayout layout_;
    std::shared_ptr<SaveJob> save_; // the save running on `saveThread_`
    std::thread saveThread_;
    QTimer* saveTimer_ = nullptr; // shows the progress
    qint64 frozenAt_ = 0;         // the newest sample's time when paused; 0 running
};

extern QPointer<TFormVerlauf> FormVerlauf;

// Creates the trend window in `area` when there is none, then brings it to the front.
TFormVerlauf* ShowTrendWindow(QMdiArea* area);
