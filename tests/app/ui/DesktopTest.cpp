// How the windows behave on the desktop: the child window in front, windows that fit the
// screen, shortcuts and F1, Tab out of grids, file arguments.
#include "acquisition/ui/Aktuell.h"
#include "app/Global.h"
#include "app/Utils.h"
#include "app/ui/CommandLine.h"
#include "app/ui/Desktop.h"
#include "app/ui/Main.h"
#include "app/ui/ModalHelper.h"
#include "language/Language.h"
#include "support/TestSupport.h"
#include <QFile>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTableView>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

// The delivered template: new tables are checked copies of it.
QByteArray Template() {
    QFile f(SourceDir() + "data/file.new");
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

const bool userStoreRedirected = RedirectUserStore();

std::string Str(const QRect& r) {
    return QString("%1,%2 %3x%4")
        .arg(r.x())
        .arg(r.y())
        .arg(r.width())
        .arg(r.height())
        .toStdString();
}

void PressKey(QWidget* to, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, mods);
    QApplication::sendEvent(to, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods);
    QApplication::sendEvent(to, &release);
}

// A child window with a button that takes the focus, named like a window of the program.
QWidget* AddChild(QMdiArea* area, const QString& name, bool focusable) {
    auto* w = new QWidget;
    w->setObjectName(name);
    auto* l = new QVBoxLayout(w);
    if (focusable)
        l->addWidget(new QPushButton(name, w));
    else
        l->addWidget(new QLabel(name, w));
    QMdiSubWindow* sub = area->addSubWindow(w);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->show();
    return w;
}

QMdiSubWindow* Sub(QWidget* child) {
    return qobject_cast<QMdiSubWindow*>(child->parentWidget());
}

struct DesktopTest : ::testing::Test {
    TempProgramFolder folder{false};
    DialogRecorder dialogs;
    TDesktopFilter filter;
    std::unique_ptr<TFormMain> main;

    void SetUp() override {
        ResetLanguageState();
        main = std::make_unique<TFormMain>();
        main->show();
        main->activateWindow();
        WaitFor([&] { return main->isActiveWindow(); }, 2000);
    }
    void TearDown() override {
        main->MdiArea->closeAllSubWindows();
        QCoreApplication::processEvents();
    }
};

// A modal dialog and a message box close: the child window that was in front keeps the front,
// although the window's last focus lay in another child (the case of a child window opened while
// a dialog was up).
TEST_F(DesktopTest, ClosingADialogGivesTheFrontBackToTheChildThatHadIt) {
    // The real value window: it maximises itself whenever it hears an activation.
    QWidget* aktuell = ShowCurrentValues(main->MdiArea);
    QWidget* diagram = AddChild(main->MdiArea, "FormDiagramm", false);
    main->ActivateChild(aktuell);
    aktuell->findChild<QPushButton*>("BtClose")->setFocus();
    QCoreApplication::processEvents();

    for (const bool messageBox : {false, true}) {
        OnModal([&](QWidget* w) {
            // While the dialog is up the diagram is made the active child, as a window opened
            // by the dialog's command is; the frame's focus still lies in the value window.
            main->MdiArea->setActiveSubWindow(Sub(diagram));
            Sub(diagram)->showMaximized();
            w->close();
        });
        if (messageBox) {
            QMessageBox box(QMessageBox::Critical, "Fehler", "text", QMessageBox::Ok, main.get());
            box.exec();
        } else {
            QDialog dialog(main.get());
            dialog.exec();
        }
        ASSERT_TRUE(WaitFor([&] { return main->isActiveWindow(); }));
        ASSERT_TRUE(RunDeferredSteps(100)); // the value window's delayed maximising
        EXPECT_EQ(main->MdiArea->activeSubWindow(), Sub(diagram)) << messageBox;
        main->ActivateChild(aktuell);
        aktuell->findChild<QPushButton*>("BtClose")->setFocus();
    }
}

TEST_F(DesktopTest, NewChildWindowComesToTheFrontWithTheFocus) {
    QWidget* aktuell = AddChild(main->MdiArea, "FormAktuell", true);
    main->ActivateChild(aktuell);
    MainChildren c;
    QWidget* table = nullptr;
    c.CreateTableWindow = [&](QMdiArea* area, const QString&) -> QWidget* {
        // A table window as the real one makes it: without activating it.
        table = AddChild(area, "FormDaten", true);
        main->ActivateChild(aktuell); // something else grabbed the front meanwhile
        return table;
    };
    main->SetChildren(c);
    folder.write("file.new", Template());
    dialogs.answers = {DialogAnswer{true, folder.file("neu.dbf")}};
    main->OpenTableCommand();
    QCoreApplication::processEvents();
    ASSERT_TRUE(table);
    EXPECT_EQ(main->MdiArea->activeSubWindow(), Sub(table));
    EXPECT_TRUE(table->isAncestorOf(QApplication::focusWidget()));
}

