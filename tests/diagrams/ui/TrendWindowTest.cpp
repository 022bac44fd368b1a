// The trend window "Verlauf": drawn from the program's history, frozen by the pause while the
// history goes on, and saving into a new table only.
#include "app/Global.h"
#include "diagrams/DiagramTestTables.h"
#include "diagrams/History.h"
#include "diagrams/ui/Diagramm.h"
#include "diagrams/ui/Verlauf.h"
#include "tables/MeasurementTable.h"
#include "tables/Recorder.h"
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
#include <QDir>
#include <QLabel>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>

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
    ASSERT_TRUE(WaitFor([w] { return !w->Saving(); }));
    EXPECT_TRUE(w->BtSpeichern->isEnabled());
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

namespace {

// A file-size limit stands for a full disk (SIGXFSZ ignored, so the write fails instead).
struct FileSizeLimit {
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old);
        handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lim = old;
        lim.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lim);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, handler);
    }
    rlimit old{};
    void (*handler)(int) = nullptr;
};

QStringList FilesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot);
}

} // namespace

// A save that cannot be written or is cancelled leaves no file, says why, and keeps the history.
TEST_F(TrendWindowTest, AFailedOrCancelledSaveLeavesNoFileAndKeepsTheHistory) {
    TFormVerlauf* w = Open();
    w->cbGanzerVerlauf->setChecked(true);
    QTemporaryDir out;
    {
        FileSizeLimit full(2048); // room for the header and a few rows
        dialogs.answers = {DialogAnswer{true, out.filePath("VOLL.DBF")}};
        w->BtSpeichernClick();
        ASSERT_TRUE(WaitFor([w] { return !w->Saving(); }));
    }
    ASSERT_EQ(dialogs.requests.size(), 2u);
    EXPECT_EQ(dialogs.requests[1].kind, DialogKind::ErrorBox);
    EXPECT_TRUE(dialogs.requests[1].text.contains("VOLL.DBF")) << dialogs.texts()[1].toStdString();
    // A folder that is not there.
    dialogs.answers = {DialogAnswer{true, out.filePath("fehlt/NEU.DBF")}};
    w->BtSpeichernClick();
    ASSERT_TRUE(WaitFor([w] { return !w->Saving(); }));
    ASSERT_EQ(dialogs.requests.size(), 4u);
    EXPECT_EQ(dialogs.requests[3].kind, DialogKind::ErrorBox);
    EXPECT_EQ(FilesIn(out.path()), QStringList());
    EXPECT_EQ(ProgramHistory().Size(), 100);

    // Cancelled at once: "Abbruch" comes before the worker could write the whole history.
    for (int i = 100; i < 4 * 3600; ++i)
        Add(i, 5);
    dialogs.answers = {DialogAnswer{true, out.filePath("ABBRUCH.DBF")}};
    w->BtSpeichernClick();
    EXPECT_TRUE(w->BtAbbruch->isVisible());
    w->BtAbbruch->click();
    ASSERT_TRUE(WaitFor([w] { return !w->Saving(); }, 30000));
    EXPECT_EQ(dialogs.requests.size(), 5u) << dialogs.texts().join("|").toStdString();
    EXPECT_TRUE(w->LabelFortschritt->text().contains("abgebrochen"));
    EXPECT_FALSE(w->BtAbbruch->isVisible());
    EXPECT_EQ(FilesIn(out.path()), QStringList());
    EXPECT_EQ(ProgramHistory().Size(), 4 * 3600);
}

// A recording at "1 s" goes on second by second while a 4-hour history is written: the save's
// work is off the window thread, where the sampler takes its seconds.
TEST_F(TrendWindowTest, ARecordingKeepsEverySecondWhileFourHoursAreSaved) {
    for (int i = 100; i < 4 * 3600; ++i)
        Add(i, 5);
    TFormVerlauf* w = Open();
    w->cbGanzerVerlauf->setChecked(true);
    const QString recorded = folder.file("AUFNAHME.DBF");
    CreateTableFromTemplate(recorded);
    DbfTable table;
    OpenMeasurementTable(table, recorded);
    Recorder recorder(table);
    recorder.Start(1, 0);
    SecondSampler sampler; // the real clock
    QList<qint64> seconds;
    QObject::connect(&sampler, &SecondSampler::Sampled, [&](const SecondSample& s) {
        seconds << s.second;
        recorder.Tick(s);
    });
    sampler.Start();
    WaitFor([&] { return seconds.size() >= 1; }, 3000);
    int saves = 0;
    // Saves one after the other for four seconds of recording.
    while (seconds.size() < 5) {
        dialogs.answers = {DialogAnswer{true, folder.file(QString("V%1.DBF").arg(++saves))}};
        w->BtSpeichernClick();
        ASSERT_TRUE(WaitFor([w] { return !w->Saving(); }, 60000));
    }
    sampler.Stop();
    recorder.Stop();
    EXPECT_GE(saves, 1);
    DbfTable v1;
    v1.OpenPath(folder.file("V1.DBF"));
    EXPECT_EQ(v1.RecordCount(), 4 * 3600);
    // Every second of the recording once, each row one second.
    for (int i = 1; i < seconds.size(); ++i)
        EXPECT_EQ(seconds[i], seconds[i - 1] + 1) << i;
    EXPECT_EQ(sampler.LostSeconds(), 0);
    table.Refresh();
    EXPECT_EQ(table.RecordCount(), seconds.size());
    for (table.First(); !table.Eof(); table.Next())
        EXPECT_EQ(table.AsInt("DAUER"), 1);
}
