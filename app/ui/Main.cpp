#include "app/ui/Main.h"
#include "acquisition/ui/Aktuell.h"
#include "app/Ansi.h"
#include "app/DialogHook.h"
#include "app/Global.h"
#include "app/StrHolder.h"
#include "app/Utils.h"
#include "app/Values.h"
#include "app/ui/About.h"
#include "app/ui/CommandLine.h"
#include "app/ui/Desktop.h"
#include "app/ui/Disclaim.h"
#include "app/ui/MainMenus.h"
#include "tables/MeasurementTable.h"
#include "tables/ui/TableMessages.h"
#include "language/HelpDocument.h"
#include "language/Language.h"
#include "language/ui/Translate.h"
#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QHelpEvent>
#include <QKeySequence>
#include <QToolTip>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

QPointer<TFormMain> FormMain;

namespace {

// A window manager passes the activation on through the whole desktop when one of the program's
// dialogs closes: that is no activation from outside the program.
bool JustAfterOwnDialog() {
    const TDesktopFilter* f = TDesktopFilter::Instance();
    return f && f->SinceModalClosed() < 1000;
}

} // namespace

TFormMain::TFormMain(QWidget* parent) : QMainWindow(parent) {
    setObjectName("FormMain");
    setWindowTitle("K U R I M");
    FormMain = this;
    StrHolder1 = new TStrHolder(
        "StrHolder1",
        {"Vorlagedatei nicht gefunden", "Datei ", "nicht gefunden", "Programm beenden?",
         "Bitte Stellen Sie zuerst im Menu unter Sonderfunktionen die Serielle Schnittstellen "
         "ein!",
         "Tabelle ist auf ppm Toxwerte eingestellt.",
         "Bitte schliessen Sie zuerst alle geöffneten Unterfenster!",
         "Tabelle ist auf mg/m³ Toxwerte eingestellt"},
        this);
    DialogTexts = new TStrHolder(
        "DialogTexts",
        {"Öffnen", "Messdaten *.dbf", "Alle Dateien", "Neue Datei anlegen", "Meßdatentabelle"},
        this);

    auto* central = new QWidget(this);
    auto* v = new QVBoxLayout(central);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    BuildMainToolbar(*this);
    v->addWidget(PanelTop);
    MdiArea = new QMdiArea(central);
    MdiArea->setObjectName("MdiArea");
    MdiArea->setBackground(palette().brush(QPalette::Dark));
    // With the scroll bars switched off, tiling children whose minimum sizes do not fit makes
    // the area grow its top-level window past the screen; with them, the area scrolls instead.
    MdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    MdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    v->addWidget(MdiArea, 1);
    setCentralWidget(central);
    BuildMainMenus(*this);
    statusBar()->setObjectName("StatusBar");

    TimerAktiv = new QTimer(this);
    TimerAktiv->setObjectName("TimerAktiv");
    TimerAktiv->setInterval(1000);
    connect(TimerAktiv, &QTimer::timeout, this, &TFormMain::TimerAktivTimer);
    TimerAktiv->start();

    // The enabling rules follow the active window of the application.
    connect(MdiArea, &QMdiArea::subWindowActivated, this, &TFormMain::UpdateMenuItems);
    frontChild_ = new TFrontChild(MdiArea, this);
    pendingFiles_ = new TPendingFiles([this](const QString& path) { OpenFileArgument(path); },
                                      [this] { return closing_; }, this);
    connect(qApp, &QApplication::focusChanged, this, &TFormMain::UpdateMenuItems);
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) {
                // Only an activation from outside the program: closing one of its own dialogs
                // must not bring the message back at once.
                if (state == Qt::ApplicationActive && isVisible() && !closing_ &&
                    !QApplication::activeModalWidget() && !JustAfterOwnDialog())
                    QTimer::singleShot(0, this, [this] {
                        if (!QApplication::activeModalWidget() && !JustAfterOwnDialog())
                            FormActivate();
                    });
            });

    if (const auto p = ReadPlacement(PlacementStore::WindowStateFile, "Main");
        p && p->rect.isValid())
        setGeometry(p->rect);
    else if (const QScreen* s = QGuiApplication::primaryScreen())
        setGeometry(QRect(QPoint(), QSize(1024, 720))
                        .translated(s->availableGeometry().center() - QPoint(512, 360)));
    UpdateMenuItems();
}

