// The live-value history: the ring, the HistoryHours setting, saving it as a table exactly as a
// recording of the same seconds, the trend picture, and `kurim-cli monitor --save-history`.
#include "app/DialogHook.h"
#include "app/Global.h"
#include "app/Values.h"
#include "diagrams/DiagramTestTables.h"
#include "diagrams/History.h"
#include "diagrams/Trend.h"
#include "support/DeviceTestSupport.h"
#include "support/TestSupport.h"
#include "tables/MeasurementTable.h"
#include "tables/Recorder.h"
#include <QDir>
#include <QFile>
#include <cmath>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

HistorySample At(qint64 second, double o2, bool present = true) {
    HistorySample s;
    s.msecs = second * 1000;
    s.values[mvO2] = o2;
    if (present) s.present = std::uint16_t(1u << mvO2);
    return s;
}

// Every field of every row as text, for comparing two tables.
QStringList Rows(const QString& path) {
    DbfTable t;
    t.SetReadOnly(true);
    t.OpenPath(path);
    QStringList rows;
    for (int p = 0; p < t.RecordCount(); ++p) {
        QStringList cells;
        for (int f = 0; f < t.FieldCount(); ++f)
            cells << t.DisplayTextAt(t.RecordOfPosition(p), f);
        rows << cells.join('|');
    }
    return rows;
}

} // namespace

TEST(LiveHistory, TheRingWrapsAndKeepsTheNewestSamples) {
    LiveHistory h(1);
    EXPECT_EQ(h.Capacity(), 3600);
    for (int i = 0; i < 3600 + 25; ++i)
        h.Add(At(i, i));
    ASSERT_EQ(h.Size(), 3600);
    EXPECT_EQ(h.At(0).msecs, 25000);
    EXPECT_EQ(h.At(3599).msecs, 3624000);
    for (int i = 1; i < h.Size(); ++i)
        ASSERT_EQ(h.At(i).msecs - h.At(i - 1).msecs, 1000);
    // A copy (what a save takes) runs across the ring's end in order, clamped to the samples.
    const std::vector<HistorySample> copy = h.Copy(3500, 200);
    ASSERT_EQ(copy.size(), 100u);
    EXPECT_EQ(copy.front().msecs, h.At(3500).msecs);
    for (size_t i = 1; i < copy.size(); ++i)
        ASSERT_EQ(copy[i].msecs - copy[i - 1].msecs, 1000);
    EXPECT_EQ(h.Copy(0, h.Size()).back().msecs, 3624000);
    // Memory is fixed: at most about 1 MB an hour.
    EXPECT_LE(sizeof(HistorySample) * 3600, 1u << 20);
    EXPECT_EQ(LiveHistory(0).Hours(), 4);
    EXPECT_EQ(LiveHistory(25).Hours(), 4);
}

TEST(LiveHistory, HistoryHoursComeFromKurimIni) {
    TempProgramFolder folder(false);
    const struct {
        const char* text;
        int hours;
    } cases[] = {{nullptr, 4}, {"1", 1},  {"24", 24}, {"12", 12},
                 {"0", 4},     {"25", 4}, {"-3", 4},  {"zwei", 4}};
    for (const auto& c : cases) {
        folder.write("Kurim.ini", c.text ? QByteArray("[Main]\r\nHistoryHours=") + c.text + "\r\n"
                                         : QByteArray("[Main]\r\n"));
        EXPECT_EQ(HistoryHoursSetting(), c.hours) << (c.text ? c.text : "none");
    }
}

TEST(LiveHistory, SamplesTheCurrentValuesAlsoWhenNotPresent) {
    TempProgramFolder folder(false);
    SetClockHook([] { return QDateTime::fromMSecsSinceEpoch(5000); });
    CurrentValues.Values[mvCO] = 17;
    CurrentValues.Present[mvCO] = false;
    CurrentValues.Values[mvO2] = 3.5;
    CurrentValues.Present[mvO2] = true;
    Settings.MG = true;
    const HistorySample s = HistorySample::Of(SecondSampler::Take(7, 0));
    SetClockHook({});
    EXPECT_EQ(s.zeit, 5000);
    EXPECT_EQ(s.msecs, 7000); // the sampler's second: the drawing's time axis
    EXPECT_EQ(s.values[mvCO], 17);
    EXPECT_FALSE(s.Present(mvCO));
    EXPECT_TRUE(s.Present(mvO2));
    EXPECT_TRUE(s.mg);
}

