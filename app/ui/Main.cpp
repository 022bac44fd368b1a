#include "app/ui/Main.h"
#include "acquisition/ui/Aktuell.h"
#include "app/Ansi.h"
#include "app/DialogHook.h"
#include "app/Global.h"
#include "app/StrHolder.h"
#include "app/Utils.h"
#include "app/Values.h"
#include "app/ui/About.h"
#include "app/ui/Desktop.h"
#include "app/ui/Disclaim.h"
#include "app/ui/Konfig.h"
#include "app/ui/MdiChild.h"
#include "tables/MeasurementTable.h"
#include "tables/ui/TableMessages.h"
#include "language/HelpDocument.h"
#include "language/Language.h"
#include "language/ui/Translate.h"
#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeySequence>
#include <QToolTip>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

QPointer<TFormMain> FormMain;

namespace {

QAction* AddItem(QMenu* menu, const char* name, const QString& caption, const QString& hint = {}) {
    auto* a = new QAction(caption, menu);
    a->setObjectName(name);
    if (!hint.isEmpty()) a->setToolTip(hint);
    menu->addAction(a);
    return a;
}

QMenu* AddMenu(QMenuBar* bar, const char* name, const QString& caption, const QString& hint = {}) {
    QMenu* m = bar->addMenu(caption);
    m->menuAction()->setObjectName(name);
    if (!hint.isEmpty()) m->menuAction()->setToolTip(hint);
    m->setToolTipsVisible(false);
    return m;
}

// The logo at the right end of the toolbar: the program's name over a flame-coloured bar.
QPixmap LogoPixmap() {
    QPixmap pm(150, 48);
    pm.fill(Qt::white);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QFont f("Arial");
    f.setPixelSize(30);
    f.setBold(true);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 4);
    p.setFont(f);
    p.setPen(QColor(0, 0, 128));
    p.drawText(QRect(0, 0, 150, 38), Qt::AlignCenter, "KURIM");
    QLinearGradient g(10, 0, 140, 0);
    g.setColorAt(0, QColor(255, 200, 0));
    g.setColorAt(1, QColor(220, 40, 0));
    p.fillRect(QRect(12, 40, 126, 4), g);
    return pm;
}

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
    BuildToolbar();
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
    BuildMenus();
    statusBar()->setObjectName("StatusBar");

    TimerAktiv = new QTimer(this);
    TimerAktiv->setObjectName("TimerAktiv");
    TimerAktiv->setInterval(1000);
    connect(TimerAktiv, &QTimer::timeout, this, &TFormMain::TimerAktivTimer);
    TimerAktiv->start();

    // The enabling rules follow the active window of the application.
    connect(MdiArea, &QMdiArea::subWindowActivated, this, &TFormMain::UpdateMenuItems);
    connect(MdiArea, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* sub) {
        if (sub) front_ = sub;
    });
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

void TFormMain::BuildToolbar() {
    PanelTop = new QWidget(this);
    PanelTop->setObjectName("PanelTop");
    PanelTop->setFixedHeight(58);
    PanelTop->setAutoFillBackground(true);
    PanelTop->setStyleSheet("#PanelTop { background: white; border-bottom: 1px solid #808080; }");
    PanelTop->setAttribute(Qt::WA_StyledBackground);
    PanelTop->installEventFilter(this);
    auto* h = new QHBoxLayout(PanelTop);
    h->setContentsMargins(4, 4, 8, 5);
    h->setSpacing(2);
    const auto button = [&](const char* name, const QString& caption, const QString& hint,
                            QStyle::StandardPixmap icon) {
        auto* b = new QToolButton(PanelTop);
        b->setObjectName(name);
        b->setText(caption);
        b->setToolTip(hint);
        if (icon != QStyle::SP_CustomBase) b->setIcon(style()->standardIcon(icon));
        b->setIconSize(QSize(24, 24));
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setAutoRaise(true);
        b->setFixedSize(80, 48);
        h->addWidget(b);
        return b;
    };
    BtExit = button("BtExit", "Ende", "Programm beenden", QStyle::SP_DialogCloseButton);
    BtAnzeige = button("BtAnzeige", "Anzeige", "Datenanzeige", QStyle::SP_ComputerIcon);
    BtOpen = button("BtOpen", "Datentabelle", "Meßdaten Öffnen", QStyle::SP_DialogOpenButton);
    BtDiagramm = button("BtDiagramm", "Diagramm", "Diagramm", QStyle::SP_FileDialogContentsView);
    h->addSpacing(12);
    PanelAktiv = new QLabel("Daten aktiv", PanelTop);
    PanelAktiv->setObjectName("PanelAktiv");
    PanelAktiv->setAlignment(Qt::AlignCenter);
    PanelAktiv->setFixedSize(100, 40);
    PanelAktiv->setStyleSheet("background: lime; border: 1px solid #008000; font-weight: bold;");
    PanelAktiv->setVisible(false);
    h->addWidget(PanelAktiv);
    h->addSpacing(12);
    btnTCP = button("btnTCP", "TCP", "Datenanzeige", QStyle::SP_CustomBase);
    btnTCP->setVisible(false);
    h->addStretch(1);
    ImageLogo = new QLabel(PanelTop);
    ImageLogo->setObjectName("ImageLogo");
    ImageLogo->setPixmap(LogoPixmap());
    h->addWidget(ImageLogo);

    BtOpen->installEventFilter(this); // its hint names the shortcut
    connect(BtExit, &QToolButton::clicked, this, &QWidget::close);
    connect(BtAnzeige, &QToolButton::clicked, this, &TFormMain::BtAnzeigeClick);
    connect(BtOpen, &QToolButton::clicked, this, &TFormMain::OpenTableCommand);
    connect(BtDiagramm, &QToolButton::clicked, this, &TFormMain::DiagramCommand);
    connect(btnTCP, &QToolButton::clicked, this, [this] {
        if (links_.ShowBridgeWindow) links_.ShowBridgeWindow();
    });
}

