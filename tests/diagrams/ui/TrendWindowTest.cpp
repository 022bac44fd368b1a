// The trend window "Verlauf": drawn from the program's history, frozen by the pause while the
// history goes on, and saving into a new table only.
#include "app/Global.h"
#include "diagrams/DiagramTestTables.h"
#include "diagrams/History.h"
#include "diagrams/ui/Diagramm.h"
#include "diagrams/ui/Verlauf.h"
#include "support/TestSupport.h"
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

struct TrendWindowTest : ::testing::Test {
    TempProgramFolder folder; // the template of new tables
    DialogRecorder dialogs;
    QMdiArea area;

    void SetUp() override {
        area.resize(900, 600);
        area.show();
        CreateProfileTable(folder.file("Profile.ADT"));
        DbfTable profiles;
        OpenProfileTable(profiles);
        AppendProfileEntry(profiles, "Abgas", DiagramTestEntry(1, "O2", 0, 25));
        ProgramHistory().Clear();
        for (int i = 0; i < 100; ++i)
            Add(i, 5);
    }
    void TearDown() override {
        area.closeAllSubWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ProgramHistory().Clear();
        TFormVerlauf::OpenSavedTable = {};
    }
    static void Add(int second, double o2) {
        HistorySample s;
        s.msecs = 1'800'000'000'000 + qint64(second) * 1000;
        s.values[1] = o2;
        s.present = 1u << 1;
        ProgramHistory().Add(s);
    }
    TFormVerlauf* Open() {
        TFormVerlauf* w = ShowTrendWindow(&area);
        w->Timer1->stop();
        QCoreApplication::processEvents();
        return w;
    }
};

} // namespace

TEST_F(TrendWindowTest, FollowsTheHistoryAndThePauseFreezesThePicture) {
    TFormVerlauf* w = Open();
    EXPECT_EQ(ShowTrendWindow(&area), w); // one window, brought forward
    w->Timer1Timer();
    ASSERT_EQ(w->Layout().curves.size(), 1u);
    EXPECT_EQ(w->Layout().curves[0].samples.size(), 100u);
    EXPECT_EQ(w->Layout().curves[0].points.back().x(), w->Layout().width);

    w->BtPause->click();
    EXPECT_TRUE(w->Paused());
    const qint64 frozen = w->Picture().cacheKey();
    Add(100, 20);
    Add(101, 20);
    w->Timer1Timer();
    EXPECT_EQ(w->Picture().cacheKey(), frozen);
    w->DrawTrend(); // a drawing while paused (a resize) still ends at the pause
    EXPECT_EQ(w->Layout().curves[0].samples.size(), 100u);
    w->BtPause->click();
    w->Timer1Timer();
    EXPECT_EQ(w->Layout().curves[0].samples.size(), 102u);
}

TEST_F(TrendWindowTest, SavesIntoANewTableOnlyAndNamesIt) {
    TFormVerlauf* w = Open();
    QStringList opened;
    TFormVerlauf::OpenSavedTable = [&opened](const QString& path) {
        opened << path;
        return false; // a table window is open: not opened
    };
    folder.write("DA.DBF", "keep");
    dialogs.answers = {DialogAnswer{true, folder.file("DA.DBF")}};
    w->BtSpeichernClick();
    ASSERT_EQ(dialogs.requests.size(), 2u);
    EXPECT_EQ(dialogs.requests[0].caption, "Neue Datei anlegen");
    EXPECT_EQ(dialogs.requests[1].kind, DialogKind::ErrorBox);
    EXPECT_EQ(folder.read("DA.DBF"), "keep");
    EXPECT_TRUE(opened.isEmpty());

    w->EditIntervall->setCurrentIndex(3); // "10 s"
    dialogs.answers = {DialogAnswer{true, folder.file("VERLAUF")}};
    w->BtSpeichernClick();
    ASSERT_EQ(dialogs.requests.size(), 4u);
    EXPECT_EQ(dialogs.requests[3].kind, DialogKind::InfoBox);
    EXPECT_TRUE(dialogs.requests[3].text.contains("VERLAUF.dbf (10)"))
        << dialogs.requests[3].text.toStdString();
    EXPECT_TRUE(dialogs.requests[3].text.contains("nicht geöffnet"));
    EXPECT_EQ(opened, QStringList({folder.file("VERLAUF.dbf")}));
    DbfTable t;
    t.OpenPath(folder.file("VERLAUF.dbf"));
    EXPECT_EQ(t.RecordCount(), 10);
}
