#include "acquisition/ui/Aktuell.h"
#include "app/Global.h"
#include "app/Utils.h"
#include "app/Values.h"
#include "app/ui/Dialogs.h"
#include "app/ui/GuiDialogs.h"
#include "app/ui/Main.h"
#include "app/ui/ModalHelper.h"
#include "language/Language.h"
#include "support/TestSupport.h"
#include <QCloseEvent>
#include <QDialog>
#include <QFile>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// The delivered template: new tables are checked copies of it.
QByteArray Template() {
    QFile f(SourceDir() + "data/file.new");
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

namespace {

const bool userStoreRedirected = RedirectUserStore();

DialogAnswer Answer(bool yes, const QString& text = {}) {
    DialogAnswer a;
    a.accepted = yes;
    a.text = text;
    return a;
}

// Counts the activations of a window.
struct ActivationCounter : QObject {
    int count = 0;
    explicit ActivationCounter(QWidget* window) { window->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::WindowActivate) ++count;
        return false;
    }
};

// Closed child windows are deleted later; outside a running event loop that needs a push.
bool WaitUntilGone(const QPointer<QWidget>& window) {
    return WaitFor(
        [&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return !window;
        },
        2000);
}

struct MainTest : ::testing::Test {
    TempProgramFolder folder{false};
    DialogRecorder dialogs;
    std::unique_ptr<TFormMain> main;
    QStringList tableOpens; // paths handed to the table window factory

    void SetUp() override {
        ResetLanguageState();
        main = std::make_unique<TFormMain>();
        main->show();
        main->activateWindow();
    }
    void TearDown() override {
        main->MdiArea->closeAllSubWindows();
        QCoreApplication::processEvents();
    }
    // A table window stand-in: an MDI child that remembers the path it was given.
    MainChildren FakeChildren() {
        MainChildren c;
        c.CreateTableWindow = [this](QMdiArea* area, const QString& path) -> QWidget* {
            tableOpens << path;
            auto* w = new QLabel(path);
            w->setObjectName("Formdaten");
            w->setProperty("path", path);
            QMdiSubWindow* sub = area->addSubWindow(w);
            sub->setAttribute(Qt::WA_DeleteOnClose);
            sub->show();
            area->setActiveSubWindow(sub);
            return w;
        };
        c.TablePath = [](QWidget* w) { return w->property("path").toString(); };
        c.CreateDiagramWindow = [](QMdiArea* area, const QString& path) -> QWidget* {
            auto* w = new QLabel("Diagramm " + path);
            QMdiSubWindow* sub = area->addSubWindow(w);
            sub->setAttribute(Qt::WA_DeleteOnClose);
            sub->show();
            return w;
        };
        return c;
    }
};

TEST_F(MainTest, ExitAsksAndShutsLinksDownInOrder) {
    QStringList calls;
    MainLinks links;
    links.EndBleMode = [&] { calls << "EndBleMode"; };
    links.StopBridge = [&] { calls << "StopBridge"; };
    links.CloseLink = [&] {
        // The settings are written only after the serial link is closed.
        calls << (QFile::exists(folder.file("Kurim.ini")) ? "CloseLink after save" : "CloseLink");
    };
    main->SetLinks(links);

    dialogs.answers = {Answer(false)};
    EXPECT_FALSE(main->close());
    EXPECT_TRUE(main->isVisible());
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_FALSE(QFile::exists(folder.file("Kurim.ini")));
    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_EQ(dialogs.requests[0].kind, DialogKind::QuestionDialog);
    EXPECT_EQ(dialogs.requests[0].text, "Programm beenden?");

    dialogs.answers = {Answer(true)};
    bool closedSignal = false;
    QObject::connect(main.get(), &TFormMain::closed, [&] { closedSignal = true; });
    EXPECT_TRUE(main->close());
    EXPECT_EQ(calls, (QStringList{"EndBleMode", "StopBridge", "CloseLink"}));
    EXPECT_TRUE(QFile::exists(folder.file("Kurim.ini")));
    EXPECT_TRUE(closedSignal);

    // The end of the event loop closes the windows again: no second question, no second shutdown.
    QCloseEvent again;
    QApplication::sendEvent(main.get(), &again);
    EXPECT_TRUE(again.isAccepted());
    EXPECT_EQ(dialogs.requests.size(), 2u);
    EXPECT_EQ(calls.size(), 3);
}

TEST_F(MainTest, CommandsWithoutTheirWindowsAreDisabled) {
    EXPECT_FALSE(main->BtOpen->isEnabled());
    EXPECT_FALSE(main->MnNeu->isEnabled());
    EXPECT_FALSE(main->BtDiagramm->isEnabled());
    EXPECT_FALSE(main->MnOeffnen->isEnabled());
    EXPECT_FALSE(main->MnProfile->isEnabled());
    EXPECT_FALSE(main->MnDruckerSetup->isEnabled());
    EXPECT_FALSE(main->MnSchnittstelle->isEnabled());
    EXPECT_TRUE(main->BtAnzeige->isEnabled());
    EXPECT_TRUE(main->MnKonfig->isEnabled());

    QWidget acquisition;
    main->setAcquisitionWindow(&acquisition);
    EXPECT_TRUE(main->MnSchnittstelle->isEnabled());
    main->SetChildren(FakeChildren());
    EXPECT_TRUE(main->BtOpen->isEnabled());
    EXPECT_FALSE(main->MnOeffnen->isEnabled()); // always disabled
}

TEST_F(MainTest, ChildWindowRulesFollowTheActiveChild) {
    main->SetChildren(FakeChildren());
    const QList<QAction*> arrange = {main->MnSchliessen, main->MnUeberlappend,
                                     main->MnNebeneinander, main->MnSymbole,
                                     main->MnAlleVerkleinern};
    for (QAction* a : arrange)
        EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();

    main->BtAnzeigeClick();
    ASSERT_TRUE(FormAktuell);
    for (QAction* a : arrange)
        EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
    EXPECT_FALSE(main->BtDiagramm->isEnabled());

    folder.write("file.new", Template());
    dialogs.answers = {Answer(true, folder.file("messung.dbf"))};
    main->OpenTableCommand();
    ASSERT_TRUE(main->TableWindow);
    EXPECT_TRUE(WaitFor([&] { return main->BtDiagramm->isEnabled(); }, 2000));
    EXPECT_TRUE(main->MnDiagramm->isEnabled());

    // Another child in front: no diagram from here.
    main->BtAnzeigeClick();
    EXPECT_TRUE(WaitFor([&] { return !main->BtDiagramm->isEnabled(); }, 2000));

    main->MdiArea->closeAllSubWindows();
    EXPECT_TRUE(WaitFor([&] { return !main->MnSchliessen->isEnabled(); }, 2000));
    EXPECT_FALSE(main->BtDiagramm->isEnabled());
}

// The value window's "Verlauf" and "Fenster > Verlauf" open the trend window of this window's area
// through the entry the start-up fills in; without it the value window's button is disabled.
TEST_F(MainTest, TrendWindowOpensFromTheMenuAndFromTheValueWindow) {
    main->BtAnzeigeClick();
    ASSERT_TRUE(FormAktuell);
    EXPECT_FALSE(FormAktuell->BtVerlauf->isEnabled());
    main->MdiArea->closeAllSubWindows();
    ASSERT_FALSE(FormAktuell); // the next "Anzeige" makes a new one

    QList<QMdiArea*> trendAreas;
    MainChildren c;
    c.ShowTrendWindow = [&](QMdiArea* area) { trendAreas << area; };
    main->SetChildren(c);
    main->BtAnzeigeClick();
    ASSERT_TRUE(FormAktuell);
    ASSERT_TRUE(FormAktuell->BtVerlauf->isEnabled());
    FormAktuell->BtVerlauf->click();
    main->MnVerlauf->trigger();
    EXPECT_EQ(trendAreas, QList<QMdiArea*>({main->MdiArea, main->MdiArea}));
}

TEST_F(MainTest, OpenTableCopiesTemplateAndPassesTheChosenPath) {
    main->SetChildren(FakeChildren());
    folder.write("file.new", Template());
    dialogs.answers = {Answer(true, folder.file("Süd.dbf"))};
    main->OpenTableCommand();
    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_EQ(dialogs.requests[0].kind, DialogKind::ChooseFile);
    EXPECT_EQ(dialogs.requests[0].folder, Settings.Datenpfad);
    EXPECT_EQ(folder.read("Süd.dbf"), Template());
    // The window opens the file by its real name; it shows the name capitalised itself.
    ASSERT_EQ(tableOpens.size(), 1);
    EXPECT_EQ(tableOpens[0], folder.file("Süd.dbf"));

    // With a table window open only that window comes to the front, for "&Neu" as well.
    main->OpenTableCommand();
    main->NewTableCommand();
    EXPECT_EQ(dialogs.requests.size(), 1u);
    EXPECT_EQ(tableOpens.size(), 1);

    // The diagram command opens one diagram window for the table, then only brings it forward.
    main->DiagramCommand();
    ASSERT_TRUE(main->DiagramWindow);
    QWidget* first = main->DiagramWindow;
    main->DiagramCommand();
    EXPECT_EQ(main->DiagramWindow.data(), first);
    EXPECT_EQ(main->MdiArea->subWindowList().size(), 2);

    // Closing the table window closes its diagram window too.
    main->MdiArea->setActiveSubWindow(
        qobject_cast<QMdiSubWindow*>(main->TableWindow->parentWidget()));
    main->CloseChildCommand();
    EXPECT_TRUE(WaitUntilGone(main->TableWindow));
    EXPECT_TRUE(WaitUntilGone(main->DiagramWindow));
    EXPECT_TRUE(WaitFor([&] { return main->MdiArea->subWindowList().isEmpty(); }, 2000));
}

TEST_F(MainTest, OpenTableTakesAnExistingFileWrittenInOtherCase) {
    main->SetChildren(FakeChildren());
    folder.write("MESSUNG.DBF", "TABLE");
    dialogs.answers = {Answer(true, folder.file("messung"))};
    main->OpenTableCommand();
    // No template was needed (there is none) and nothing was copied.
    ASSERT_EQ(tableOpens.size(), 1);
    EXPECT_EQ(tableOpens[0], folder.file("MESSUNG.DBF"));
    EXPECT_EQ(dialogs.requests.size(), 1u);
    EXPECT_EQ(folder.read("MESSUNG.DBF"), "TABLE");
}

// The real file dialog: a name that does not exist makes a new table, an existing one is
// opened without a question.
TEST_F(MainTest, OpenTableThroughTheRealFileDialog) {
    InstallGuiDialogs();
    main->SetChildren(FakeChildren());
    folder.write("file.new", Template());
    Settings.Datenpfad = folder.path();
    const auto choose = [&](const QString& name) {
        QString shownFolder;
        QString acceptCaption;
        QStringList extraModals;
        OnModal([&, name](QWidget* w) {
            auto* dialog = qobject_cast<QFileDialog*>(w);
            if (!dialog) {
                w->close();
                return;
            }
            shownFolder = dialog->directory().absolutePath() + "/";
            // Typed into the name field and accepted with the dialog's own button, as a person
            // does it.
            auto* nameEdit = dialog->findChild<QLineEdit*>("fileNameEdit");
            auto* buttons = dialog->findChild<QDialogButtonBox*>("buttonBox");
            if (!nameEdit || !buttons) {
                w->close();
                return;
            }
            nameEdit->setText(name);
            QPushButton* accept = buttons->button(QDialogButtonBox::Open);
            acceptCaption = accept ? accept->text() : QString();
            if (accept) accept->click();
            // Whatever the dialog asks or refuses afterwards shows as another modal window.
            QTimer::singleShot(300, [&] {
                while (QWidget* m = QApplication::activeModalWidget()) {
                    extraModals << m->metaObject()->className();
                    m->close();
                }
            });
        });
        main->OpenTableCommand();
        ASSERT_TRUE(RunDeferredSteps(300)); // the look for further modal windows above
        EXPECT_EQ(shownFolder, folder.path()) << name.toStdString();
        EXPECT_EQ(acceptCaption, "Öffnen");
        EXPECT_TRUE(extraModals.isEmpty()) << extraModals.join(",").toStdString();
    };
    choose("neu");
    ASSERT_EQ(tableOpens.size(), 1);
    EXPECT_EQ(tableOpens[0], folder.file("neu.DBF"));
    EXPECT_EQ(folder.read("neu.DBF"), Template());

    main->MdiArea->closeAllSubWindows();
    ASSERT_TRUE(WaitUntilGone(main->TableWindow));
    folder.write("neu.DBF", "RECORDED");
    choose("neu.DBF");
    ASSERT_EQ(tableOpens.size(), 2);
    EXPECT_EQ(tableOpens[1], folder.file("neu.DBF"));
    EXPECT_EQ(folder.read("neu.DBF"), "RECORDED");
}

TEST_F(MainTest, NewTableAsksBeforeReplacingAnExistingFile) {
    main->SetChildren(FakeChildren());
    folder.write("file.new", Template());
    folder.write("alt.dbf", "OLD ROWS");
    dialogs.answers = {Answer(true, folder.file("alt.dbf")), Answer(false)};
    main->NewTableCommand();
    ASSERT_EQ(dialogs.requests.size(), 2u);
    EXPECT_EQ(dialogs.requests[0].kind, DialogKind::SaveFileUnasked);
    EXPECT_EQ(dialogs.requests[0].caption, "Neue Datei anlegen");
    EXPECT_EQ(dialogs.requests[0].folder, Settings.Datenpfad);
    EXPECT_EQ(dialogs.requests[1].kind, DialogKind::QuestionDialog);
    EXPECT_EQ(dialogs.requests[1].text, "Datei exisitert, überschreiben ?");
    EXPECT_EQ(folder.read("alt.dbf"), "OLD ROWS");
    EXPECT_TRUE(tableOpens.isEmpty());

    dialogs.answers = {Answer(true, folder.file("alt.dbf")), Answer(true)};
    main->NewTableCommand();
    EXPECT_EQ(folder.read("alt.dbf"), Template());
    ASSERT_EQ(tableOpens.size(), 1);
    EXPECT_EQ(tableOpens[0], folder.file("alt.dbf"));
}

TEST_F(MainTest, DateiMenuItemsFollowTheirCommands) {
    MainChildren children = FakeChildren();
    QList<QWidget*> printed;
    main->SetChildren(children);
    EXPECT_TRUE(main->MnNeu->isEnabled());
    EXPECT_FALSE(main->MnDrucken->isEnabled()); // no reports yet
    children.PrintChild = [&](QWidget* w) { printed << w; };
    main->SetChildren(children);

    folder.write("file.new", Template());
    dialogs.answers = {Answer(true, folder.file("a.dbf"))};
    main->OpenTableCommand();
    ASSERT_TRUE(main->TableWindow);
    EXPECT_TRUE(WaitFor([&] { return main->MnDrucken->isEnabled(); }, 2000));
    main->MnDrucken->trigger();
    EXPECT_EQ(printed, QList<QWidget*>{main->TableWindow.data()});
    main->MnDiagramm->trigger();
    EXPECT_TRUE(main->DiagramWindow);
    // "S&chließen" closes the active child: here the diagram window that just opened.
    main->MdiArea->setActiveSubWindow(
        qobject_cast<QMdiSubWindow*>(main->DiagramWindow->parentWidget()));
    main->MnSchliessen->trigger();
    EXPECT_TRUE(WaitUntilGone(main->DiagramWindow));
    EXPECT_TRUE(main->TableWindow);
}

TEST_F(MainTest, OpenTableWithoutTemplateShowsErrorAndMakesNoFile) {
    main->SetChildren(FakeChildren());
    dialogs.answers = {Answer(true, folder.file("neu.dbf"))};
    main->OpenTableCommand();
    ASSERT_EQ(dialogs.requests.size(), 2u);
    EXPECT_EQ(dialogs.requests[1].kind, DialogKind::ErrorDialog);
    EXPECT_EQ(dialogs.requests[1].text, "Vorlagedatei nicht gefunden");
    EXPECT_FALSE(QFile::exists(folder.file("neu.dbf")));
    EXPECT_TRUE(tableOpens.isEmpty());
    EXPECT_FALSE(main->TableWindow);
}

TEST_F(MainTest, DatenAktivShowsOnlyWhileALinkDeliversData) {
    bool connected = true;
    MainLinks links;
    links.LinkConnected = [&] { return connected; };
    main->SetLinks(links);
    QWidget acquisition;

    struct Case {
        bool withAcquisition;
        bool connected;
        int ticks;
        bool shown;
    };
    for (const Case c :
         {Case{true, true, 0, true}, Case{true, true, 9, true}, Case{true, true, 10, false},
          Case{true, false, 0, false}, Case{false, true, 0, false}, Case{true, true, 3, true}}) {
        main->setAcquisitionWindow(c.withAcquisition ? &acquisition : nullptr);
        connected = c.connected;
        NoDataTicks = c.ticks;
        main->TimerAktivTimer();
        EXPECT_EQ(!main->PanelAktiv->isHidden(), c.shown)
            << c.withAcquisition << c.connected << " " << c.ticks;
    }
    main->setAcquisitionWindow(nullptr);
}

TEST_F(MainTest, ActivationSetsTcpButtonAndAsksForPortUntilChosen) {
    QString port;
    MainLinks links;
    links.PortText = [&] { return port; };
    main->SetLinks(links);

    Settings.TcpButton = true;
    main->FormActivate();
    EXPECT_FALSE(main->btnTCP->isHidden());
    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_EQ(dialogs.requests[0].kind, DialogKind::InfoDialog);
    EXPECT_EQ(dialogs.requests[0].text, "Bitte Stellen Sie zuerst im Menu unter Sonderfunktionen "
                                        "die Serielle Schnittstellen ein!");

    port = "Com3";
    Settings.TcpButton = false;
    main->FormActivate();
    EXPECT_TRUE(main->btnTCP->isHidden());
    EXPECT_EQ(dialogs.requests.size(), 1u);
}

// A file opened from the command line before the port is set up: the reminder covers the
// output window and the main window takes the front when it closes; the output window gets it back.
TEST_F(MainTest, OutputWindowOfAFileArgumentIsInFrontAfterThePortReminder) {
    MainLinks links;
    links.PortText = [] { return QString(); };
    main->SetLinks(links);
    // The program's first activation reminds once by itself; that is not what is tried here.
    ASSERT_TRUE(WaitFor([&] {
        return main->isActiveWindow() &&
               QGuiApplication::applicationState() == Qt::ApplicationActive;
    }));
    ASSERT_TRUE(RunDeferredSteps(0));
    const size_t reminders = dialogs.requests.size();
    QWidget output(nullptr, Qt::Window);
    ActivationCounter outputActivations(&output);
    MainChildren c;
    c.LoadOutputFile = [&](const QString&) -> QWidget* {
        output.show();
        output.raise();
        output.activateWindow();
        return &output;
    };
    main->SetChildren(c);
    folder.write("a.pmt", "#TEXT x\n");
    main->OpenFileArgument(folder.file("a.pmt"));
    ASSERT_TRUE(WaitFor([&] { return output.isActiveWindow(); }, 2000));

    // What the window manager does when the reminder's parent gets the front back.
    main->activateWindow();
    ASSERT_TRUE(WaitFor([&] { return main->isActiveWindow(); }, 2000));
    const int before = outputActivations.count;
    main->FormActivate();
    ASSERT_EQ(dialogs.requests.size(), reminders + 1);
    // What the window manager does as the reminder closes: the front goes to its parent. The
    // second hand-over gives it back to the output window.
    main->activateWindow();
    EXPECT_TRUE(
        WaitFor([&] { return outputActivations.count == before + 2 && output.isActiveWindow(); }));

    // Only once: a later reminder leaves the front where the user put it.
    main->activateWindow();
    ASSERT_TRUE(WaitFor([&] { return main->isActiveWindow(); }, 2000));
    const int handedOver = outputActivations.count;
    main->FormActivate();
    ASSERT_EQ(dialogs.requests.size(), reminders + 2);
    ASSERT_TRUE(RunDeferredSteps(1000)); // a hand-over would have run by now
    EXPECT_EQ(outputActivations.count, handedOver);
    EXPECT_TRUE(main->isActiveWindow());
}

// The reminder comes back when the user leaves the acquisition window without a port, but a
// closing message dialog, the reminder itself included, never brings it back.
TEST_F(MainTest, ClosingTheAcquisitionWindowWithoutPortRemindsAgain) {
    QString port;
    MainLinks links;
    links.PortText = [&] { return port; };
    main->SetLinks(links);
    QDialog acquisition(main.get());
    acquisition.setObjectName("FormEingang");
    main->setAcquisitionWindow(&acquisition);
    const QString reminder =
        "Bitte Stellen Sie zuerst im Menu unter Sonderfunktionen die Serielle Schnittstellen ein!";

    // The reminder is the program's real message dialog, closed as a person closes it.
    int reminders = 0;
    SetDialogHook([&](const DialogRequest& r) {
        if (r.kind == DialogKind::InfoDialog && r.text == reminder) ++reminders;
        OnModal([](QWidget* w) { w->close(); });
        DialogAnswer a;
        a.accepted = TFormDialogs::Run(TFormDialogs::Info, r.text);
        return a;
    });
    const auto leaveAcquisition = [&] {
        OnModal([](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
        main->SerialPortCommand();
        ASSERT_TRUE(RunDeferredSteps(300));
    };

    leaveAcquisition();
    EXPECT_EQ(reminders, 1);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    // Other windows of the program closing: no reminder.
    OnModal([](QWidget* w) { w->close(); });
    main->AboutCommand();
    ShowInfoDialog("Auswahl gespeichert");
    ASSERT_TRUE(RunDeferredSteps(300));
    EXPECT_EQ(reminders, 1);

    port = "Com3";
    leaveAcquisition();
    EXPECT_EQ(reminders, 1);
    main->setAcquisitionWindow(nullptr);
}

} // namespace

TEST_F(MainTest, TilingNeverGrowsTheMainWindowTheAreaScrollsInstead) {
    // Four children whose minimum sizes do not fit side by side in the window.
    main->resize(900, 600);
    QCoreApplication::processEvents();
    const QSize before = main->size();
    for (int i = 0; i < 4; ++i) {
        auto* w = new QLabel(QString::number(i));
        w->setMinimumSize(600, 400);
        main->MdiArea->addSubWindow(w)->show();
    }
    main->MnNebeneinander->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(main->size(), before);
    // The children keep their minimum size; what does not fit is reached by scrolling.
    for (QMdiSubWindow* sub : main->MdiArea->subWindowList())
        EXPECT_GE(sub->width(), 600);
    EXPECT_TRUE(main->MdiArea->horizontalScrollBar()->isVisible());
    EXPECT_TRUE(main->MdiArea->verticalScrollBar()->isVisible());
}