void TFormMain::BuildMenus() {
    QMenuBar* bar = menuBar();
    bar->setObjectName("MainMenu1");
    MenuDatei = AddMenu(bar, "MnDatei", "&Datei", "Dateibefehle");
    MnNeu = AddItem(MenuDatei, "MnNeu", "&Neu", "Neue Datei erzeugen");
    MnOeffnen = AddItem(MenuDatei, "MnOeffnen", "Ö&ffnen", "Existierende Datei öffnen");
    MnSchliessen = AddItem(MenuDatei, "MnSchliessen", "S&chließen", "Aktuelle Datei schließen");
    MenuDatei->addSeparator();
    MnDiagramm = AddItem(MenuDatei, "MnDiagramm", "Diagramm");
    MnDrucken = AddItem(MenuDatei, "MnDrucken", "Drucken");
    MnDruckerSetup = AddItem(MenuDatei, "MnDruckerSetup", "Drucker Setup");
    MenuDatei->addSeparator();
    MnBeenden = AddItem(MenuDatei, "MnBeenden", "&Beenden", "Anwendung beenden");

    MenuFenster = AddMenu(bar, "MnFenster", "&Fenster", "Befehle zum Anordnen von Fenstern");
    MnUeberlappend =
        AddItem(MenuFenster, "MnUeberlappend", "Ü&berlappend", "Fenster überlappend anordnen");
    MnNebeneinander = AddItem(MenuFenster, "MnNebeneinander", "&Nebeneinander",
                              "Fenster nicht überlappend anordnen");
    MnSymbole = AddItem(MenuFenster, "MnSymbole", "&Symbole anordnen",
                        "Fenstersymbole am unteren Rand des Hauptfensters anordnen");
    MnAlleVerkleinern =
        AddItem(MenuFenster, "MnAlleVerkleinern", "&Alle verkleinern", "Alle Fenster verkleinern");
    MenuFenster->addSeparator();
    MnVerlauf = AddItem(MenuFenster, "MnVerlauf", "&Verlauf",
                        "Verlauf der Meßwerte seit dem Programmstart zeigen");

    MenuSonder = AddMenu(bar, "MnSonder", "Sonderfunktionen");
    MnProfile = AddItem(MenuSonder, "MnProfile", "Diagrammprofile");
    MnSchnittstelle = AddItem(MenuSonder, "MnSchnittstelle", "Serielle Schnittstelle");
    MnKonfig = AddItem(MenuSonder, "MnKonfig", "Programmkonfiguration");

    // Filled with one item per language file when the window is first translated.
    MenuSprache = AddMenu(bar, "MnSprachen", "Sprache");

    MenuHilfe = AddMenu(bar, "MnHilfeMenu", "&Hilfe", "Hilfethemen");
    MnInfo = AddItem(MenuHilfe, "MnInfo", "Inf&o");
    MnHilfe = AddItem(MenuHilfe, "MnHilfe", "Hilfe");
    MnNutzung = AddItem(MenuHilfe, "MnNutzung", "Nutzungsbedingungen");

    // Shortcuts show in the menus beside their items.
    MnNeu->setShortcut(QKeySequence::New);
    MnDrucken->setShortcut(QKeySequence::Print);
    MnBeenden->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    ActDatentabelle = new QAction(this);
    ActDatentabelle->setObjectName("ActDatentabelle");
    ActDatentabelle->setShortcut(QKeySequence::Open);
    addAction(ActDatentabelle);
    connect(ActDatentabelle, &QAction::triggered, this, &TFormMain::OpenTableCommand);

    connect(MnNeu, &QAction::triggered, this, &TFormMain::NewTableCommand);
    connect(MnSchliessen, &QAction::triggered, this, &TFormMain::CloseChildCommand);
    connect(MnDiagramm, &QAction::triggered, this, &TFormMain::DiagramCommand);
    connect(MnDrucken, &QAction::triggered, this, &TFormMain::PrintCommand);
    connect(MnDruckerSetup, &QAction::triggered, this, [this] {
        if (children_.PrinterSetup) children_.PrinterSetup();
    });
    connect(MnBeenden, &QAction::triggered, this, &QWidget::close);
    connect(MnUeberlappend, &QAction::triggered, this,
            [this] { ArrangeChildWindows(MdiArea, &QMdiArea::cascadeSubWindows); });
    connect(MnNebeneinander, &QAction::triggered, this,
            [this] { ArrangeChildWindows(MdiArea, &QMdiArea::tileSubWindows); });
    connect(MnSymbole, &QAction::triggered, this, &TFormMain::ArrangeIcons);
    connect(MnAlleVerkleinern, &QAction::triggered, this, &TFormMain::MinimizeAll);
    connect(MnVerlauf, &QAction::triggered, this, [this] {
        if (children_.ShowTrendWindow) children_.ShowTrendWindow(MdiArea);
    });
    // Hints go to the status line; they are read when shown so that translated hints appear.
    for (QMenu* m : {MenuDatei, MenuFenster, MenuSonder, MenuSprache, MenuHilfe})
        connect(m, &QMenu::hovered, this, [this](QAction* a) {
            QString caption = a->text();
            caption.remove('&');
            const QString hint = a->toolTip() == caption ? QString() : a->toolTip();
            statusBar()->showMessage(hint);
        });
    connect(MenuFenster, &QMenu::aboutToShow, this, &TFormMain::FillWindowList);
    connect(MnProfile, &QAction::triggered, this, [this] {
        if (children_.ShowProfiles) children_.ShowProfiles();
    });
    connect(MnSchnittstelle, &QAction::triggered, this, &TFormMain::SerialPortCommand);
    connect(MnKonfig, &QAction::triggered, this, [] { ConfigurationCommand(); });
    connect(MnInfo, &QAction::triggered, this, &TFormMain::AboutCommand);
    connect(MnHilfe, &QAction::triggered, this, &TFormMain::HelpCommand);
    connect(MnNutzung, &QAction::triggered, this, &TFormMain::TermsCommand);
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
        GiveFrontToArgumentWindow();
    }
    argumentWindow_ = nullptr;
}