// A recording and a saved history of the same seconds give the same rows: values going missing,
// O2 crossing the firing limit (present or not), the units changing on the way, and seconds
// lost (a 3-s stall inside a row, a 25-s one across rows).
TEST(LiveHistory, SavedAtTenSecondsEqualsTheRecordersRows) {
    for (int run = 0; run < 4; ++run) {
        const bool onlyFiring = run % 2, lossy = run >= 2;
        SCOPED_TRACE(run);
        TempProgramFolder folder;
        QDateTime now(QDate(2026, 12, 13), QTime(9, 0, 0));
        SetClockHook([&now] { return now; });
        Settings.AktivO2 = 20;
        const QString recorded = folder.file("AUFNAHME.DBF");
        CreateTableFromTemplate(recorded);
        DbfTable table;
        OpenMeasurementTable(table, recorded);
        Recorder recorder(table);
        recorder.OnlyFiring = onlyFiring;
        recorder.Start(10, 0);
        LiveHistory history(1);
        for (int i = 0; i < 67; ++i) { // six intervals and an unfinished seventh
            now = now.addSecs(1);
            for (int mv = 1; mv <= MeasuredValueCount; ++mv) {
                CurrentValues.Values[size_t(mv)] = mv * 1.5 + i * 0.37;
                CurrentValues.Present[size_t(mv)] = (i + mv) % 11 != 0;
            }
            CurrentValues.Values[mvO2] = i / 10 == 2 ? 20.9 : 6 + (i % 3);
            CurrentValues.Present[mvO2] = i % 7 != 0;
            Settings.MG = i >= 30;
            Settings.BEZUG = i >= 45;
            Settings.Bezugo2 = 3 + i / 50;
            const int second = lossy ? i + (i >= 13 ? 3 : 0) + (i >= 40 ? 25 : 0) : i;
            const SecondSample sample = SecondSampler::Take(second, 0);
            history.Add(HistorySample::Of(sample));
            recorder.Tick(sample);
        }
        table.Close();
        const QString saved = folder.file("VERLAUF.DBF");
        HistorySaveOptions options;
        options.intervalSeconds = 10;
        options.onlyFiring = onlyFiring;
        options.aktivO2 = 20;
        const HistorySaveResult r = SaveHistoryTable(history, 0, history.Size(), saved, options);
        SetClockHook({});
        if (!lossy) {
            EXPECT_EQ(r.leftOver, 7);
            EXPECT_EQ(r.rows, onlyFiring ? 5 : 6);
        } else {
            EXPECT_EQ(r.lost, 3 + 25); // inside rows and one empty row for [50, 60)
            EXPECT_EQ(r.leftOver, 5);
        }
        const QStringList want = Rows(recorded);
        ASSERT_EQ(want.size(), r.rows);
        EXPECT_EQ(Rows(saved), want);
    }
}

TEST(LiveHistory, SavingRefusesAnExistingFileAndLeavesNothingBehind) {
    TempProgramFolder folder;
    LiveHistory history(1);
    for (int i = 0; i < 5; ++i)
        history.Add(At(i, 5));
    const QString path = folder.file("DA.DBF");
    folder.write("DA.DBF", "keep");
    EXPECT_THROW(SaveHistoryTable(history, 0, 5, path, {}), TableError);
    EXPECT_THROW(SaveHistoryTable(history, 0, 5, folder.file("da.dbf"), {}), TableError);
    EXPECT_EQ(folder.read("DA.DBF"), "keep");
    // The part file is gone after a failure and after a success.
    QFile::remove(folder.file("file.new"));
    EXPECT_THROW(SaveHistoryTable(history, 0, 5, folder.file("NEU.DBF"), {}), TableError);
    EXPECT_FALSE(QFile::exists(folder.file("NEU.DBF")));
    EXPECT_EQ(QDir(folder.path()).entryList({"*part*"}, QDir::Files), QStringList());
}

