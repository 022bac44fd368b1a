// The measurement table window: captions and enabling, recording through the window's timer
// with a fixed clock and scripted live values, the info panel, import, lifecycle and language.
#include "app/Global.h"
#include "app/Sampler.h"
#include "app/StrHolder.h"
#include "app/Values.h"
#include "app/ui/Konfig.h"
#include "app/ui/Main.h"
#include "app/ui/ModalHelper.h"
#include "language/Language.h"
#include "support/TestSupport.h"
#include "tables/DbfFile.h"
#include "tables/MeasurementTable.h"
#include "tables/Recorder.h"
#include "tables/ui/Daten.h"
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <cerrno>
#include <gtest/gtest.h>

namespace {

const bool userStoreRedirected = RedirectUserStore();

DialogAnswer Answer(bool yes, const QString& text = {}) {
    DialogAnswer a;
    a.accepted = yes;
    a.text = text;
    return a;
}

// Rows as the table holds them, read from the file anew.
int RowsOnDisk(const QString& path) {
    DbfTable t;
    t.OpenPath(path);
    return t.RecordCount();
}

struct DatenTest : ::testing::Test {
    TempProgramFolder folder; // with the delivered files: file.new, language files
    DialogRecorder dialogs;
    QDateTime now{QDate(2008, 3, 7), QTime(9, 4, 53)};
    qint64 mono = 500; // the monotonic clock: the middle of the sampler's second 0
    QMdiArea area;

