// The diagram window: drawing driven by its timer (the test ticks it), errors shown once, paging,
// the stored choices, and its life beside the main and table windows.
#include "app/Global.h"
#include "app/ui/Main.h"
#include "diagrams/DiagramTestTables.h"
#include "diagrams/ui/Diagramm.h"
#include "language/Language.h"
#include "support/TestSupport.h"
#include "tables/ui/Daten.h"
#include <QCheckBox>
#include <QImage>
#include <cstdio>
#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QComboBox>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

struct DiagramWindowTest : ::testing::Test {
    TempProgramFolder folder;
    DialogRecorder dialogs;
    QMdiArea area;
    QString table = folder.file("Müll.dbf");

    void SetUp() override {
        ResetLanguageState();
        area.resize(900, 600);
        area.show();
        CreateProfileTable(folder.file("Profile.ADT"));
        DbfTable profiles;
        OpenProfileTable(profiles);
        AppendProfileEntry(profiles, "Abgas", DiagramTestEntry(1, "O2", 0, 25));
        AppendProfileEntry(profiles, "Abgas", DiagramTestEntry(2, "CO2", 0, 25));
        AppendProfileEntry(profiles, "Kessel", DiagramTestEntry(9, "TGAS", 0, 300));
        WriteDiagramTestTable(table, DiagramTestRamp(20, 10));
    }
    void TearDown() override {
        area.closeAllSubWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ResetLanguageState();
    }
    // A window as the main window creates it, its timer left to the test.
    TFormDiagramm* Open() {
        TFormDiagramm* w = CreateDiagramWindow(&area, table);
        w->Timer1->stop();
        QCoreApplication::processEvents(); // show, maximise and paint
        return w;
    }
    static qint64 PictureKey(TFormDiagramm* w) { return w->PaintBox->Picture().cacheKey(); }
    static size_t Points(TFormDiagramm* w) {
        return w->Layout().curves.empty() ? 0 : w->Layout().curves[0].points.size();
    }
    void AppendRow() {
        DbfTable t;
        t.OpenPath(table);
        t.Append();
        t.SetDouble("DAUER", 10);
        t.Post();
    }
    QStringList Errors() const {
        QStringList e;
        for (const DialogRequest& r : dialogs.requests)
            if (r.kind == DialogKind::ErrorBox) e << r.text;
        return e;
    }
};

TEST_F(DiagramWindowTest, DrawsOnTheTimerNeverInAPaintRequest) {
    TFormDiagramm* w = Open();
    EXPECT_EQ(w->windowTitle(), "Diagram  MUELL.DBF");
    EXPECT_EQ(w->EditProfil->count(), 2);
    EXPECT_EQ(w->EditProfil->currentText(), "ABGAS");
    // The first drawing comes on the fifth tick after creation.
    w->RedrawCountdown = 5;
    const qint64 before = PictureKey(w);
    for (int i = 0; i < 4; ++i)
        w->Timer1Timer();
    EXPECT_EQ(PictureKey(w), before);
    w->Timer1Timer();
    EXPECT_NE(PictureKey(w), before);
    QCoreApplication::processEvents(); // the new picture is shown
    EXPECT_EQ(w->Layout().curves.size(), 2u);
    EXPECT_EQ(w->PaintBox->Picture().size(), w->PaintBox->size());

    // An expose only asks for a drawing in three ticks; showing the new picture asks nothing.
    const qint64 drawn = PictureKey(w);
    w->PaintBox->repaint();
    EXPECT_EQ(PictureKey(w), drawn);
    EXPECT_EQ(w->RedrawCountdown, 3);
    for (int i = 0; i < 3; ++i)
        w->Timer1Timer();
    EXPECT_NE(PictureKey(w), drawn);
    QCoreApplication::processEvents(); // the picture of that drawing
    EXPECT_EQ(w->RedrawCountdown, 0);
    // A resize waits five ticks.
    area.subWindowList().first()->showNormal();
    area.subWindowList().first()->resize(500, 400);
    QCoreApplication::processEvents();
    EXPECT_EQ(w->RedrawCountdown, 5);
}