TEST(Trend, CurvesEndAtNowWithGapsAndMinutesBeforeNow) {
    // 200 s of O2 10; the samples 100..119 were not present.
    LiveHistory history(1);
    for (int i = 0; i < 200; ++i)
        history.Add(At(i, 10, i < 100 || i >= 120));
    const ProfileEntry o2 = DiagramTestEntry(1, "O2", 0, 25, 0x00FF00);
    const DiagramLayout l = LayoutTrend({o2}, 635, 353, 0, history);
    EXPECT_DOUBLE_EQ(l.pageStart, 199 - 300);
    // Quarter minutes keep two decimals, so that the labels step evenly.
    ASSERT_GE(l.timeLabels.size(), 3u);
    EXPECT_EQ(l.timeLabels[0].text, "-5,00");
    EXPECT_EQ(l.timeLabels[1].text, "-4,75");
    EXPECT_EQ(l.timeLabels[2].text, "-4,50");
    EXPECT_EQ(l.timeLabels.back().text, "0,00");
    // "now" is written at the right edge, 2 pixels clear of it; the label before it gives way.
    const DiagramTexts texts = PlanDiagramTexts(l);
    EXPECT_EQ(texts.time.back().text, "0,00");
    EXPECT_EQ(texts.time.back().rect.right(), 632);
    ASSERT_EQ(l.curves.size(), 1u);
    EXPECT_EQ(l.curves[0].points.back().x(), 635); // the newest sample at the right edge
    QImage image(635, 353, QImage::Format_RGB32);
    {
        QPainter p(&image);
        PaintTrend(p, l, history);
    }
    // x = 30 + (t + 101) / 300 * 605; O2 10 of 0..25 lies at y 333 - 125.
    const auto green = [&](double t) {
        const int x = int(std::lround(30 + (t + 101) / 300 * 605));
        return (image.pixel(x, 208) & 0xFFFFFF) == 0x00FF00u;
    };
    EXPECT_TRUE(green(50));
    EXPECT_FALSE(green(101)); // no line to, between or from the missing samples
    EXPECT_FALSE(green(110));
    EXPECT_FALSE(green(118));
    EXPECT_TRUE(green(150));
    EXPECT_EQ(TrendValueText(o2, &history.At(199)), "O2 10,00");
    EXPECT_EQ(TrendValueText(o2, &history.At(110)), "O2 -");

    // Frozen at second 150: the picture ends there.
    const DiagramLayout frozen = LayoutTrend({o2}, 635, 353, 0, history, 150000);
    EXPECT_DOUBLE_EQ(frozen.pageStart, 150 - 300);
    EXPECT_EQ(frozen.curves[0].samples.back().seconds - frozen.pageStart, 300);
}

TEST(MonitorHistory, SavesTheRunIntoANewTableAndRefusesAnExistingOne) {
    TempProgramFolder folder; // the template of new tables
    QTemporaryDir dir;
    const QString link = dir.path() + "/analyser";
    SimProcess sim({"--pty", "--link", link, "--type", "3", "--seed", "1"});
    ASSERT_TRUE(sim.started());
    const QString table = dir.path() + "/VERLAUF.DBF";
    QProcess monitor;
    monitor.start(BinDir() + "kurim-cli", {"monitor", "--port", link, "--type", "3", "--seconds",
                                           "6", "--save-history", table, "--interval", "2 s"});
    ASSERT_TRUE(monitor.waitForFinished(20000));
    const QString err = QString::fromLocal8Bit(monitor.readAllStandardError());
    ASSERT_EQ(monitor.exitCode(), 0) << err.toStdString();
    EXPECT_TRUE(err.contains("history of 6 s saved into")) << err.toStdString();
    DbfTable t;
    t.SetReadOnly(true);
    t.OpenPath(table);
    ASSERT_EQ(t.RecordCount(), 3);
    t.Last();
    EXPECT_EQ(t.AsInt("DAUER"), 2);
    EXPECT_EQ(t.AsInt("NUMMER"), 3);
    EXPECT_FALSE(t.IsNull("O2")); // the simulator's values arrived
    t.Close();

    // Run again into the same table: refused before the run.
    monitor.start(BinDir() + "kurim-cli", {"monitor", "--port", link, "--type", "3", "--seconds",
                                           "60", "--save-history", table});
    ASSERT_TRUE(monitor.waitForFinished(5000));
    EXPECT_EQ(monitor.exitCode(), 2);
    EXPECT_TRUE(monitor.readAllStandardError().contains("exists"));
}