    void SetUp() override {
        ResetLanguageState();
        SetClockHook([this] { return now; });
        SetMonotonicHook([this] { return mono; });
        // Second 0 sampled at once: the real timer, firing while a test waits, finds every
        // second of the stepped clock sampled already.
        ProgramSampler().Stop();
        ProgramSampler().Start();
        ProgramSampler().Tick();
        ClearValues();
        area.resize(1000, 700);
        area.show();
    }
    void TearDown() override {
        area.closeAllSubWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SetClockHook({});
        ProgramSampler().Stop();
        SetMonotonicHook({});
        ResetLanguageState();
    }
    // A new table from the template, with rows numbered as given.
    QString NewTable(const QString& name, const QList<int>& numbers = {}) {
        const QString path = folder.file(name);
        CreateTableFromTemplate(path);
        DbfTable t;
        t.OpenPath(path);
        for (int n : numbers) {
            t.Append();
            t.SetInt("NUMMER", n);
            t.Post();
        }
        return path;
    }
    TFormdaten* Open(const QString& path) { return CreateTableWindow(&area, path); }
    // Every value present; O2 as given.
    void Values(double o2 = 5.0) {
        for (int mv = 1; mv <= MeasuredValueCount; ++mv) {
            CurrentValues.Values[size_t(mv)] = mv * 10;
            CurrentValues.Present[size_t(mv)] = true;
        }
        CurrentValues.Values[mvO2] = o2;
    }
    // One second later the program's sampler ticks; the window listens while it records.
    void Tick(TFormdaten*) {
        now = now.addSecs(1);
        mono += 1000;
        ProgramSampler().Tick();
    }
    static QColor ShapeColor(TFormdaten* w) {
        return w->PanelRecording->Shape1->palette().color(QPalette::Window);
    }
    static bool NavigationEnabled(TFormdaten* w) {
        return w->BtFirst->isEnabled() || w->BtPrior->isEnabled() || w->BtNext->isEnabled() ||
               w->BtLast->isEnabled();
    }
};

TEST_F(DatenTest, OpensTheChosenFileAndShowsItsNameCapitalised) {
    const QString path = NewTable("Süd.dbf");
    TFormdaten* w = Open(path);
    EXPECT_TRUE(dialogs.requests.empty()) << dialogs.texts().join("|").toStdString();
    EXPECT_TRUE(w->TableOpen());
    EXPECT_EQ(w->windowTitle(), "Tabelle SUED.DBF [4]");
    EXPECT_EQ(w->FileName, "SUED.DBF");
    EXPECT_EQ(w->FullPath, path); // the diagram window opens the real file
    EXPECT_EQ(w->Version, 4);
    EXPECT_EQ(Formdaten.data(), w);

    // Columns in the window's order, titles italic.
    QStringList titles;
    for (int c = 0; c < w->DBGrid1->model()->columnCount(); ++c)
        titles << w->DBGrid1->model()->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(titles,
              (QStringList{"Nr.", "ZEIT", "DAUER", "O2", "CO2", "CO", "NO", "SO2", "NO2", "NOX",
                           "TL", "TG", "P", "LAMBDA", "ETA", "QA", "EinheitTox", "BezugO2"}));
    EXPECT_TRUE(
        w->DBGrid1->model()->headerData(0, Qt::Horizontal, Qt::FontRole).value<QFont>().italic());
    // The window is maximized; print and diagram wait for their subsystems.
    EXPECT_TRUE(WaitFor([&] { return w->parentWidget()->isMaximized(); }, 2000));
    EXPECT_FALSE(w->BtDrucken->isEnabled());
    EXPECT_FALSE(w->BtDiagramm->isEnabled());
    EXPECT_TRUE(w->PanelInfo->isHidden());
    EXPECT_EQ(w->StatusPanels[1]->text(), "-");
}

TEST_F(DatenTest, ATableThatFailsToOpenGivesOneMessagePerStart) {
    folder.write("kaputt.dbf", "");
    TFormdaten* w = Open(folder.file("kaputt.dbf"));
    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_EQ(dialogs.requests[0].kind, DialogKind::ErrorBox);
    EXPECT_TRUE(dialogs.requests[0].text.startsWith("Fehler beim Öffnen der Datei:\n"))
        << dialogs.requests[0].text.toStdString();
    EXPECT_TRUE(dialogs.requests[0].text.endsWith("ist leer (0 Bytes)."));
    EXPECT_FALSE(w->TableOpen());
    EXPECT_EQ(w->windowTitle(), "Tabelle KAPUTT.DBF [1]");
    EXPECT_EQ(w->DBGrid1->model()->rowCount(), 0);

    w->PanelRecording->BtStart->click();
    ASSERT_EQ(dialogs.requests.size(), 2u);
    EXPECT_EQ(dialogs.requests[1].text, "Fehler beim Öffnen der Datei: KAPUTT.DBF");
    EXPECT_FALSE(w->Recording());
    EXPECT_FALSE(w->Sampling());
    EXPECT_EQ(w->PanelRecording->BtStart->text(), "START");
    EXPECT_EQ(w->windowTitle(), "Tabelle KAPUTT.DBF [1]");
    for (int i = 0; i < 3; ++i)
        Tick(w);
    WaitFor([] { return false; }, 1200); // a running timer would have fired by now
    EXPECT_EQ(dialogs.requests.size(), 2u);
    // The import has nothing to import into either, and says so once.
    w->BtImport->click();
    EXPECT_EQ(dialogs.requests.size(), 3u);
    EXPECT_EQ(QFile(folder.file("kaputt.dbf")).size(), 0); // untouched
}

// A dBASE table whose measurement fields have the wrong kind would take wrong values: the window
// refuses it as it refuses a damaged file, and leaves the file as it was.
TEST_F(DatenTest, ATableWithFieldsOfTheWrongKindIsRefusedAtOpening) {
    auto fields = MeasurementTemplateFields();
    for (auto& f : fields)
        if (f.name == "CO") f = {"CO", 'C', 12, 0, 0};
    CreateDbfFile(folder.file("TEXT.DBF"), fields);
    const QByteArray before = [&] {
        QFile f(folder.file("TEXT.DBF"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    TFormdaten* w = Open(folder.file("TEXT.DBF"));
    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_EQ(dialogs.requests[0].kind, DialogKind::ErrorBox);
    EXPECT_TRUE(dialogs.requests[0].text.startsWith("Fehler beim Öffnen der Datei:\n"));
    // The reason in the user's language too, not the command line's English.
    EXPECT_TRUE(dialogs.requests[0].text.endsWith("das Feld CO (C 12) ist kein Zahlenfeld."))
        << dialogs.requests[0].text.toStdString();
    EXPECT_FALSE(w->TableOpen());
    EXPECT_EQ(w->DBGrid1->model()->rowCount(), 0);
    Values();
    w->PanelRecording->BtStart->click();
    Tick(w);
    EXPECT_FALSE(w->Recording());
    QFile after(folder.file("TEXT.DBF"));
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), before);
}

TEST_F(DatenTest, RecordingShowsItsStateAndWritesAnAveragedRowPerInterval) {
    const QString path = NewTable("MESSUNG.DBF", {40, 41});
    TFormdaten* w = Open(path);
    w->PanelRecording->EditIntervall->setCurrentIndex(3); // "10 s"
    Values();
    w->PanelRecording->BtStart->click();
    ASSERT_TRUE(w->Recording());
    EXPECT_EQ(w->windowTitle(), "MESSUNG.DBF    Speichern aktiv  [10 s]");
    EXPECT_EQ(w->PanelRecording->BtStart->text(), "STOP");
    EXPECT_EQ(w->PanelRecording->BtStart->toolTip(), "Datenspeicherung anhalten");
    EXPECT_FALSE(w->PanelRecording->EditIntervall->isEnabled());
    EXPECT_FALSE(w->PanelRecording->EditMax->isEnabled());
    EXPECT_FALSE(w->BtImport->isEnabled());
    EXPECT_FALSE(NavigationEnabled(w));
    EXPECT_FALSE(w->PanelInfo->isHidden());
    EXPECT_EQ(w->PanelInfo->text(), "Speichern aktiv");
    EXPECT_TRUE(w->Sampling());
    EXPECT_TRUE(ProgramSampler().Running());
    // The grid takes no edits while recording.
    EXPECT_FALSE(w->DBGrid1->model()->flags(w->DBGrid1->model()->index(0, 3)) & Qt::ItemIsEditable);
    EXPECT_EQ(ShapeColor(w), QColor(Qt::red));

    QStringList clock;
    QList<QColor> shape;
    for (int i = 0; i < 12; ++i) {
        Tick(w);
        clock << w->StatusPanels[1]->text();
        shape << ShapeColor(w);
    }
    EXPECT_EQ(clock, (QStringList{"1 s", "2 s", "3 s", "4 s", "5 s", "6 s", "7 s", "8 s", "9 s",
                                  "10 s", "1 s", "2 s"}));
    EXPECT_NE(shape[0], shape[1]); // it blinks
    EXPECT_EQ(shape[0], shape[2]);
    EXPECT_EQ(w->DBGrid1->model()->rowCount(), 3);
    EXPECT_EQ(w->DBGrid1->currentIndex().row(), 2); // the new row in view
    EXPECT_EQ(RowsOnDisk(path), 3);                 // on disk at once
    EXPECT_EQ(w->DBGrid1->model()->index(2, 0).data().toString(), "42");
    EXPECT_EQ(w->DBGrid1->model()->index(2, 1).data().toString(), "07.03.2008 09:05:03");
    EXPECT_EQ(w->DBGrid1->model()->index(2, 2).data().toString(), "10");

    w->PanelRecording->BtStart->click();
    EXPECT_FALSE(w->Recording());
    EXPECT_EQ(w->windowTitle(), "MESSUNG.DBF");
    EXPECT_EQ(w->PanelRecording->BtStart->text(), "START");
    EXPECT_EQ(w->PanelRecording->BtStart->toolTip(), "Datenspeicherung starten");
    EXPECT_EQ(w->StatusPanels[1]->text(), "-");
    EXPECT_TRUE(w->PanelInfo->isHidden());
    EXPECT_TRUE(w->PanelRecording->EditIntervall->isEnabled());
    EXPECT_TRUE(w->PanelRecording->EditMax->isEnabled());
    EXPECT_TRUE(w->BtImport->isEnabled());
    EXPECT_FALSE(w->Sampling());
    EXPECT_EQ(ShapeColor(w), QColor(0, 255, 0));
    EXPECT_TRUE(w->DBGrid1->model()->flags(w->DBGrid1->model()->index(0, 3)) & Qt::ItemIsEditable);
    // The two seconds of the running interval are dropped.
    EXPECT_EQ(RowsOnDisk(path), 3);
    EXPECT_TRUE(dialogs.requests.empty());
}

TEST_F(DatenTest, TheMaximumStopsOnTheFirstTickOfAFullTable) {
    const QString path = NewTable("MESSUNG.DBF", {100});
    TFormdaten* w = Open(path);
    w->PanelRecording->EditMax->setCurrentText("100");
    Values();
    w->PanelRecording->BtStart->click();
    Tick(w);
    EXPECT_FALSE(w->Recording());
    EXPECT_FALSE(w->Sampling());
    EXPECT_FALSE(w->PanelInfo->isHidden());
    EXPECT_EQ(w->PanelInfo->text(), "Maximale Datensatzzahl erreicht !");
    EXPECT_EQ(w->windowTitle(), "MESSUNG.DBF");
    EXPECT_EQ(w->StatusPanels[1]->text(), "-");
    EXPECT_EQ(RowsOnDisk(path), 1);
    // After the stop a click on the panel puts it away.
    w->PanelInfoMouseDown({5, 5});
    w->PanelInfoMouseUp({5, 5});
    EXPECT_TRUE(w->PanelInfo->isHidden());

    // A maximum of one's own, typed into the list: ten rows, then the stop.
    const QString other = NewTable("ZEHN.DBF");
    area.closeAllSubWindows();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    w = Open(other);
    w->PanelRecording->EditMax->setCurrentText("3");
    w->PanelRecording->BtStart->click(); // "1 s"
    for (int i = 0; i < 4; ++i)
        Tick(w);
    EXPECT_FALSE(w->Recording());
    EXPECT_EQ(RowsOnDisk(other), 3);
}

TEST_F(DatenTest, NurBetriebWritesOnlyIntervalsInWhichTheBurnerFired) {
    const QString path = NewTable("MESSUNG.DBF");
    TFormdaten* w = Open(path);
    w->PanelRecording->EditIntervall->setCurrentIndex(2); // "5 s"
    w->PanelRecording->cbNurBetrieb->setChecked(true);
    Values(20.9);
    w->PanelRecording->BtStart->click();
    for (int i = 0; i < 5; ++i)
        Tick(w);
    EXPECT_EQ(RowsOnDisk(path), 0);
    EXPECT_EQ(w->StatusPanels[1]->text(), "5 s"); // the clock still restarts
    Tick(w);
    EXPECT_EQ(w->StatusPanels[1]->text(), "1 s");
    CurrentValues.Values[mvO2] = 19.5;
    Tick(w);
    CurrentValues.Values[mvO2] = 20.9;
    for (int i = 0; i < 3; ++i)
        Tick(w);
    EXPECT_EQ(RowsOnDisk(path), 1);
    // The box stays free while recording and counts at each interval's end.
    EXPECT_TRUE(w->PanelRecording->cbNurBetrieb->isEnabled());
    w->PanelRecording->cbNurBetrieb->setChecked(false);
    for (int i = 0; i < 5; ++i)
        Tick(w);
    EXPECT_EQ(RowsOnDisk(path), 2);
    w->PanelRecording->cbNurBetrieb->setChecked(true);
    for (int i = 0; i < 5; ++i)
        Tick(w);
    EXPECT_EQ(RowsOnDisk(path), 2);
}

TEST_F(DatenTest, InfoPanelDragStaysInsideTheWindow) {
    TFormdaten* w = Open(NewTable("MESSUNG.DBF"));
    area.setActiveSubWindow(nullptr);
    QMdiSubWindow* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget());
    sub->showNormal();
    sub->resize(900, 600);
    WaitFor([&] { return w->width() > 800; }, 2000);
    QLabel* p = w->PanelInfo;
    EXPECT_EQ(p->x(), (w->width() - p->width()) / 2); // centred on every resize
    w->PanelRecording->BtStart->click();              // shows the panel
    const QPoint start = p->pos();

    // Through the real mouse events: press, move by (30, 20), release.
    const auto mouse = [&](QEvent::Type type, QPoint local) {
        QMouseEvent e(type, QPointF(local), QPointF(p->mapToGlobal(local)), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                      Qt::NoModifier);
        QApplication::sendEvent(p, &e);
    };
    mouse(QEvent::MouseButtonPress, {10, 10});
    EXPECT_TRUE(w->PanelInfoDragging());
    mouse(QEvent::MouseMove, {40, 30});
    EXPECT_EQ(p->pos(), start + QPoint(30, 20));
    mouse(QEvent::MouseButtonRelease, {40, 30});
    EXPECT_FALSE(w->PanelInfoDragging());
    EXPECT_FALSE(p->isHidden());

    // Far beyond the bottom right: held 20 pixels inside; turning back moves it at once.
    const QRect client = w->rect();
    w->PanelInfoMouseDown({10, 10});
    w->PanelInfoMouseMove({5000, 5000});
    EXPECT_EQ(p->x() + p->width(), client.width() - 20);
    EXPECT_EQ(p->y() + p->height(), client.height() - 20);
    const QPoint held = p->pos();
    w->PanelInfoMouseMove({4990, 4995});
    EXPECT_EQ(p->pos(), held - QPoint(10, 5));
    // Beyond the top left: at 0, 0.
    w->PanelInfoMouseMove({-5000, -5000});
    EXPECT_EQ(p->pos(), QPoint(0, 0));
    w->PanelInfoMouseUp({-5000, -5000});

    // While recording a click leaves it; idle, a click hides it.
    w->PanelInfoMouseDown({5, 5});
    w->PanelInfoMouseUp({5, 5});
    EXPECT_FALSE(p->isHidden());
    w->PanelRecording->BtStart->click(); // Stop hides it and ends any drag
    EXPECT_TRUE(p->isHidden());
    w->PanelInfoMouseDown({5, 5});
    w->PanelRecording->BtStart->click();
    w->PanelRecording->BtStart->click();
    EXPECT_FALSE(w->PanelInfoDragging());

    // A window narrower than the panel puts it at 1.
    sub->resize(200, 400);
    WaitFor([&] { return w->width() < p->width(); }, 2000);
    EXPECT_EQ(p->x(), 1);
}

TEST_F(DatenTest, NavigationFollowsTheCurrentRowAndEditing) {
    TFormdaten* empty = Open(NewTable("LEER.DBF"));
    EXPECT_FALSE(NavigationEnabled(empty));
    area.closeAllSubWindows();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    TFormdaten* w = Open(NewTable("MESSUNG.DBF", {1, 2, 3}));
    const auto state = [&] {
        return QList<bool>{w->BtFirst->isEnabled(), w->BtPrior->isEnabled(), w->BtNext->isEnabled(),
                           w->BtLast->isEnabled()};
    };
    EXPECT_EQ(state(), (QList<bool>{false, false, true, true})); // at the first row
    w->BtLast->click();
    EXPECT_EQ(w->DBGrid1->currentIndex().row(), 2);
    EXPECT_EQ(state(), (QList<bool>{true, true, false, false}));
    w->BtPrior->click();
    EXPECT_EQ(w->DBGrid1->currentIndex().row(), 1);
    EXPECT_EQ(state(), (QList<bool>{true, true, true, true}));
    // While a cell is edited the navigation rests.
    w->DBGrid1->setCurrentIndex(w->DBGrid1->model()->index(1, 3));
    w->DBGrid1->edit(w->DBGrid1->model()->index(1, 3));
    EXPECT_EQ(state(), (QList<bool>{false, false, false, false}));
    w->DBGrid1->setFocus();
    w->DBGrid1->setCurrentIndex(w->DBGrid1->model()->index(0, 3)); // leaves the cell
    EXPECT_EQ(state(), (QList<bool>{false, false, true, true}));
    w->BtNext->click();
    EXPECT_EQ(w->DBGrid1->currentIndex().row(), 1);
    w->BtFirst->click();
    EXPECT_EQ(w->DBGrid1->currentIndex().row(), 0);
}

// A small Vela file: the fields the import needs, rows given by their TIME.
QString VelaFile(const QString& path, const QStringList& times) {
    std::vector<DbfField> fields;
    fields.push_back({"TIME", 'C', 20, 0, 0});
    for (const char* f : {"TG", "TR", "O2", "CO", "NO", "P", "CO2", "SO2", "NO2", "NOX", "FUELID",
                          "CO2MAX", "O2REF", "A2", "B"})
        fields.push_back({f, 'N', 8, QByteArray(f) == "FUELID" ? 0 : 2, 0});
    CreateDbfFile(path, fields);
    DbfTable t;
    t.OpenPath(path);
    for (const QString& time : times) {
        t.Append();
        t.SetText("TIME", time);
        t.SetDouble("O2", 3.2);
        t.SetDouble("TR", 21);
        t.Post();
    }
    return path;
}

TEST_F(DatenTest, ImportAsksForAFileKeepsItsNameAndRefusesATableWithRows) {
    const QString source =
        VelaFile(folder.file("VELA0001.DBF"), {"2008-03-07 09:05:03", "2008-03-07 09:05:13"});
    TFormdaten* w = Open(NewTable("MESSUNG.DBF"));
    dialogs.answers = {Answer(false)};
    w->BtImport->click();
    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_EQ(dialogs.requests[0].kind, DialogKind::OpenFile);
    EXPECT_EQ(dialogs.requests[0].caption, "Import aus Vela-Dateien");
    EXPECT_EQ(dialogs.requests[0].folder, Settings.Datenpfad);
    EXPECT_EQ(w->DBGrid1->model()->rowCount(), 0); // cancelled: nothing

    dialogs.answers = {Answer(true, source)};
    w->BtImport->click();
    EXPECT_EQ(dialogs.requests.size(), 2u) << dialogs.texts().join("|").toStdString();
    EXPECT_EQ(w->DBGrid1->model()->rowCount(), 2);
    EXPECT_EQ(w->DBGrid1->model()->index(1, 2).data().toString(), "10");
    EXPECT_TRUE(NavigationEnabled(w));

    // Now the table has rows: the message, no dialog.
    w->BtImport->click();
    ASSERT_EQ(dialogs.requests.size(), 3u);
    EXPECT_EQ(dialogs.requests[2].kind, DialogKind::ErrorBox);
    EXPECT_EQ(dialogs.requests[2].text, "Es kann nur in eine leere Tabelle importiert werden");
    EXPECT_EQ(w->DBGrid1->model()->rowCount(), 2);

    // Another window, even after a restart, offers the file imported last.
    area.closeAllSubWindows();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    w = Open(NewTable("ZWEI.DBF"));
    folder.write("kaputt.dbf", "not a table");
    dialogs.answers = {Answer(true, folder.file("kaputt.dbf"))};
    w->BtImport->click();
    ASSERT_EQ(dialogs.requests.size(), 5u);
    EXPECT_EQ(dialogs.requests[3].initial, source);
    EXPECT_EQ(dialogs.requests[3].folder, folder.path().chopped(1));
    // A file that is no Vela file ends the import with the reason; nothing is added.
    EXPECT_EQ(dialogs.requests[4].kind, DialogKind::ErrorBox);
    EXPECT_TRUE(dialogs.requests[4].text.contains("kaputt.dbf"))
        << dialogs.texts()[4].toStdString();
    EXPECT_EQ(w->DBGrid1->model()->rowCount(), 0);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(DatenTest, LifecycleIntervalMaximumAndClosingWhileRecording) {
    const QString path = NewTable("MESSUNG.DBF");
    TFormdaten* w = Open(path);
    EXPECT_EQ(w->PanelRecording->EditIntervall->currentText(), "1 s"); // a new window
    EXPECT_EQ(w->PanelRecording->EditMax->currentText(), "-");
    w->PanelRecording->EditIntervall->setCurrentIndex(4);
    w->PanelRecording->EditIntervallChange(4); // as the user picks it
    w->PanelRecording->EditMax->setCurrentText("100");
    QMdiSubWindow* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget());
    sub->hide();
    sub->show();
    EXPECT_EQ(w->PanelRecording->EditIntervall->currentText(),
              "30 s");                                         // kept while the window lives
    EXPECT_EQ(w->PanelRecording->EditMax->currentText(), "-"); // chosen anew each time

    Values();
    w->PanelRecording->BtStart->click();
    for (int i = 0; i < 20; ++i)
        Tick(w);
    QPointer<TFormdaten> gone(w);
    sub->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(gone);
    EXPECT_FALSE(Formdaten);
    EXPECT_EQ(RowsOnDisk(path), 0); // no final row
    EXPECT_TRUE(ReadPlacement(PlacementStore::UserStore, "Daten").has_value());

    w = Open(path);
    EXPECT_EQ(w->PanelRecording->EditIntervall->currentText(), "1 s");
}

TEST_F(DatenTest, TranslatedFromTheEnglishFile) {
    folder.write("Kurim.ini", "[Main]\r\nLanguagefile=Eng_KURIM.lng\r\n");
    TFormdaten* w = Open(NewTable("MESSUNG.DBF"));
    EXPECT_EQ(w->windowTitle(), "Table MESSUNG.DBF [4]");
    EXPECT_EQ(w->DBGrid1->model()->headerData(0, Qt::Horizontal).toString(), "No.");
    EXPECT_EQ(w->PanelRecording->cbNurBetrieb->text(), "Burner on only");
    EXPECT_EQ(w->PanelRecording->cbNurBetrieb->toolTip(),
              "Record data only\nwhile the burner fires.");
    EXPECT_EQ(w->PanelRecording->EditIntervall->toolTip(), "Set the interval\nfor recording");
    EXPECT_EQ(w->BtDiagramm->toolTip(), "Show diagram");
    ASSERT_EQ(w->StrHolder1->Strings.size(), 13);
    w->PanelRecording->BtStart->click();
    EXPECT_EQ(w->windowTitle(), "MESSUNG.DBF    Recording active  [1 s]");
    EXPECT_EQ(w->PanelInfo->text(), "Recording active");
    EXPECT_EQ(w->PanelRecording->BtStart->toolTip(), "Stop recording");
    w->PanelRecording->BtStart->click();
    EXPECT_FALSE(GermanLanguage);

    // Every text of the German section is the window's own.
    const int de = Translation.FindSection("FormDaten");
    ASSERT_GE(de, 0);
    ResetLanguageState();
    folder.write("Kurim.ini", "[Main]\r\nLanguagefile=Deu_KURIM.lng\r\n");
    area.closeAllSubWindows();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    w = Open(folder.file("MESSUNG.DBF"));
    EXPECT_EQ(w->windowTitle(), "Tabelle MESSUNG.DBF [4]");
    EXPECT_EQ(w->PanelRecording->cbNurBetrieb->toolTip(),
              "Daten nur speichern,\nwenn Feuerung arbeitet.");
    EXPECT_EQ(w->StrHolder1->at(12), "Es kann nur in eine leere Tabelle importiert werden");
}

TEST_F(DatenTest, ColumnHeadsAreWholeInBothLanguages) {
    for (const char* file : {"Deu_KURIM.lng", "Eng_KURIM.lng"}) {
        SCOPED_TRACE(file);
        ResetLanguageState();
        folder.write("Kurim.ini", QString("[Main]\r\nLanguagefile=%1\r\n").arg(file).toUtf8());
        TFormdaten* w = Open(NewTable(QString("K%1.DBF").arg(file[0])));
        QCoreApplication::processEvents();
        QHeaderView* heads = w->DBGrid1->horizontalHeader();
        for (int c = 0; c < heads->count(); ++c)
            EXPECT_GE(w->DBGrid1->columnWidth(c), heads->sectionSizeHint(c))
                << w->DBGrid1->model()->headerData(c, Qt::Horizontal).toString().toStdString();
        area.closeAllSubWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST_F(DatenTest, PrintAndDiagramButtonsReachTheirSeams) {
    TFormdaten* w = Open(NewTable("MESSUNG.DBF"));
    QList<TFormdaten*> printed, diagrams;
    w->SetPrintTable([&](TFormdaten* f) { printed << f; });
    w->SetShowDiagram([&](TFormdaten* f) { diagrams << f; });
    ASSERT_TRUE(w->BtDrucken->isEnabled());
    ASSERT_TRUE(w->BtDiagramm->isEnabled());
    w->BtDrucken->click();
    w->BtDiagramm->click();
    EXPECT_EQ(printed, QList<TFormdaten*>{w});
    EXPECT_EQ(diagrams, QList<TFormdaten*>{w});
    w->SetPrintTable({});
    EXPECT_FALSE(w->BtDrucken->isEnabled());
}

// The main window with the real table window, wired as at start-up.
TEST_F(DatenTest, MainWindowOpensSuedDbfByItsRealName) {
    TFormMain main;
    main.show();
    MainChildren children;
    children.CreateTableWindow = [](QMdiArea* a, const QString& p) -> QWidget* {
        return CreateTableWindow(a, p);
    };
    children.TablePath = [](QWidget* window) {
        const auto* form = qobject_cast<TFormdaten*>(window);
        return form ? form->FullPath : QString();
    };
    main.SetChildren(children);
    dialogs.answers = {Answer(true, folder.file("Süd.dbf"))};
    main.OpenTableCommand();
    auto* w = qobject_cast<TFormdaten*>(main.TableWindow.data());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(dialogs.requests.size(), 1u) << dialogs.texts().join("|").toStdString();
    EXPECT_TRUE(QFile::exists(folder.file("Süd.dbf"))); // the copy of the template
    EXPECT_FALSE(QFile::exists(folder.file("SUED.DBF")));
    EXPECT_TRUE(w->TableOpen());
    EXPECT_EQ(w->windowTitle(), "Tabelle SUED.DBF [4]");
    EXPECT_EQ(children.TablePath(w), folder.file("Süd.dbf"));

    // No configuration while a table window is open.
    ConfigurationCommand();
    ASSERT_EQ(dialogs.requests.size(), 2u);
    EXPECT_EQ(dialogs.requests[1].text,
              "Bitte schliessen Sie zuerst alle geöffneten Unterfenster!");
    main.MdiArea->closeAllSubWindows();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

namespace {

// Another program at the same table: its rows appear in an idle window, its recording keeps
// this window from writing (said in German words), a value too wide shows in the panels only.
TEST_F(DatenTest, AnotherWriterIsShownAndRefusedInWordsAndNotesStayInThePanels) {
    const QString path = NewTable("MESSUNG.DBF");
    TFormdaten* w = Open(path);
    DbfTable other;
    other.OpenPath(path);
    Recorder elsewhere(other);
    elsewhere.Start(1, 0);
    Values();
    now = now.addSecs(1);
    elsewhere.Tick(SecondSampler::Take(0, 0));
    w->RefreshTimerTimer(); // once a second while idle
    EXPECT_EQ(w->DBGrid1->model()->rowCount(), 1);

    w->PanelRecording->BtStart->click();
    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_TRUE(dialogs.requests[0].text.contains("wird gerade von"))
        << dialogs.texts()[0].toStdString();
    EXPECT_FALSE(w->Recording());
    elsewhere.Stop();

    // Now this window records, after the other program's row; a value too wide is no box.
    CurrentValues.Values[mvCO] = 1e15;
    w->PanelRecording->BtStart->click();
    ASSERT_TRUE(w->Recording());
    Tick(w);
    Tick(w);
    EXPECT_EQ(dialogs.requests.size(), 1u) << dialogs.texts().join("|").toStdString();
    EXPECT_TRUE(w->StatusPanels[0]->text().contains("CO"))
        << w->StatusPanels[0]->text().toStdString();
    EXPECT_TRUE(w->PanelInfo->text().contains("passt nicht"));
    w->PanelRecording->BtStart->click();
    EXPECT_EQ(RowsOnDisk(path), 3);
}

TEST_F(DatenTest, DamagedTableOpensReadOnlyWithHowToRepairIt) {
    const QString path = NewTable("MESSUNG.DBF", {1, 2});
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.seek(4);
    file.write(QByteArray(1, 5)); // five rows counted, two in the file
    file.close();
    TFormdaten* w = Open(path);
    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_TRUE(dialogs.requests[0].text.contains("kurim-cli repair"))
        << dialogs.texts()[0].toStdString();
    EXPECT_EQ(w->DBGrid1->model()->rowCount(), 2);
    w->PanelRecording->BtStart->click();
    EXPECT_FALSE(w->Recording());
    ASSERT_EQ(dialogs.requests.size(), 2u);
    EXPECT_TRUE(dialogs.requests[1].text.contains("Reparatur"));

    // Repaired in a shell: the window takes the table as it is now, START records into it.
    ASSERT_TRUE(RepairTable(path).ok);
    w->RefreshTimerTimer();
    EXPECT_TRUE(w->Table()->Damage().isEmpty());
    EXPECT_TRUE(w->PanelInfo->isHidden());
    Values();
    w->PanelRecording->BtStart->click();
    EXPECT_TRUE(w->Recording());
    Tick(w);
    w->PanelRecording->BtStart->click();
    EXPECT_EQ(dialogs.requests.size(), 2u);
    EXPECT_EQ(RowsOnDisk(path), 3);
}

int NoLocks(int) {
    return ENOLCK;
}

TEST_F(DatenTest, AFileSystemWithoutLocksIsNamedAndRecordedIntoOnlyWhenTheUserAgrees) {
    const QString path = NewTable("MESSUNG.DBF");
    TFormdaten* w = Open(path);
    SetDbfLockFunction(NoLocks);
    dialogs.answers.push_back(Answer(false));
    w->PanelRecording->BtStart->click();
    EXPECT_FALSE(w->Recording());
    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_EQ(dialogs.requests[0].kind, DialogKind::QuestionDialog);
    EXPECT_TRUE(dialogs.texts()[0].contains("keine Sperren setzen"))
        << dialogs.texts()[0].toStdString();
    EXPECT_FALSE(dialogs.texts()[0].contains("anderen Programm"));
    dialogs.answers.push_back(Answer(true));
    w->PanelRecording->BtStart->click();
    EXPECT_TRUE(w->Recording());
    Values();
    Tick(w);
    w->PanelRecording->BtStart->click();
    SetDbfLockFunction(nullptr);
    EXPECT_EQ(dialogs.requests.size(), 2u);
    EXPECT_EQ(RowsOnDisk(path), 1);
}

} // namespace

namespace {

// The window thread held for three seconds while recording at "1 s": one empty row covers them,
// and the first panel says so with the row after it.
TEST_F(DatenTest, LostSecondsAreOneEmptyRowAndNamedInTheFirstPanel) {
    const QString path = NewTable("MESSUNG.DBF");
    TFormdaten* w = Open(path);
    Values();
    w->PanelRecording->BtStart->click();
    ASSERT_TRUE(w->Recording());
    Tick(w);
    mono += 3000; // seconds 2, 3 and 4 pass without a tick
    Tick(w);
    EXPECT_EQ(w->StatusPanels[0]->text(), "Abtastung ausgesetzt: 3 s");
    w->PanelRecording->BtStart->click();
    DbfTable t;
    t.OpenPath(path);
    QList<int> dauer;
    QList<bool> empty;
    for (t.First(); !t.Eof(); t.Next()) {
        dauer << t.AsInt("DAUER");
        empty << t.IsNull("O2");
    }
    EXPECT_EQ(dauer, (QList<int>{1, 3, 1}));
    EXPECT_EQ(empty, (QList<bool>{false, true, false}));
}

} // namespace
