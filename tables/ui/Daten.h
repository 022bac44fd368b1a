#pragma once
// The measurement table window: one table in a grid, and the recording of the live values into
// it (a sample every second, a row per interval). From here the user also imports analyser
// files into an empty table, prints the table and opens its diagram. At most one exists.
#include "tables/DbfTable.h"
#include "tables/Recorder.h"
#include "tables/ui/RecordingPanel.h"
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QStatusBar;
class QTableView;
class QTimer;
class QToolButton;
class TStrHolder;
class TDatenGrid;
class TDatenModel;

class TFormdaten : public QWidget {
    Q_OBJECT
public:
    explicit TFormdaten(QWidget* parent = nullptr);
    ~TFormdaten() override;

    // Opens the table at `path`, the path the user chose. The window shows its file name in
    // capitals with umlauts spelled out; the file itself is opened by its real name.
    void OpenTable(const QString& path);

    // Handlers, named as a reader of the description expects them.
    void BtCloseClick();
    void BtHilfeClick();
    void BtImportClick();
    void BtDruckenClick();
    void BtDiagrammClick();
    void FormShow();

    // The print and diagram buttons reach subsystems of their own; the start-up fills these in.
    // A button whose entry is empty shows disabled.
    void SetPrintTable(std::function<void(TFormdaten* form)> print);
    void SetShowDiagram(std::function<void(TFormdaten* form)> show);
    // The table report of this window's table into the output window, with the heading texts of
    // the message list; the grid does not follow the scan and stands on the first row afterwards.
    void PrintReport();

    // Window state.
    QString Folder;   // folder of the table, with trailing "/"
    QString FileName; // file name as shown: capitals, umlauts spelled out
    QString FullPath; // the path as chosen; the diagram window opens this one
    int Version = 1;  // table version 1..4; 1 until a table is opened
    bool TableOpen() const;
    bool Recording() const;
    int IntervalSeconds() const;
    DbfTable* Table() const { return table_; }
    Recorder* RecorderState() const { return recorder_.get(); }

    // The info panel's drag (mouse points in the panel's own coordinates).
    void PanelInfoMouseDown(QPoint point);
    void PanelInfoMouseMove(QPoint point);
    void PanelInfoMouseUp(QPoint point);
    bool PanelInfoDragging() const { return dragging_; }

    QWidget* PanelTop = nullptr;
    QToolButton* BtClose = nullptr;
    QToolButton* BtHilfe = nullptr;
    // Interval, "Nur Betrieb", maximum and START/STOP.
    TRecordingPanel* PanelRecording = nullptr;
    QWidget* PanelLeft = nullptr;
    QToolButton* BtImport = nullptr;
    QToolButton* BtDrucken = nullptr;
    QToolButton* BtDiagramm = nullptr;
    QToolButton* BtFirst = nullptr;
    QToolButton* BtPrior = nullptr;
    QToolButton* BtNext = nullptr;
    QToolButton* BtLast = nullptr;
    QTableView* DBGrid1 = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    QLabel* StatusPanels[3] = {};
    QLabel* PanelInfo = nullptr;
    // Listening to the program's 1-s sampler (app/Sampler.h) while recording.
    bool Sampling() const { return PanelRecording && PanelRecording->Sampling(); }
    QTimer* RefreshTimer = nullptr; // re-reads the header once a second while idle
    void RefreshTimerTimer();
    TStrHolder* StrHolder1 = nullptr;
    // The file types of the import dialog: 0 "Vela-Dateien *.dbf", 1 "Alle Dateien".
    TStrHolder* DialogTexts = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void BuildTopBar();
    QWidget* BuildLeftBar();
    void BuildGrid();
    void BuildStatusBar();
    void BuildInfoPanel();
    void ConnectControls();
    // What the window shows of the recording panel's steps.
    bool ReadyToRecord();
    void RecordingStarted();
    void RecordingStopped();
    void RecordingTicked(Recorder::TickOutcome tick);
    void RecordingFailed(const QString& text);
    void RecorderNote(const DbfTable::WriteNote& note);
    void SetCaption(const QString& caption);
    void UpdateNavigation();
    void Navigate(int row);
    void ShowInfo(const QString& text);
    void HideInfo();
    void CenterInfo();
    friend TFormdaten* CreateTableWindow(QMdiArea* area, const QString& path);

    std::unique_ptr<DbfConnection> connection_;
    DbfTable* table_ = nullptr;
    TDatenModel* model_ = nullptr;
    TDatenGrid* grid_ = nullptr;
    std::unique_ptr<Recorder> recorder_;
    std::function<void(TFormdaten*)> printTable_;
    std::function<void(TFormdaten*)> showDiagram_;
    bool opened_ = false; // the table opened
    QPoint dragOrigin_;   // where the mouse took the info panel
    bool dragging_ = false;
    bool dragMoved_ = false;
    QString caption_; // what the caption shows in the present state
};

// The table window while it exists (it clears itself when the window goes).
extern QPointer<TFormdaten> Formdaten;

// Creates the table window inside `area`, shows it and opens `path` in it.
TFormdaten* CreateTableWindow(QMdiArea* area, const QString& path);
