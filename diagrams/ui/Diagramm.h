#pragma once
// The diagram window: one measurement table drawn as a paged time diagram by a chosen profile and
// time scale. Drawing happens on the window's 100-ms timer (or the refresh button), never inside a
// paint request: a drawing renders into a picture, and the paint box only shows that picture.
// At most one exists; it goes with the table window.
#include "diagrams/Diagram.h"
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QPainter;
class QSpinBox;
class QTimer;
class QToolButton;
class DbfConnection;
class DbfTable;

// The paint box: shows the picture of the last drawing; asks for a drawing when it is exposed
// or resized.
// The smallest picture of the diagram and trend windows, which neither the user nor an
// arrangement of windows makes smaller: every label and tick value of the delivered profiles is
// whole at this size (below 236 pixels the top tick value of a scale gives way to its unit).
inline constexpr QSize kMinimumPicture(320, 240);

class TDiagramBox : public QWidget {
    Q_OBJECT
public:
    explicit TDiagramBox(QWidget* parent = nullptr);
    // The one way a window draws: a new picture of the box's size at the screen's pixel density
    // (so that a scaled desktop shows it sharp, not enlarged), filled with the face, painted by
    // `paint` in the box's units, then shown. False (nothing painted) while the box is hidden or
    // has no size: showing it again asks for a drawing.
    bool Draw(const std::function<void(QPainter&)>& paint);
    void ShowPicture(const QImage& picture);
    const QImage& Picture() const { return picture_; }
    std::function<void()> OnPaintRequest; // an expose that did not come from ShowPicture
    std::function<void()> OnResize;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QImage picture_;
    bool ownUpdate_ = false; // the next paint shows a new picture
};

class TFormDiagramm : public QWidget {
    Q_OBJECT
public:
    explicit TFormDiagramm(QWidget* parent = nullptr);
    ~TFormDiagramm() override;

    // Stores the path, opens the table read-only, starts at page 1 and names the table in the
    // caption (capitals, umlauts spelled out). An open failure is shown once.
    void OpenTable(const QString& path);

    // Draws the whole paint box from the current choices. Table errors are painted into the plot
    // area; a timer-driven drawing shows each error once in a message box, `BtRefresh` always.
    void DrawDiagram(bool userAsked = false);

    // Handlers, named as a reader of the description expects them.
    void Timer1Timer();
    void BtcloseClick();
    void BtHilfeClick();
    void BtRefreshClick();
    void BtPrintClick();
    void BtbeginClick();
    void BtLeftClick();
    void BtRightClick();
    void EditProfilChange(int index);
    void EditZeitChange(int index);
    void EditSeiteChange(int page);
    void FormShow();

    // The print button reaches the diagram report; the start-up fills this in. Empty: disabled.
    void SetPrintDiagram(std::function<void(TFormDiagramm* form)> print);

    // Window state.
    QString TablePath;     // full path as opened
    QString TableFolder;   // with trailing "/"
    QString TableFileName; // the file name as shown: capitals, umlauts spelled out
    int RedrawCountdown = 5;
    int RefreshCountdown = 50;
    int ZeitTag = 0;   // "EditZeit.Tag": the time-scale position chosen last
    int ProfilTag = 0; // "EditProfil.Tag": the profile position chosen last
    // The last drawing: what the report prints, and its mixed-units flag.
    const DiagramLayout& Layout() const { return layout_; }
    bool MixedUnits() const { return layout_.mixedUnits; }
    int PlotLeft() const { return layout_.plotLeft; }
    QString LastError() const { return lastError_; } // of the last drawing; empty when it worked
    int Page() const;
    int TimeScaleIndex() const; // the time scale of the next drawing (none chosen: 0)

    QWidget* PanelTop = nullptr;
    QToolButton* Btclose = nullptr;
    QToolButton* BtHilfe = nullptr;
    QToolButton* BtRefresh = nullptr;
    QLabel* LabelProfil = nullptr;
    QComboBox* EditProfil = nullptr;
    QToolButton* BtPrint = nullptr;
    QCheckBox* cbAutorefresh = nullptr;
    TDiagramBox* PaintBox = nullptr;
    QWidget* PanelBottom = nullptr;
    QToolButton* Btbegin = nullptr;
    QToolButton* BtLeft = nullptr;
    QToolButton* BtRight = nullptr;
    QToolButton* BtEnd = nullptr; // not shown, no action
    QLabel* LabelSeite = nullptr;
    QSpinBox* EditSeite = nullptr;
    QLabel* LabelZeit = nullptr;
    QComboBox* EditZeit = nullptr;
    QTimer* Timer1 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void FillProfileList();
    void SetPagingEnabled(bool enabled);
    void SaveState();
    void ReportError(const QString& error, bool always);
    void ReportMissing();
    friend TFormDiagramm* CreateDiagramWindow(QMdiArea* area, const QString& path);

    std::unique_ptr<DbfConnection> connection_;
    std::unique_ptr<DbfTable> table_;
    std::function<void(TFormDiagramm*)> print_;
    DiagramLayout layout_;
    QString lastError_;       // the error shown last; not shown again until it changes
    QString missingShownFor_; // the table whose missing fields were named in a message box
    bool drawing_ = false;
    QString caption_;
};

// Fills `list` with the profile names of the profile table; the table error's text when it
// cannot be read (the list is then empty).
QString FillProfileList(QComboBox* list);

// The diagram window while it exists: the program-wide flag that one is open.
extern QPointer<TFormDiagramm> FormDiagramm;

// Creates the diagram window inside `area`, shows it maximised and opens `path` in it.
TFormDiagramm* CreateDiagramWindow(QMdiArea* area, const QString& path);
