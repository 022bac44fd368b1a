/*
 * Builds the main window's toolbar and menu bar from constant tables. Each table entry holds a
 * pointer to a TFormMain member, which AddButton or AddMenu sets to the widget or action it
 * creates, and a captureless command that is connected to that widget's click or trigger.
 * BuildMainMenus sets shortcuts and the Ctrl+O action only after the table loop has filled the
 * action members. The "Fenster" menu keeps its fixed items and rebuilds its window list each time
 * it opens.
 */
#include "app/ui/MainMenus.h"
#include "app/ui/Konfig.h"
#include "app/ui/Main.h"
#include "app/ui/MdiChild.h"
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPainter>
#include <QStatusBar>
#include <QStyle>
#include <QToolButton>

namespace {

using Command = void (*)(TFormMain&);

struct ButtonItem {
    // Pointer to the TFormMain member that receives the created button, so later code can reach it
    // by name.
    QToolButton* TFormMain::*field;
    const char* name;
    const char* caption;
    const char* hint;
    QStyle::StandardPixmap icon; // SP_CustomBase: none
    Command run;
};

// The buttons appear on the toolbar from left to right in this order.
const ButtonItem kButtons[] = {
    {&TFormMain::BtExit, "BtExit", "Ende", "Programm beenden", QStyle::SP_DialogCloseButton,
     [](TFormMain& m) { m.close(); }},
    {&TFormMain::BtAnzeige, "BtAnzeige", "Anzeige", "Datenanzeige", QStyle::SP_ComputerIcon,
     [](TFormMain& m) { m.BtAnzeigeClick(); }},
    {&TFormMain::BtOpen, "BtOpen", "Datentabelle", "Meßdaten Öffnen", QStyle::SP_DialogOpenButton,
     [](TFormMain& m) { m.OpenTableCommand(); }},
    {&TFormMain::BtDiagramm, "BtDiagramm", "Diagramm", "Diagramm",
     QStyle::SP_FileDialogContentsView, [](TFormMain& m) { m.DiagramCommand(); }},
};
// Stands apart, after "Daten aktiv", and shows only when the settings ask for it.
const ButtonItem kBridgeButton = {
    &TFormMain::btnTCP, "btnTCP", "TCP", "Datenanzeige", QStyle::SP_CustomBase, [](TFormMain& m) {
        // Added after "Daten aktiv" by BuildMainToolbar and hidden there, unlike the buttons in
        // kButtons.
        m.BridgeCommand();
    }};

// The logo at the right end of the toolbar: the program's name over a flame-coloured bar.
QPixmap LogoPixmap() {
    // The text fills the top 38 pixels of the 48-pixel pixmap; the coloured bar sits below it,
    // from y 40 to 43.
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
    // The gradient runs from x 10 to 140 while the bar spans 12 to 137, so the bar shows almost
    // the whole colour range.
    QLinearGradient g(10, 0, 140, 0);
    g.setColorAt(0, QColor(255, 200, 0));
    g.setColorAt(1, QColor(220, 40, 0));
    p.fillRect(QRect(12, 40, 126, 4), g);
    return pm;
}

QToolButton* AddButton(TFormMain& main, QHBoxLayout* row, const ButtonItem& item) {
    // Parented to PanelTop, so BuildMainToolbar must set that member before it adds any button.
    auto* b = new QToolButton(main.PanelTop);
    b->setObjectName(item.name);
    b->setText(QString::fromUtf8(item.caption));
    b->setToolTip(QString::fromUtf8(item.hint));
    if (item.icon != QStyle::SP_CustomBase) b->setIcon(main.style()->standardIcon(item.icon));
    b->setIconSize(QSize(24, 24));
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setAutoRaise(true);
    b->setFixedSize(80, 48);
    row->addWidget(b);
    main.*item.field = b;
    // The command is copied into the slot as a plain function pointer. The slot's context is
    // `main`, so the connection ends when the window is destroyed and the captured reference
    // cannot outlive it.
    QObject::connect(b, &QToolButton::clicked, &main, [&main, run = item.run] { run(main); });
    return b;
}

// A menu item; an entry without a field is a separator.
struct MenuItem {
    // A null field makes AddMenu add a separator and ignore the entry's other values.
    QAction* TFormMain::*field;
    const char* name;
    const char* caption;
    const char* hint; // nullptr: none
    // With no command, AddMenu makes no connection, so triggering the item does nothing.
    Command run;      // nullptr: none ("Öffnen" stays disabled)
};

struct MenuDescription {
    QMenu* TFormMain::*field;
    const char* name;
    const char* caption;
    const char* hint;
    std::initializer_list<MenuItem> items;
};

// Only the null field matters; AddMenu checks nothing else in this entry.
constexpr MenuItem kSeparator{nullptr, nullptr, nullptr, nullptr, nullptr};

void ArrangeIcons(TFormMain& main) {
    // Minimized child windows are lined up along the bottom edge of the frame.
    int x = 0;
    // Only minimised windows take space; for example, two minimised frames 160 pixels wide go to x
    // 0 and x 160, with their bottom edges on the viewport's bottom edge.
    for (QMdiSubWindow* sub : main.MdiArea->subWindowList()) {
        if (!sub->isMinimized()) continue;
        const QSize s = sub->size();
        sub->move(x, main.MdiArea->viewport()->height() - s.height());
        x += s.width();
    }
}

void MinimizeAll(TFormMain& main) {
    // Walks the list from its last entry to its first.
    const auto subs = main.MdiArea->subWindowList();
    for (auto it = subs.rbegin(); it != subs.rend(); ++it)
        (*it)->showMinimized();
}

// The menus appear on the menu bar in this order.
const MenuDescription kMenus[] = {
    {&TFormMain::MenuDatei,
     "MnDatei",
     "&Datei",
     "Dateibefehle",
     {
         {&TFormMain::MnNeu, "MnNeu", "&Neu", "Neue Datei erzeugen",
          [](TFormMain& m) { m.NewTableCommand(); }},
         {&TFormMain::MnOeffnen, "MnOeffnen", "Ö&ffnen", "Existierende Datei öffnen", nullptr},
         {&TFormMain::MnSchliessen, "MnSchliessen", "S&chließen", "Aktuelle Datei schließen",
          [](TFormMain& m) { m.CloseChildCommand(); }},
         kSeparator,
         {&TFormMain::MnDiagramm, "MnDiagramm", "Diagramm", nullptr,
          [](TFormMain& m) { m.DiagramCommand(); }},
         {&TFormMain::MnDrucken, "MnDrucken", "Drucken", nullptr,
          [](TFormMain& m) { m.PrintCommand(); }},
         {&TFormMain::MnDruckerSetup, "MnDruckerSetup", "Drucker Setup", nullptr,
          [](TFormMain& m) {
              // Commands backed by a MainChildren entry do nothing while that entry is empty.
              if (m.Children().PrinterSetup) m.Children().PrinterSetup();
          }},
         kSeparator,
         {&TFormMain::MnBeenden, "MnBeenden", "&Beenden", "Anwendung beenden",
          [](TFormMain& m) { m.close(); }},
     }},
    {&TFormMain::MenuFenster,
     "MnFenster",
     "&Fenster",
     "Befehle zum Anordnen von Fenstern",
     {
         {&TFormMain::MnUeberlappend, "MnUeberlappend", "Ü&berlappend",
          "Fenster überlappend anordnen",
          [](TFormMain& m) { ArrangeChildWindows(m.MdiArea, &QMdiArea::cascadeSubWindows); }},
         {&TFormMain::MnNebeneinander, "MnNebeneinander", "&Nebeneinander",
          "Fenster nicht überlappend anordnen",
          [](TFormMain& m) { ArrangeChildWindows(m.MdiArea, &QMdiArea::tileSubWindows); }},
         {&TFormMain::MnSymbole, "MnSymbole", "&Symbole anordnen",
          "Fenstersymbole am unteren Rand des Hauptfensters anordnen", ArrangeIcons},
         {&TFormMain::MnAlleVerkleinern, "MnAlleVerkleinern", "&Alle verkleinern",
          "Alle Fenster verkleinern", MinimizeAll},
         kSeparator,
         {&TFormMain::MnVerlauf, "MnVerlauf", "&Verlauf",
          "Verlauf der Meßwerte seit dem Programmstart zeigen",
          [](TFormMain& m) {
              if (m.Children().ShowTrendWindow) m.Children().ShowTrendWindow(m.MdiArea);
          }},
     }},
    {&TFormMain::MenuSonder,
     "MnSonder",
     "Sonderfunktionen",
     nullptr,
     {
         {&TFormMain::MnProfile, "MnProfile", "Diagrammprofile", nullptr,
          [](TFormMain& m) {
              if (m.Children().ShowProfiles) m.Children().ShowProfiles();
          }},
         {&TFormMain::MnSchnittstelle, "MnSchnittstelle", "Serielle Schnittstelle", nullptr,
          [](TFormMain& m) { m.SerialPortCommand(); }},
         {&TFormMain::MnKonfig, "MnKonfig", "Programmkonfiguration", nullptr,
          [](TFormMain&) { ConfigurationCommand(); }},
     }},
    // Filled with one item per language file when the window is first translated.
    {&TFormMain::MenuSprache, "MnSprachen", "Sprache", nullptr, {}},
    {&TFormMain::MenuHilfe,
     "MnHilfeMenu",
     "&Hilfe",
     "Hilfethemen",
     {
         {&TFormMain::MnInfo, "MnInfo", "Inf&o", nullptr, [](TFormMain& m) { m.AboutCommand(); }},
         {&TFormMain::MnHilfe, "MnHilfe", "Hilfe", nullptr, [](TFormMain& m) { m.HelpCommand(); }},
         {&TFormMain::MnNutzung, "MnNutzung", "Nutzungsbedingungen", nullptr,
          [](TFormMain& m) { m.TermsCommand(); }},
     }},
};

QMenu* AddMenu(TFormMain& main, const MenuDescription& entry) {
    // The '&' in a caption marks the menu's keyboard mnemonic.
    QMenu* menu = main.menuBar()->addMenu(QString::fromUtf8(entry.caption));
    menu->menuAction()->setObjectName(entry.name);
    if (entry.hint) menu->menuAction()->setToolTip(QString::fromUtf8(entry.hint));
    // Hints do not pop up as tooltips; the hovered handler below shows them in the status line.
    menu->setToolTipsVisible(false);
    main.*entry.field = menu;
    for (const MenuItem& item : entry.items) {
        if (!item.field) {
            menu->addSeparator();
            continue;
        }
        auto* a = new QAction(QString::fromUtf8(item.caption), menu);
        a->setObjectName(item.name);
        if (item.hint) a->setToolTip(QString::fromUtf8(item.hint));
        menu->addAction(a);
        // Stored before any connection is made, so every item that has a field can be reached
        // through its TFormMain member, even an item without a command.
        main.*item.field = a;
        if (item.run)
            QObject::connect(a, &QAction::triggered, &main, [&main, run = item.run] { run(main); });
    }
    // Hints go to the status line; they are read when shown so that translated hints appear.
    QObject::connect(menu, &QMenu::hovered, &main, [&main](QAction* a) {
        // QAction::toolTip() returns the action's text with its '&' marks removed when no hint was
        // set. A tooltip equal to the bare caption therefore means "no hint". For example,
        // "Diagramm" yields "Diagramm" and the status line is cleared.
        QString caption = a->text();
        caption.remove('&');
        const QString hint = a->toolTip() == caption ? QString() : a->toolTip();
        main.statusBar()->showMessage(hint);
    });
    return menu;
}

// The list of child windows below the fixed items of "Fenster", renewed each time it opens.
void FillWindowList(TFormMain& main) {
    QMenu* menu = main.MenuFenster;
    const QList<QAction*> items = menu->actions();
    // Deletes everything after "Verlauf": the separator and the window entries from the previous
    // opening. Deleting an action also removes it from the menu.
    for (qsizetype i = items.indexOf(main.MnVerlauf) + 1; i < items.size(); ++i)
        delete items[i];
    const auto subs = main.MdiArea->subWindowList();
    if (subs.isEmpty()) return;
    // The separator and list are added only when at least one child window exists.
    menu->addSeparator();
    int n = 1;
    for (QMdiSubWindow* sub : subs) {
        // Numbers start at 1, so the first entries get digits as their mnemonics.
        auto* a = menu->addAction(QString("&%1 %2").arg(n++).arg(sub->windowTitle()));
        a->setCheckable(true);
        a->setChecked(sub == main.MdiArea->activeSubWindow());
        QObject::connect(a, &QAction::triggered, &main,
                         [&main, sub = QPointer<QMdiSubWindow>(sub)] {
                             if (sub) main.MdiArea->setActiveSubWindow(sub);
                         });
    }
}

} // namespace