TFormMain::~TFormMain() {
    // Unregister from the application before the children go; the child windows that go with
    // them find no main window to report to.
    disconnect(qApp, nullptr, this, nullptr);
    // Closing the window hides the child windows after this object is gone; the area then
    // reports another active child, which must not reach this object's slots.
    disconnect(MdiArea, nullptr, this, nullptr);
    if (acquisition_) acquisition_->removeEventFilter(this);
    if (TableWindow) disconnect(TableWindow, nullptr, this, nullptr);
}

void TFormMain::SetLinks(MainLinks links) {
    links_ = std::move(links);
    UpdateMenuItems();
}

void TFormMain::SetChildren(MainChildren children) {
    children_ = std::move(children);
    UpdateMenuItems();
}

void TFormMain::setAcquisitionWindow(QWidget* window) {
    if (acquisition_ && acquisition_ != window) acquisition_->removeEventFilter(this);
    acquisition_ = window;
    if (acquisition_) acquisition_->installEventFilter(this);
    UpdateMenuItems();
}

QWidget* TFormMain::ActiveChild() const {
    QMdiSubWindow* sub = MdiArea->activeSubWindow();
    return sub ? sub->widget() : nullptr;
}

void TFormMain::UpdateMenuItems() {
    const bool hasChildren = !MdiArea->subWindowList().isEmpty();
    for (QAction* a : {MnSchliessen, MnUeberlappend, MnNebeneinander, MnSymbole, MnAlleVerkleinern})
        a->setEnabled(hasChildren);
    QWidget* active = ActiveChild();
    const bool tableActive = active && TableWindow && active == TableWindow.data();
    const bool canDiagram =
        tableActive && bool(children_.CreateDiagramWindow) && bool(children_.TablePath);
    BtDiagramm->setEnabled(canDiagram);
    MnDiagramm->setEnabled(canDiagram);
    const bool canTable = bool(children_.CreateTableWindow);
    BtOpen->setEnabled(canTable);
    ActDatentabelle->setEnabled(canTable);
    MnNeu->setEnabled(canTable);
    MnOeffnen->setEnabled(false);
    MnDrucken->setEnabled(bool(children_.PrintChild) && active &&
                          (active == TableWindow.data() || active == DiagramWindow.data()));
    MnDruckerSetup->setEnabled(bool(children_.PrinterSetup));
    MnProfile->setEnabled(bool(children_.ShowProfiles));
    MnSchnittstelle->setEnabled(bool(acquisition_));
    btnTCP->setEnabled(bool(links_.ShowBridgeWindow));
}

void TFormMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    TranslateForm(this);
}

void TFormMain::FormActivate() {
    btnTCP->setVisible(Settings.TcpButton);
    if (links_.PortText && links_.PortText().isEmpty()) {
        ShowInfoDialog(StrHolder1->at(4));
        GiveFrontBack(argumentWindow_);
    }
    argumentWindow_ = nullptr;
}

void TFormMain::TimerAktivTimer() {
    const bool flowing =
        acquisition_ && links_.LinkConnected && links_.LinkConnected() && NoDataTicks < 10;
    if (PanelAktiv->isVisible() != flowing) PanelAktiv->setVisible(flowing);
}

void TFormMain::BtAnzeigeClick() {
    TFormAktuell* form = ShowCurrentValues(MdiArea);
    // Its "Verlauf" button opens the trend window of this area, as "Fenster > Verlauf" does.
    if (children_.ShowTrendWindow)
        form->SetShowTrend([this] {
            if (children_.ShowTrendWindow) children_.ShowTrendWindow(MdiArea);
        });
    ActivateChild(form);
}

void TFormMain::ActivateChild(QWidget* child) {
    frontChild_->Activate(child);
}

void TFormMain::BridgeCommand() {
    if (links_.ShowBridgeWindow) links_.ShowBridgeWindow();
}

void TFormMain::BringToFront() {
    if (isMinimized()) setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
}

void TFormMain::OpenFileArguments(const QStringList& paths) {
    pendingFiles_->Add(paths);
}