TEST_F(DiagramWindowTest, AutorefreshShowsAppendedRowsEvery51Ticks) {
    TFormDiagramm* w = Open();
    w->BtRefreshClick();
    const size_t rows = Points(w);
    ASSERT_EQ(rows, 20u);
    w->RedrawCountdown = 0;
    w->RefreshCountdown = 50;
    w->cbAutorefresh->setChecked(true);
    for (int round = 1; round <= 2; ++round) {
        AppendRow();
        for (int i = 0; i < 50; ++i)
            w->Timer1Timer();
        EXPECT_EQ(Points(w), rows + round - 1) << "round " << round;
        w->Timer1Timer(); // the 51st
        EXPECT_EQ(Points(w), rows + round) << "round " << round;
    }
    // Without the check box nothing is drawn.
    w->cbAutorefresh->setChecked(false);
    AppendRow();
    for (int i = 0; i < 120; ++i)
        w->Timer1Timer();
    EXPECT_EQ(Points(w), rows + 2);
}

TEST_F(DiagramWindowTest, AMissingFieldIsToldOnceAndTheOtherCurvesAreDrawn) {
    // "Abgas" draws O2 and CO2; the table lacks CO2.
    std::vector<DbfField> fields;
    for (const DbfField& f : DiagramTestFields(4))
        if (f.name != "CO2") fields.push_back(f);
    QFile::remove(table);
    WriteDiagramTestTable(table, DiagramTestRamp(5, 10), 4, fields);
    TFormDiagramm* w = Open();
    for (int i = 0; i < 5; ++i) {
        w->RedrawCountdown = 1;
        w->Timer1Timer();
    }
    EXPECT_TRUE(Errors().isEmpty());
    ASSERT_EQ(dialogs.requests.size(), 1u) << dialogs.texts().join('|').toStdString();
    EXPECT_EQ(dialogs.requests[0].kind, DialogKind::InfoBox);
    EXPECT_EQ(dialogs.requests[0].text, "Nicht in der Tabelle: CO2");
    EXPECT_EQ(w->Layout().missing, QStringList({"CO2"}));
    EXPECT_EQ(w->Layout().curves[0].points.size(), 5u);
    EXPECT_TRUE(w->Layout().curves[1].points.empty());
    w->BtRefreshClick(); // asked again: the band still names it, no second message
    EXPECT_EQ(dialogs.requests.size(), 1u);
}

TEST_F(DiagramWindowTest, ATableErrorIsShownOnceAndPaintedUntilItGoes) {
    // A table without DAUER has no time axis and fails at every drawing.
    std::vector<DbfField> fields;
    for (const DbfField& f : DiagramTestFields(4))
        if (f.name != "DAUER") fields.push_back(f);
    QFile::remove(table);
    WriteDiagramTestTable(table, DiagramTestRamp(5, 10), 4, fields);
    TFormDiagramm* w = Open();
    for (int i = 0; i < 30; ++i) {
        w->RedrawCountdown = 1;
        w->Timer1Timer();
    }
    ASSERT_EQ(Errors().size(), 1) << dialogs.texts().join('|').toStdString();
    EXPECT_TRUE(
        Errors()[0].contains("kein Feld Dauer", Qt::CaseInsensitive)); // in the window's language
    EXPECT_EQ(w->Layout().error, Errors()[0]);                         // painted instead of curves
    EXPECT_TRUE(w->Layout().curves.empty());
    // The user asks again: told again.
    w->BtRefreshClick();
    EXPECT_EQ(Errors().size(), 2);
    // A working drawing (an empty profile reads no rows) clears the error; when it comes back it
    // is told again.
    w->EditProfil->setCurrentIndex(-1);
    w->BtRefreshClick();
    EXPECT_TRUE(w->LastError().isEmpty());
    w->EditProfil->setCurrentIndex(0);
    w->RedrawCountdown = 1;
    w->Timer1Timer();
    EXPECT_EQ(Errors().size(), 3);
}

