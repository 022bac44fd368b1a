// The diagram report from the diagram window's print button, wired as at start-up: the page on
// the screen with the window's profile, time scale and page, and the warning of its last drawing.
#include "app/ui/PrintChild.h"
#include "diagrams/DiagramReport.h"
#include "diagrams/DiagramTestTables.h"
#include "diagrams/ui/Diagramm.h"
#include "language/Language.h"
#include "output/PrintScript.h"
#include "support/TestSupport.h"
#include <QComboBox>
#include <QCoreApplication>
#include <QMdiArea>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

TEST(DiagramReportWindow, PrintButtonPrintsThePageOnTheScreen) {
    TempProgramFolder folder;
    DialogRecorder dialogs;
    ResetLanguageState();
    CreateProfileTable(folder.file("Profile.ADT"));
    {
        DbfTable profiles;
        OpenProfileTable(profiles);
        AppendProfileEntry(profiles, "Abgas", DiagramTestEntry(1, "O2", 0, 25));
        AppendProfileEntry(profiles, "Kessel", DiagramTestEntry(9, "TGAS", 0, 300, 0xFF0000));
    }
    // 30 min pages of 1800 s: rows every 60 s, the unit changing on page 2.
    std::vector<DiagramTestRow> rows = DiagramTestRamp(60, 60);
    rows[45].unit = "mg/m3";
    const QString path = folder.file("Müll.dbf");
    WriteDiagramTestTable(path, rows, 3);

    QMdiArea area;
    area.resize(900, 600);
    area.show();
    TFormDiagramm* w = CreateDiagramWindow(&area, path);
    w->Timer1->stop();
    w->SetPrintDiagram([](TFormDiagramm* f) { PrintChildWindow(f); });
    ASSERT_TRUE(w->BtPrint->isEnabled());
    w->EditProfil->setCurrentIndex(1); // KESSEL
    w->EditZeit->setCurrentIndex(1);   // 30 min
    w->EditSeite->setValue(2);
    GermanLanguage = false; // the report's warning stays German
    w->BtRefreshClick();
    ASSERT_TRUE(w->MixedUnits());

    int shown = 0;
    SetShowOutputHook([&] { ++shown; });
    w->BtPrint->click();
    SetShowOutputHook({});
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(dialogs.requests.empty());

    DbfTable table;
    table.SetReadOnly(true);
    table.OpenPath(path);
    QStringList expected;
    WriteDiagramReport(table, {"MUELL.DBF", "KESSEL", 1, 2, true},
                       [&expected](const QString& l) { expected << l; });
    // The document's own first two lines, then the script as handed in but for the orientation
    // line, which the collector takes and does not store.
    ASSERT_EQ(expected.takeFirst(), "ORL");
    EXPECT_EQ(CurrentOutput().BodyOf(0).mid(2), expected);
    EXPECT_TRUE(CurrentOutput().Landscape);
    EXPECT_TRUE(expected.contains("T+     ACHTUNG : In der Datei befinden sich ppm und mg - "
                                  "Konzentrationen"));
    EXPECT_TRUE(expected.contains("TR010TGAS"));
    EXPECT_TRUE(expected.contains("T+30")); // page 2 of 30 min starts at 30

    // Page 1 lies before the change of units: no warning.
    w->EditSeite->setValue(1);
    w->BtRefreshClick();
    w->BtPrint->click();
    EXPECT_FALSE(CurrentOutput().BodyOf(0).contains("ZE012b  "));
    EXPECT_TRUE(CurrentOutput().BodyOf(0).contains("T+0"));

    area.closeAllSubWindows();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ResetLanguageState();
}

} // namespace