void TFormMain::OpenFileArgument(const QString& path) {
    const QFileInfo info(path);
    switch (KindOfFileArgument(info)) {
    case FileArgument::Missing:
        ShowErrorDialog(StrHolder1->at(1) + path + " " + StrHolder1->at(2));
        break;
    case FileArgument::OutputFile:
        if (children_.LoadOutputFile)
            argumentWindow_ = children_.LoadOutputFile(info.absoluteFilePath());
        break;
    case FileArgument::Table:
        OpenTableArgument(path);
        break;
    case FileArgument::Unknown:
        ShowErrorDialog(CannotOpenText(path));
        break;
    }
}

void TFormMain::OpenTableArgument(const QString& path) {
    if (!children_.CreateTableWindow) return;
    const QFileInfo info(path);
    // One table window at a time; a recording in it goes on.
    if (TableWindow) {
        ActivateChild(TableWindow);
        ShowInfoDialog(TableWindowOpenText(info.fileName()));
        return;
    }
    tableFolder_ = info.absolutePath();
    OpenTableFile(info.absoluteFilePath());
}

// A folder that cannot be written, a path that is a folder: the user reads why, in their language.
static bool CreateTableFromTemplateShown(const QString& path, bool replace = false) {
    try {
        CreateTableFromTemplate(path, replace);
        return true;
    } catch (const TableError& e) {
        ShowErrorDialog(TableErrorText(e));
        return false;
    }
}

void TFormMain::OpenTableCommand() {
    if (!children_.CreateTableWindow) return;
    if (BringTableWindowForward()) return;
    // The dialog starts in the data folder and afterwards where the user went last. A name that
    // does not exist yet makes a new table.
    DialogRequest r{DialogKind::ChooseFile,
                    {},
                    DialogTexts->at(0),
                    tableFolder_.isEmpty() ? Settings.Datenpfad : tableFolder_,
                    DialogTexts->at(1) + " (*.dbf);;" + DialogTexts->at(2) + " (*)",
                    {}};
    const DialogAnswer a = RunDialog(r);
    if (!a.accepted || a.text.isEmpty()) return;
    QString path = a.text;
    if (QFileInfo(path).suffix().isEmpty()) path += ".DBF";
    // A table written "messung.dbf" is the file MESSUNG.DBF when only that one exists.
    path = FindFileNoCase(QFileInfo(path).absolutePath(), QFileInfo(path).fileName());
    tableFolder_ = QFileInfo(path).absolutePath();
    if (!QFileInfo::exists(path)) {
        const QString templ = ProgramFile("file.new");
        if (!QFileInfo::exists(templ)) {
            ShowErrorDialog(StrHolder1->at(0));
            return;
        }
        if (!CreateTableFromTemplateShown(path)) return;
    }
    OpenTableFile(path);
}

void TFormMain::NewTableCommand() {
    if (!children_.CreateTableWindow) return;
    // One table window at a time here as well: a second one could overwrite the table the first
    // one records into.
    if (BringTableWindowForward()) return;
    // The question about an existing file is asked below, once.
    DialogRequest r{DialogKind::SaveFileUnasked,     {}, DialogTexts->at(3), Settings.Datenpfad,
                    DialogTexts->at(4) + " (*.dbf)", {}};
    const DialogAnswer a = RunDialog(r);
    if (!a.accepted || a.text.isEmpty()) return;
    QString path = a.text;
    if (QFileInfo(path).suffix().isEmpty()) path += ".dbf";
    const QString templ = ProgramFile("file.new");
    if (!QFileInfo::exists(templ)) {
        ShowErrorDialog(StrHolder1->at(0));
        return;
    }
    path = FindFileNoCase(QFileInfo(path).absolutePath(), QFileInfo(path).fileName());
    // The copy replaces an existing file only once it is complete.
    const bool exists = QFileInfo::exists(path);
    if (exists && !AskQuestionDialog("Datei exisitert, überschreiben ?")) return;
    if (!CreateTableFromTemplateShown(path, exists)) return;
    OpenTableFile(path);
}

bool TFormMain::OpenTableIfNone(const QString& path) {
    if (TableWindow || !children_.CreateTableWindow) return false;
    OpenTableFile(path);
    return true;
}

bool TFormMain::BringTableWindowForward() {
    if (!TableWindow) return false;
    ActivateChild(TableWindow);
    return true;
}