TEST_F(DiagramWindowTest, MissingProfileTableIsToldOnceAtCreation) {
    QFile::remove(folder.file("Profile.ADT"));
    TFormDiagramm* w = Open();
    ASSERT_EQ(Errors().size(), 1);
    EXPECT_TRUE(Errors()[0].contains("Profile.ADT"));
    EXPECT_EQ(w->EditProfil->count(), 0);
    for (int i = 0; i < 10; ++i) {
        w->RedrawCountdown = 1;
        w->Timer1Timer();
    }
    EXPECT_EQ(Errors().size(), 1);
    EXPECT_FALSE(w->Layout().error.isEmpty());
}

TEST_F(DiagramWindowTest, PagingButtonsAndTimeScale) {
    TFormDiagramm* w = Open();
    EXPECT_FALSE(w->Btbegin->isEnabled());
    EXPECT_FALSE(w->BtLeft->isEnabled());
    EXPECT_TRUE(w->BtEnd->isHidden());
    w->BtRightClick();
    w->BtRightClick();
    EXPECT_EQ(w->Page(), 3);
    EXPECT_TRUE(w->Btbegin->isEnabled() && w->BtLeft->isEnabled());
    w->BtLeftClick();
    EXPECT_EQ(w->Page(), 2);
    EXPECT_TRUE(w->BtLeft->isEnabled());
    w->BtLeftClick();
    EXPECT_EQ(w->Page(), 1);
    EXPECT_FALSE(w->Btbegin->isEnabled() || w->BtLeft->isEnabled());
    w->EditSeite->setValue(99);
    w->BtRightClick();
    EXPECT_EQ(w->Page(), 99);
    w->BtbeginClick();
    EXPECT_EQ(w->Page(), 1);
    EXPECT_FALSE(w->BtLeft->isEnabled());
    // A new time scale starts again at page 1; the drawing follows the choice.
    w->EditSeite->setValue(4);
    w->EditZeit->setCurrentIndex(6);
    w->EditZeitChange(6);
    EXPECT_EQ(w->Page(), 1);
    EXPECT_FALSE(w->BtLeft->isEnabled());
    EXPECT_EQ(w->RedrawCountdown, 3);
    for (int i = 0; i < 3; ++i)
        w->Timer1Timer();
    EXPECT_EQ(w->Layout().timeScale, 6);
    // No time scale chosen: the drawing chooses the first.
    w->EditZeit->setCurrentIndex(-1);
    w->BtRefreshClick();
    EXPECT_EQ(w->EditZeit->currentIndex(), 0);
}

TEST_F(DiagramWindowTest, ChoicesAreKeptInTheWindowStateFile) {
    TFormDiagramm* w = Open();
    w->EditZeit->setCurrentIndex(4);
    w->EditZeitChange(4);
    w->EditProfil->setCurrentIndex(1);
    w->EditProfilChange(1);
    area.closeAllSubWindows();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(FormDiagramm.isNull());
    const QByteArray ini = folder.read("KURIMWIN.INI");
    EXPECT_TRUE(ini.contains("EditZeit.Tag=4")) << ini.constData();
    EXPECT_TRUE(ini.contains("EditProfil.Tag=1")) << ini.constData();

    w = Open();
    EXPECT_EQ(w->EditZeit->currentIndex(), 4);
    EXPECT_EQ(w->EditProfil->currentText(), "KESSEL");
    area.closeAllSubWindows();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // A stored profile beyond the list leaves none selected: the diagram has no curves.
    WritePlacementText(PlacementStore::WindowStateFile, "Diagramm", "EditProfil.Tag", "7");
    w = Open();
    EXPECT_EQ(w->EditProfil->currentIndex(), -1);
    w->BtRefreshClick();
    EXPECT_TRUE(w->Layout().entries.empty());
    EXPECT_TRUE(Errors().isEmpty()) << Errors().join('|').toStdString();
}