TEST(Placement, WindowsAreFittedIntoTheScreenFrameIncluded) {
    const QMargins frame(4, 30, 4, 4);
    struct Case {
        QRect window, available, expected;
        QSize minimum;
    };
    const Case cases[] = {
        // The output window at 1366x768 (panel 28 px): 760 px client do not fit, the frame does.
        {{100, 24, 980, 760}, {0, 0, 1366, 740}, {100, 30, 980, 706}, {}},
        // At 1024x600 it gets narrower too, and stays on the screen.
        {{100, 24, 1100, 760}, {0, 0, 1024, 600}, {4, 30, 1016, 566}, {}},
        // A window that fits stays where it is.
        {{200, 100, 400, 300}, {0, 0, 1366, 768}, {200, 100, 400, 300}, {}},
        // Off to the right and below: moved back in.
        {{1300, 700, 400, 300}, {0, 0, 1366, 768}, {962, 464, 400, 300}, {}},
        // The content needs more than the screen has: its minimum wins, the title bar stays.
        {{0, 0, 900, 700}, {0, 0, 800, 600}, {4, 30, 850, 650}, {850, 650}},
        // A second screen to the right.
        {{1400, 50, 2000, 1000}, {1366, 0, 1920, 1080}, {1370, 50, 1912, 1000}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FitIntoArea(c.window, frame, c.available, c.minimum), c.expected)
            << Str(c.window);
}

TEST_F(DesktopTest, ShownWindowIsFittedOntoItsScreen) {
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget big;
    big.setGeometry(available.x() + 50, available.y() + 50, available.width() + 300,
                    available.height() + 200);
    big.show();
    EXPECT_TRUE(WaitFor([&] { return available.contains(big.frameGeometry()); }, 2000))
        << Str(big.frameGeometry()) << " in " << Str(available);
}

TEST_F(DesktopTest, ShortcutsRunTheirCommands) {
    MainChildren c;
    c.CreateTableWindow = [&](QMdiArea* area, const QString&) -> QWidget* {
        return AddChild(area, "FormDaten", true);
    };
    int printed = 0;
    c.PrintChild = [&](QWidget*) { ++printed; };
    main->SetChildren(c);
    EXPECT_EQ(main->MnNeu->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_N));
    EXPECT_EQ(main->MnDrucken->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_P));
    EXPECT_EQ(main->MnBeenden->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    EXPECT_FALSE(main->MnOeffnen->isEnabled());

    PressKey(main.get(), Qt::Key_O, Qt::ControlModifier); // "Datentabelle"
    PressKey(main.get(), Qt::Key_N, Qt::ControlModifier);
    PressKey(main.get(), Qt::Key_Q, Qt::ControlModifier); // answered No
    ASSERT_EQ(dialogs.requests.size(), 3u);
    EXPECT_EQ(dialogs.requests[0].kind, DialogKind::ChooseFile);
    EXPECT_EQ(dialogs.requests[1].kind, DialogKind::SaveFileUnasked);
    EXPECT_EQ(dialogs.requests[2].text, "Programm beenden?");
    EXPECT_TRUE(main->isVisible());

    folder.write("file.new", Template());
    dialogs.answers = {DialogAnswer{true, folder.file("t.dbf")}};
    main->OpenTableCommand();
    QCoreApplication::processEvents();
    PressKey(main.get(), Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(printed, 1);
}

TEST_F(DesktopTest, F1OpensTheTopicOfTheWindowInFront) {
    EXPECT_EQ(HelpTopicFor(main.get()), "kurim");
    QWidget* table = AddChild(main->MdiArea, "FormDaten", true);
    SetHelpTopic(table, "Tabelle");
    main->ActivateChild(table);
    EXPECT_EQ(HelpTopicFor(main.get()), "Tabelle");
    QDialog profile(main.get());
    SetHelpTopic(&profile, "Profil");
    EXPECT_EQ(HelpTopicFor(&profile), "Profil");
    // A message box over the configuration window: the configuration's topic.
    QDialog konfig(main.get());
    SetHelpTopic(&konfig, "Konfiguration");
    QMessageBox box(&konfig);
    EXPECT_EQ(HelpTopicFor(&box), "Konfiguration");
    // A dialog of the main window without a topic of its own: the program's help.
    QDialog about(main.get());
    about.setObjectName("AboutBox");
    EXPECT_EQ(HelpTopicFor(&about), "kurim");

    // The key itself, with the opener recording what it was asked to open.
    folder.write("Hilfe/Tabelle.pdf", "%PDF");
    folder.write("opener", "#!/bin/sh\necho \"$1\" > \"$(dirname \"$0\")/opened\"\n");
    QFile::setPermissions(folder.file("opener"),
                          QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::WriteOwner);
    qputenv("KURIM_OPENER", folder.file("opener").toLocal8Bit());
    PressKey(table->findChild<QPushButton*>(), Qt::Key_F1);
    EXPECT_TRUE(WaitFor([&] { return !folder.read("opened").isEmpty(); }, 3000));
    EXPECT_TRUE(QString::fromLocal8Bit(folder.read("opened")).trimmed().endsWith("Tabelle.pdf"));
    qunsetenv("KURIM_OPENER");
}

TEST_F(DesktopTest, TabAndShiftTabLeaveTheGrid) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* before = new QLineEdit(&window);
    auto* grid = new QTableView(&window);
    auto* after = new QPushButton("START", &window);
    layout->addWidget(before);
    layout->addWidget(grid);
    layout->addWidget(after);
    QStandardItemModel model(3, 3);
    grid->setModel(&model);
    window.show();
    window.activateWindow();
    WaitFor([&] { return window.isActiveWindow(); }, 2000);
    grid->setFocus();
    grid->setCurrentIndex(model.index(0, 0));
    PressKey(grid, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), after);
    grid->setFocus();
    PressKey(grid, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), before);
    EXPECT_EQ(grid->currentIndex(), model.index(0, 0)); // the cell stayed where it was
}