void BuildMainToolbar(TFormMain& main) {
    auto* panel = new QWidget(&main);
    main.PanelTop = panel;
    panel->setObjectName("PanelTop");
    panel->setFixedHeight(58);
    panel->setAutoFillBackground(true);
    panel->setStyleSheet("#PanelTop { background: white; border-bottom: 1px solid #808080; }");
    // A plain QWidget paints the style sheet's background only with this attribute.
    panel->setAttribute(Qt::WA_StyledBackground);
    // The panel's events also pass through TFormMain::eventFilter.
    panel->installEventFilter(&main);
    auto* h = new QHBoxLayout(panel);
    h->setContentsMargins(4, 4, 8, 5);
    h->setSpacing(2);
    for (const ButtonItem& item : kButtons)
        AddButton(main, h, item);
    h->addSpacing(12);
    // Starts hidden and takes its fixed place in the row, so showing it later changes no layout.
    main.PanelAktiv = new QLabel("Daten aktiv", panel);
    main.PanelAktiv->setObjectName("PanelAktiv");
    main.PanelAktiv->setAlignment(Qt::AlignCenter);
    main.PanelAktiv->setFixedSize(100, 40);
    main.PanelAktiv->setStyleSheet(
        "background: lime; border: 1px solid #008000; font-weight: bold;");
    main.PanelAktiv->setVisible(false);
    h->addWidget(main.PanelAktiv);
    h->addSpacing(12);
    AddButton(main, h, kBridgeButton)->setVisible(false);
    // The stretch pushes the logo to the right end of the panel.
    h->addStretch(1);
    main.ImageLogo = new QLabel(panel);
    main.ImageLogo->setObjectName("ImageLogo");
    main.ImageLogo->setPixmap(LogoPixmap());
    h->addWidget(main.ImageLogo);

    main.BtOpen->installEventFilter(&main); // its hint names the shortcut
}

void BuildMainMenus(TFormMain& main) {
    // AddMenu must run first, because the lines below use the action members it sets.
    main.menuBar()->setObjectName("MainMenu1");
    for (const MenuDescription& entry : kMenus)
        AddMenu(main, entry);
    // Shortcuts show in the menus beside their items.
    main.MnNeu->setShortcut(QKeySequence::New);
    main.MnDrucken->setShortcut(QKeySequence::Print);
    main.MnBeenden->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    // Ctrl+O: the "Datentabelle" command ("Öffnen" in the menu stays disabled).
    main.ActDatentabelle = new QAction(&main);
    main.ActDatentabelle->setObjectName("ActDatentabelle");
    main.ActDatentabelle->setShortcut(QKeySequence::Open);
    main.addAction(main.ActDatentabelle);
    QObject::connect(main.ActDatentabelle, &QAction::triggered, &main,
                     &TFormMain::OpenTableCommand);
    // The list is rebuilt on each opening, so titles, the order and the check mark on the active
    // window always match the moment the menu shows.
    QObject::connect(main.MenuFenster, &QMenu::aboutToShow, &main,
                     [&main] { FillWindowList(main); });
}