TEST_F(DiagramWindowTest, TranslatedWhenCreated) {
    // Mixed units in the rows drawn: the warning follows the language.
    std::vector<DiagramTestRow> rows = DiagramTestRamp(20, 10);
    rows[3].unit = "mg/m3";
    WriteDiagramTestTable(table, rows);
    folder.write("Kurim.ini", "[Main]\r\nLanguagefile=Eng_KURIM.lng\r\n");
    TFormDiagramm* w = Open();
    EXPECT_FALSE(GermanLanguage);
    EXPECT_EQ(w->windowTitle(), "Diagram  MUELL.DBF");
    EXPECT_EQ(w->LabelZeit->text(), "Time scale /page");
    EXPECT_EQ(w->BtRight->toolTip(), "Page forward");
    EXPECT_EQ(w->cbAutorefresh->text(), "Auto refresh");
    w->BtRefreshClick();
    EXPECT_TRUE(w->MixedUnits());

    // The German section holds the window's own texts.
    area.closeAllSubWindows();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ResetLanguageState();
    folder.write("Kurim.ini", "[Main]\r\nLanguagefile=Deu_KURIM.lng\r\n");
    w = Open();
    EXPECT_TRUE(GermanLanguage);
    EXPECT_EQ(w->LabelZeit->text(), "Zeitmaßstab /Seite");
    EXPECT_EQ(w->BtRight->toolTip(), "Vorwärts blättern");
    EXPECT_EQ(w->cbAutorefresh->text(), "Autorefresh");
}

TEST_F(DiagramWindowTest, OneWindowThatGoesWithTheTableWindow) {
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
    children.CreateDiagramWindow = [](QMdiArea* a, const QString& p) -> QWidget* {
        return CreateDiagramWindow(a, p);
    };
    main.SetChildren(children);
    dialogs.answers = {DialogAnswer{true, table}};
    main.OpenTableCommand();
    ASSERT_NE(main.TableWindow.data(), nullptr);
    main.DiagramCommand();
    QPointer<QWidget> first = main.DiagramWindow;
    ASSERT_NE(qobject_cast<TFormDiagramm*>(first.data()), nullptr);
    EXPECT_EQ(FormDiagramm.data(), first.data());
    EXPECT_EQ(qobject_cast<TFormDiagramm*>(first.data())->TablePath,
              QFileInfo(table).absoluteFilePath());
    main.DiagramCommand(); // brought forward, not a second one
    EXPECT_EQ(main.DiagramWindow.data(), first.data());
    int windows = 0;
    for (QMdiSubWindow* s : main.MdiArea->subWindowList())
        windows += qobject_cast<TFormDiagramm*>(s->widget()) != nullptr;
    EXPECT_EQ(windows, 1);

    // Closing the table window closes the diagram window.
    qobject_cast<QMdiSubWindow*>(main.TableWindow->parentWidget())->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    EXPECT_TRUE(FormDiagramm.isNull());
    main.MdiArea->closeAllSubWindows();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

// The delivered profiles' texts fit the paint box of a maximised diagram window in a 1366 x 768
// main window.
TEST_F(DiagramWindowTest, DeliveredProfilesFitAMaximisedWindowOfA1366By768MainWindow) {
    TFormMain main;
    main.resize(1366, 768);
    main.show();
    TFormDiagramm* w = CreateDiagramWindow(main.MdiArea, table);
    w->Timer1->stop();
    QCoreApplication::processEvents();
    const QSize size = w->PaintBox->size();
    ASSERT_GT(size.width(), 1200) << size.width() << "x" << size.height();
    ASSERT_GT(size.height(), 400) << size.width() << "x" << size.height();
    std::printf("paint box of the maximised diagram window: %dx%d\n", size.width(), size.height());
    QImage device(1, 1, QImage::Format_RGB32);
    ExpectLabelsFit(DeliveredDiagramProfiles(SourceDir() + "data/Profile.ADT"), size, &device);
}