void TFormMain::GiveFrontToArgumentWindow() {
    QPointer<QWidget> window = argumentWindow_;
    argumentWindow_ = nullptr;
    if (!window || !window->isVisible()) return;
    const auto front = [window] {
        if (!window || !window->isVisible() || QApplication::activeModalWidget()) return;
        window->raise();
        window->activateWindow();
    };
    // Now, and once more after the window manager has handed the front to the box's parent.
    front();
    QTimer::singleShot(300, window, front);
}

void TFormMain::TimerAktivTimer() {
    const bool flowing =
        acquisition_ && links_.LinkConnected && links_.LinkConnected() && NoDataTicks < 10;
    if (PanelAktiv->isVisible() != flowing) PanelAktiv->setVisible(flowing);
}

void TFormMain::BtAnzeigeClick() {
    ActivateChild(ShowCurrentValues(MdiArea));
}

void TFormMain::ActivateChild(QWidget* child) {
    if (!child) return;
    auto* sub = qobject_cast<QMdiSubWindow*>(child->parentWidget());
    if (!sub) return;
    front_ = sub;
    if (MdiArea->activeSubWindow() != sub) MdiArea->setActiveSubWindow(sub);
    sub->raise();
    // The focus goes into the child as well: a window's focus decides which child the MDI area
    // activates when the window is activated again.
    QWidget* focus = child->focusWidget();
    if (!focus || !child->isAncestorOf(focus)) {
        focus = child;
        for (QWidget* w = child->nextInFocusChain(); w && w != child; w = w->nextInFocusChain())
            if (child->isAncestorOf(w) && w->isVisible() && w->isEnabled() &&
                (w->focusPolicy() & Qt::TabFocus)) {
                focus = w;
                break;
            }
    }
    if (focus == child && !(child->focusPolicy() & Qt::TabFocus)) focus = sub;
    focus->setFocus(Qt::OtherFocusReason);
}

