#pragma once
// The main window: an MDI frame with the toolbar, the menus, the "Daten aktiv" indicator, the
// question before the program ends and the shutdown of the device links.
#include <QMainWindow>
#include <QPointer>
#include <functional>

class QAction;
class QLabel;
class QMdiArea;
class QMenu;
class QTimer;
class QToolButton;
class TFrontChild;
class TPendingFiles;
class TStrHolder;

// What the main window needs from the device links. The start-up fills these in once the link
// objects exist; an empty entry means "no such link".
struct MainLinks {
    std::function<void()> EndBleMode;       // BleMode := false, then close the dongle
    std::function<void()> StopBridge;       // end the bridge program
    std::function<void()> CloseLink;        // close the serial link of the acquisition window
    std::function<bool()> LinkConnected;    // serial link open, bridge or dongle connected
    std::function<QString()> PortText;      // what the acquisition window's port field shows
    std::function<void()> ShowBridgeWindow; // the bridge test panel, modal ("TCP")
};

// Windows that come with their own subsystems. A command whose entry is empty shows disabled.
struct MainChildren {
    // Creates the measurement table window in `area` and opens `path` (the path as chosen) in it.
    std::function<QWidget*(QMdiArea* area, const QString& path)> CreateTableWindow;
    // The full path of the table a table window shows.
    std::function<QString(QWidget* tableWindow)> TablePath;
    // Creates the diagram window in `area` for a table path.
    std::function<QWidget*(QMdiArea* area, const QString& tablePath)> CreateDiagramWindow;
    // Prints a child window (table report for a table window, diagram report for a diagram).
    std::function<void(QWidget* child)> PrintChild;
    std::function<void()> PrinterSetup; // the printer set-up dialog of the output window
    std::function<void()> ShowProfiles; // the profile window, modal
    // Loads an output file into the output window as "Aus Datei laden" does and shows the
    // window; never mails or prints. Returns the window when it shows the file.
    std::function<QWidget*(const QString& path)> LoadOutputFile;
    // The trend window "Verlauf" (the menu item and the value window's button).
    std::function<void(QMdiArea* area)> ShowTrendWindow;
};

class TFormMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TFormMain(QWidget* parent = nullptr);
    ~TFormMain() override;

    void SetLinks(MainLinks links);
    void SetChildren(MainChildren children);
    const MainChildren& Children() const { return children_; }
    // The acquisition window shown modally by "Serielle Schnittstelle"; nullptr disables it.
    void setAcquisitionWindow(QWidget* window);
    QWidget* acquisitionWindow() const { return acquisition_; }

    // Handlers, named as a reader of the description expects them.
    void BtAnzeigeClick();
    void OpenTableCommand();
    void NewTableCommand();
    void DiagramCommand();
    void PrintCommand();
    void CloseChildCommand();
    void SerialPortCommand();
    void AboutCommand();
    void TermsCommand();
    void HelpCommand();
    void BridgeCommand(); // "TCP": the bridge test panel
    // The main window became active from outside the program, or again after the acquisition
    // window closed.
    void FormActivate();
    void TimerAktivTimer();
    void UpdateMenuItems(); // the enabling rules that follow the active child window
    // A file named on the command line or handed over by a second start: "*.pmt" goes to the
    // output window, "*.dbf" opens as "Datentabelle" does (unless a table window is open).
    void OpenFileArgument(const QString& path);
    // Opens the files in turn as soon as no modal window is open.
    void OpenFileArguments(const QStringList& paths);
    // Brings the main window to the front (a second start asked for it).
    void BringToFront();
    // Makes `child` (a child window's widget) the active child window with the keyboard focus.
    void ActivateChild(QWidget* child);

    QMdiArea* MdiArea = nullptr;
    QWidget* PanelTop = nullptr;
    QToolButton* BtExit = nullptr;
    QToolButton* BtAnzeige = nullptr;
    QToolButton* BtOpen = nullptr;
    QToolButton* BtDiagramm = nullptr;
    QLabel* PanelAktiv = nullptr;
    QToolButton* btnTCP = nullptr;
    QLabel* ImageLogo = nullptr;
    QTimer* TimerAktiv = nullptr;
    TStrHolder* StrHolder1 = nullptr;
    // The texts of the window's file dialogs: 0 "Öffnen" (title and button of the table chooser),
    // 1 "Messdaten *.dbf", 2 "Alle Dateien" (its file types), 3 "Neue Datei anlegen" (title of the
    // new-table dialog), 4 "Meßdatentabelle" (its file type).
    TStrHolder* DialogTexts = nullptr;

    QMenu* MenuDatei = nullptr;
    QAction* MnNeu = nullptr;
    QAction* MnOeffnen = nullptr;
    QAction* MnSchliessen = nullptr;
    QAction* MnDiagramm = nullptr;
    QAction* MnDrucken = nullptr;
    QAction* MnDruckerSetup = nullptr;
    QAction* MnBeenden = nullptr;
    QMenu* MenuFenster = nullptr;
    QAction* MnUeberlappend = nullptr;
    QAction* MnNebeneinander = nullptr;
    QAction* MnSymbole = nullptr;
    QAction* MnAlleVerkleinern = nullptr;
    QAction* MnVerlauf = nullptr; // the trend window; always enabled
    QMenu* MenuSonder = nullptr;
    QAction* MnProfile = nullptr;
    QAction* MnSchnittstelle = nullptr;
    QAction* MnKonfig = nullptr;
    QMenu* MenuSprache = nullptr;
    QMenu* MenuHilfe = nullptr;
    QAction* MnInfo = nullptr;
    QAction* MnHilfe = nullptr;
    QAction* MnNutzung = nullptr;
    // Ctrl+O: the "Datentabelle" command ("Öffnen" in the menu stays disabled).
    QAction* ActDatentabelle = nullptr;

    // The one table window and the one diagram window while they exist.
    QPointer<QWidget> TableWindow;
    QPointer<QWidget> DiagramWindow;

signals:
    void closed(); // the program ends with the main window

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* ActiveChild() const;
    void OpenTableFile(const QString& path);

public:
    // Opens `path` in a table window when none is open; false when one is.
    bool OpenTableIfNone(const QString& path);

private:
    bool BringTableWindowForward(); // false when there is none

    MainLinks links_;
    MainChildren children_;
    QPointer<QWidget> acquisition_;
    QString tableFolder_;
    TFrontChild* frontChild_ = nullptr;
    TPendingFiles* pendingFiles_ = nullptr;
    // The window a file argument was opened in. The port reminder at activation may cover it;
    // it gets the front back when the reminder closes (once; forgotten when it is hidden).
    QPointer<QWidget> argumentWindow_;
    void OpenTableArgument(const QString& path);
    bool closing_ = false;  // the user said yes; child windows are closed
    bool shutDown_ = false; // links closed and settings written
};

// The main window while it exists.
extern QPointer<TFormMain> FormMain;