void TFormMain::OpenTableFile(const QString& path) {
    // The table window opens the file by the path chosen and shows its name capitalised.
    TableWindow = children_.CreateTableWindow(MdiArea, QFileInfo(path).absoluteFilePath());
    ActivateChild(TableWindow);
    if (TableWindow) {
        // The diagram shows the table's rows: it goes with the table window.
        connect(TableWindow, &QObject::destroyed, this, [this] {
            if (DiagramWindow) {
                if (auto* sub = qobject_cast<QMdiSubWindow*>(DiagramWindow->parentWidget()))
                    sub->close();
                else
                    DiagramWindow->close();
            }
            UpdateMenuItems();
        });
    }
    UpdateMenuItems();
}

void TFormMain::DiagramCommand() {
    if (DiagramWindow) {
        ActivateChild(DiagramWindow);
        return;
    }
    if (TableWindow && children_.CreateDiagramWindow && children_.TablePath) {
        DiagramWindow = children_.CreateDiagramWindow(MdiArea, children_.TablePath(TableWindow));
        ActivateChild(DiagramWindow);
    }
    UpdateMenuItems();
}

void TFormMain::PrintCommand() {
    QWidget* active = ActiveChild();
    if (children_.PrintChild && active &&
        (active == TableWindow.data() || active == DiagramWindow.data()))
        children_.PrintChild(active);
}

void TFormMain::CloseChildCommand() {
    if (QMdiSubWindow* sub = MdiArea->activeSubWindow()) sub->close();
}

void TFormMain::SerialPortCommand() {
    if (!acquisition_) return;
    if (auto* dialog = qobject_cast<QDialog*>(acquisition_.data())) {
        dialog->exec();
    } else {
        acquisition_->setWindowModality(Qt::ApplicationModal);
        acquisition_->show();
    }
}

void TFormMain::AboutCommand() {
    TAboutBox box(this);
    box.exec();
}

void TFormMain::TermsCommand() {
    TFormDisclaim terms(this);
    terms.exec();
}

void TFormMain::HelpCommand() {
    OpenHelpDocument("kurim");
}

bool TFormMain::eventFilter(QObject* watched, QEvent* event) {
    if (watched == PanelTop && event->type() == QEvent::MouseButtonPress) update();
    // The hint comes from the language file; the shortcut is added as it is shown, in the
    // words of the language in force.
    if (watched == BtOpen && event->type() == QEvent::ToolTip && ActDatentabelle) {
        const auto* help = static_cast<QHelpEvent*>(event);
        QToolTip::showText(help->globalPos(),
                           BtOpen->toolTip() + " (" +
                               ActDatentabelle->shortcut().toString(QKeySequence::NativeText) + ")",
                           BtOpen);
        return true;
    }
    // Closing the acquisition window hands the activation back to this window: the user who
    // left it without a port is reminded again. Checked once the window is gone and no other
    // modal window has taken over, so a reminder never answers its own closing.
    // A hide by the window system (the frame minimised) is no closing.
    if (watched == acquisition_.data() && event->type() == QEvent::Hide && !event->spontaneous())
        QTimer::singleShot(0, this, [this] {
            if (isVisible() && !isMinimized() && !closing_ && !shutDown_ &&
                !QApplication::activeModalWidget() && !(acquisition_ && acquisition_->isVisible()))
                FormActivate();
        });
    return QMainWindow::eventFilter(watched, event);
}

void TFormMain::closeEvent(QCloseEvent* event) {
    // Ending the event loop closes the windows once more: the shutdown has run already.
    if (shutDown_) {
        event->accept();
        return;
    }
    if (!closing_) {
        if (!AskQuestionDialog(StrHolder1->at(3))) {
            event->ignore();
            return;
        }
        // Child windows close first, so that a recording table is finished properly; one that
        // refuses keeps the program running.
        MdiArea->closeAllSubWindows();
        if (!MdiArea->subWindowList().isEmpty()) {
            event->ignore();
            return;
        }
        closing_ = true;
    }
    TimerAktiv->stop();
    if (links_.EndBleMode) links_.EndBleMode();
    if (links_.StopBridge) links_.StopBridge();
    if (links_.CloseLink) links_.CloseLink();
    Placement p;
    p.rect = normalGeometry().isValid() ? normalGeometry() : geometry();
    p.state = isMaximized() ? 2 : isMinimized() ? 1 : 0;
    WritePlacement(PlacementStore::WindowStateFile, "Main", p);
    SaveSettings();
    shutDown_ = true;
    event->accept();
    emit closed();
}