// Dialogs close on Escape by themselves; a plain window shown modally does too.
TEST_F(DesktopTest, EscapeClosesAModalWindow) {
    QWidget window(main.get(), Qt::Window);
    auto* layout = new QVBoxLayout(&window);
    auto* edit = new QLineEdit(&window);
    layout->addWidget(edit);
    window.setWindowModality(Qt::ApplicationModal);
    window.show();
    window.activateWindow();
    WaitFor([&] { return window.isActiveWindow(); }, 2000);
    edit->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), edit);
    PressKey(edit, Qt::Key_Escape);
    EXPECT_FALSE(window.isVisible());
}

TEST_F(DesktopTest, FileArgumentsOpenOutputFilesAndTables) {
    QStringList loaded, tables;
    MainChildren c;
    c.LoadOutputFile = [&](const QString& path) -> QWidget* {
        loaded << path;
        return nullptr;
    };
    c.CreateTableWindow = [&](QMdiArea* area, const QString& path) -> QWidget* {
        tables << path;
        return AddChild(area, "FormDaten", true);
    };
    main->SetChildren(c);
    folder.write("a.pmt", "#TEXT x\n");
    folder.write("B.DBF", "");
    folder.write("c.txt", "");

    main->OpenFileArgument(folder.file("a.pmt"));
    EXPECT_EQ(loaded, QStringList{folder.file("a.pmt")});
    main->OpenFileArgument(folder.file("B.DBF"));
    EXPECT_EQ(tables, QStringList{folder.file("B.DBF")});
    EXPECT_TRUE(dialogs.requests.empty());

    // A second table while one is open: not opened, the open one in front, a message.
    QWidget* other = AddChild(main->MdiArea, "FormAktuell", true);
    main->ActivateChild(other);
    main->OpenFileArgument(folder.file("B.DBF"));
    EXPECT_EQ(tables.size(), 1);
    EXPECT_EQ(main->MdiArea->activeSubWindow(), Sub(main->TableWindow));
    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_TRUE(dialogs.requests[0].text.contains("B.DBF"));

    main->OpenFileArgument(folder.file("c.txt"));
    main->OpenFileArgument(folder.file("missing.pmt"));
    ASSERT_EQ(dialogs.requests.size(), 3u);
    EXPECT_EQ(dialogs.requests[1].kind, DialogKind::ErrorDialog);
    EXPECT_TRUE(dialogs.requests[2].text.contains("nicht gefunden"));
    EXPECT_EQ(loaded.size(), 1);
}

TEST(CommandLine, FileArgumentsBesideTheLanguageOptions) {
    const struct {
        QStringList args, files;
    } cases[] = {
        {{"ENGLISH", "a.pmt"}, {"/work/a.pmt"}},
        {{"german", "-CL", "/tmp/T.DBF"}, {"/tmp/T.DBF"}},
        {{"-LEng_KURIM.lng", "x/../b.pmt"}, {"/work/b.pmt"}},
        {{"a.pmt", "ENGLISH"}, {"/work/a.pmt", "/work/ENGLISH"}}, // only in first place
        {{}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileArguments(c.args, "/work"), c.files) << c.args.join(' ').toStdString();
}

} // namespace