void TFormMain::RestoreFrontChild() {
    QMdiSubWindow* sub = front_;
    if (!sub || !sub->isVisible() || !MdiArea->subWindowList().contains(sub)) return;
    QWidget* focus = QApplication::focusWidget();
    if (MdiArea->activeSubWindow() == sub && focus && sub->isAncestorOf(focus)) return;
    if (sub->widget()) ActivateChild(sub->widget());
}

bool TFormMain::event(QEvent* event) {
    // Runs before Qt gives the focus back to this window's last focus widget: that widget may lie
    // in another child window, which the MDI area would then bring to the front.
    if (event->type() == QEvent::WindowActivate) RestoreFrontChild();
    return QMainWindow::event(event);
}

void TFormMain::BringToFront() {
    if (isMinimized()) setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
}

void TFormMain::OpenFileArguments(const QStringList& paths) {
    pendingFiles_ += paths;
    if (pendingScheduled_ || pendingFiles_.isEmpty()) return;
    pendingScheduled_ = true;
    QTimer::singleShot(0, this, &TFormMain::OpenPendingFiles);
}

void TFormMain::OpenPendingFiles() {
    // A file handed over while a dialog is open waits for it: the dialog's command is not
    // finished yet.
    if (QApplication::activeModalWidget() || closing_) {
        if (!closing_) QTimer::singleShot(300, this, &TFormMain::OpenPendingFiles);
        return;
    }
    pendingScheduled_ = false;
    while (!pendingFiles_.isEmpty())
        OpenFileArgument(pendingFiles_.takeFirst());
}

void TFormMain::OpenFileArgument(const QString& path) {
    const QFileInfo info(path);
    const QString suffix = info.suffix().toLower();
    if (!info.isFile()) {
        ShowErrorDialog(StrHolder1->at(1) + path + " " + StrHolder1->at(2));
        return;
    }
    if (suffix == QLatin1String("pmt")) {
        if (children_.LoadOutputFile)
            argumentWindow_ = children_.LoadOutputFile(info.absoluteFilePath());
        return;
    }
    if (suffix == QLatin1String("dbf")) {
        if (!children_.CreateTableWindow) return;
        // One table window at a time; a recording in it goes on.
        if (TableWindow) {
            ActivateChild(TableWindow);
            ShowInfoDialog(EnglishInForce()
                               ? QString("A table window is open already: the table %1 was not "
                                         "opened.")
                                     .arg(info.fileName())
                               : QString("Es ist bereits eine Datentabelle geöffnet: die Tabelle "
                                         "%1 wurde nicht geöffnet.")
                                     .arg(info.fileName()));
            return;
        }
        tableFolder_ = info.absolutePath();
        OpenTableFile(info.absoluteFilePath());
        return;
    }
    ShowErrorDialog(EnglishInForce()
                        ? QString("KURIM cannot open this file: %1").arg(path)
                        : QString("Diese Datei kann KURIM nicht öffnen: %1").arg(path));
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

void TFormMain::FillWindowList() {
    qDeleteAll(windowListActions_);
    windowListActions_.clear();
    const auto subs = MdiArea->subWindowList();
    if (subs.isEmpty()) return;
    windowListActions_ << MenuFenster->addSeparator();
    int n = 1;
    for (QMdiSubWindow* sub : subs) {
        auto* a = MenuFenster->addAction(QString("&%1 %2").arg(n++).arg(sub->windowTitle()));
        a->setCheckable(true);
        a->setChecked(sub == MdiArea->activeSubWindow());
        connect(a, &QAction::triggered, this, [this, sub = QPointer<QMdiSubWindow>(sub)] {
            if (sub) MdiArea->setActiveSubWindow(sub);
        });
        windowListActions_ << a;
    }
}

void TFormMain::ArrangeIcons() {
    // Minimized child windows are lined up along the bottom edge of the frame.
    int x = 0;
    for (QMdiSubWindow* sub : MdiArea->subWindowList()) {
        if (!sub->isMinimized()) continue;
        const QSize s = sub->size();
        sub->move(x, MdiArea->viewport()->height() - s.height());
        x += s.width();
    }
}

void TFormMain::MinimizeAll() {
    const auto subs = MdiArea->subWindowList();
    for (auto it = subs.rbegin(); it != subs.rend(); ++it)
        (*it)->showMinimized();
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
