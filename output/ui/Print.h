#pragma once
// The output window: the one place where a print script becomes visible. It previews the
// collected output page by page at four zoom levels, prints the shown page or all pages in a
// number of copies, saves the output to an output file and loads it again, writes it as a PDF
// file and mails it as plain text or as a PDF. The runs behind the buttons live in PrintRuns.cpp;
// their state (one run at a time, cancel, a report arriving meanwhile) is kept by PrintRun.
// It is created once at start-up and hidden and shown many times; reports reach it only through
// ClearOutput, AddOutputLine and ShowOutput. Its texts are German whatever the language of the
// other windows.
#include "output/OutputExport.h"
#include "output/PageRenderer.h"
#include "output/PrintRun.h"
#include <QWidget>
#include <functional>
#include <memory>

class OutputDocument;
class PrintJobs;
class QButtonGroup;
class QLabel;
class QLineEdit;
class QScrollArea;
class QSpinBox;
class QStackedWidget;
class QToolButton;
class TFormPrint;

// The white page area of the preview. It keeps no picture: every paint draws the shown page anew
// from the document.
class TPreviewSurface : public QWidget {
public:
    TPreviewSurface(TFormPrint* form, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    TFormPrint* form_;
};

class TFormPrint : public QWidget {
    Q_OBJECT
public:
    explicit TFormPrint(QWidget* parent = nullptr);
    ~TFormPrint() override;

    // What the reports' ClearOutput and ShowOutput do to the window (installed as their hooks by
    // InstallOutputWindow).
    void ClearOutputHook();
    void ShowOutputHook();

    // Handlers, named as a reader of the description expects them.
    void BtcloseClick();
    void ButtonSeitezurClick();
    void ButtonSeiteVorClick();
    void EditSeiteClick(); // the page choice
    void ZoomClick(int zoom);
    void OrientationClick(bool landscape);
    void ButtonPrintClick(); // the shown page, copies times
    void BtDruckAlleClick(); // all pages, copies times
    void BtAbbruchClick();   // cancel of a print, PDF or mail run
    void BtSetupClick();
    void BtSaveClick();
    void BtLoadClick();
    void BtEmailClick();
    void BtPdfClick();
    void BtPdfEmailClick();
    void Image1MouseDown(Qt::MouseButton button, QPoint point); // point in the surface

    // The runs behind the buttons. The print run prints all pages or the shown one, `copies`
    // jobs; it ends early on a cancel request or when the printer refuses.
    void PrintRun(bool allPages, int copies);
    // Checks the address, renders every page into the text image and hands it to the mailer.
    void MailRun();
    // Writes the output as a PDF and mails it in the configured PDF mail mode.
    void PdfMailRun();
    // The PDF mail button is shown when the program of the configured mode is there.
    void UpdatePdfMailButton();
    // Writes the whole output as a PDF file; false when it failed or was cancelled.
    bool PdfRun(const QString& path);
    // Clears the output and collects the file's lines; the window is shown afterwards. The file
    // is read and collected on a worker thread while the window goes on; a cancel or a report
    // that arrives meanwhile drops it.
    void LoadFile(const QString& path);

    // Preview arrangement.
    void FormLayout();  // surface size for zoom and orientation, centred in the scroll box
    void PageDisplay(); // page field, page buttons, caption
    void Redraw();

    OutputDocument& Document() const;
    PageRenderer Renderer;                     // target, zoom and orientation of the drawing
    int ShownPage = 0;                         // 0-based, kept within 0 .. LastPage
    bool Busy() const { return run_->Busy(); } // a print, PDF, mail or load run is in progress
    int Copies() const;

    // Where print jobs go; the system printer unless a test puts a recorder there.
    void SetPrintJobs(std::unique_ptr<PrintJobs> jobs);
    PrintJobs& Jobs() const { return *jobs_; }
    // Receives the finished text image of a mail run: mode, sender, recipient, rows, subject.
    using MailSink = std::function<void(int mode, const QString& sender, const QString& address,
                                        const QStringList& rows, const QString& subject)>;
    MailSink Mailer;

    QWidget* PanelTool = nullptr;
    QToolButton* Btclose = nullptr;
    QToolButton* ButtonSeitezur = nullptr;
    QLineEdit* EditSeite = nullptr;
    QToolButton* ButtonSeiteVor = nullptr;
    QToolButton* BtZoom60 = nullptr;
    QToolButton* btZoom80 = nullptr;
    QToolButton* btZoom100 = nullptr;
    QToolButton* btzoom120 = nullptr;
    QToolButton* BtPortrait = nullptr;
    QToolButton* BtLandscape = nullptr;
    QStackedWidget* PanelPrint = nullptr; // the print buttons, or the cancel button over them
    QToolButton* ButtonPrint = nullptr;
    QToolButton* BtDruckAlle = nullptr;
    QToolButton* BtAbbruch = nullptr;
    QToolButton* BtSetup = nullptr;
    QLabel* LabelKopien = nullptr;
    QSpinBox* EditKopien = nullptr;
    QToolButton* BtSave = nullptr;
    QToolButton* BtLoad = nullptr;
    QToolButton* BtPdf = nullptr;
    QToolButton* BtEmail = nullptr;
    QToolButton* BtPdfEmail = nullptr;
    QLabel* LabelStatus = nullptr; // progress of a run
    QScrollArea* ScrollBox1 = nullptr;
    QScrollArea* ToolHolder = nullptr; // scrolls the tool bar on a screen narrower than it
    TPreviewSurface* Image1 = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class TPreviewSurface;
    void BuildControls();
    void BuildToolBar();
    void PaintPreview(QPainter& painter);
    void SyncOrientation(); // the buttons and the drawing follow the document's orientation
    void FollowRun();       // the status line, the cancel button and the cursor show the run
    void SavePlacement();
    int ToolBarWidth() const; // the whole tool bar with both mail buttons
    void FitToolBarAtFirstShow();

    std::unique_ptr<PrintJobs> jobs_;
    // The run state: one run at a time, cancel, the mailing a report asked for during a run.
    ::PrintRun* run_ = nullptr;
    QButtonGroup* zoomGroup_ = nullptr;
    QButtonGroup* orientationGroup_ = nullptr;
    QString lastFile_;    // the output file chosen last
    QString lastPdf_;     // the PDF file chosen last
    QString loadedFile_;  // the output file shown, when the output came from one
    QString reportTable_; // the table of the report shown
    bool placed_ = false; // the stored placement was applied
    bool sized_ = false;  // the first show measured the tool bar
};

// The one output window while it exists.
extern TFormPrint* FormPrint;

// Creates the output window (hidden) and makes ClearOutput and ShowOutput reach it. The window
// removes the hooks when it is destroyed.
TFormPrint* InstallOutputWindow(QWidget* parent = nullptr);
