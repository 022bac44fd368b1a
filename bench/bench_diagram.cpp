// The diagram drawn from a table of 1,000,000 rows (5 s each, about 58 days), as the window draws
// it at each refresh: profile read, table refreshed, layout, the one pass over the rows, painting
// into a 635 x 353 picture. Targets: page 1 in under 20 ms; the page that holds the last row at
// "24 h" in at most 1.5 times one sequential read of the fields that drawing needs (DAUER, the
// profile's four values, EinheitTox and BezugO2 of every row). The ratio is printed at the end.
// Also the live-value history: the cost of a second's sample and of a trend frame of 4 hours.
#include "BenchTables.h"
#include "diagrams/Diagram.h"
#include "diagrams/History.h"
#include "diagrams/Trend.h"
#include "tables/MeasurementTable.h"
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>

namespace {

const QString kFolder = QDir::tempPath() + "/wt-diagram-bench/";
const QString kBig = kFolder + "MESSUNG.DBF";
const QString kProfiles = kFolder + "Profile.ADT";
constexpr int kRows = 1000000;
constexpr int kDauer = 5;
constexpr int kWidth = 635, kHeight = 353;

void MakeBigTable() {
    QDir().mkpath(kFolder);
    MakeBenchTable(kBig, {kRows, kDauer, 5.0, 0.02});
}

void MakeProfiles() {
    QFile::remove(kProfiles);
    CreateProfileTable(kProfiles);
    DbfTable t;
    OpenProfileTable(t, "PRIMARY", kProfiles);
    const ProfileEntry entries[] = {{1, "O2", 0, 25, "%", 0x0000FF},
                                    {2, "CO2", 0, 25, "%", 0x008000},
                                    {3, "CO", 0, 500, "ppm", 0xFF0000},
                                    {9, "TGAS", 0, 300, "°C", 0x800080}};
    for (const ProfileEntry& e : entries)
        AppendProfileEntry(t, "BENCH", e);
}

// One drawing as the window does it at a refresh.
void Draw(DbfTable& table, QImage& picture, int timeScale, int page) {
    DiagramLayout l =
        LayoutDiagram(ReadProfile("BENCH", kProfiles), kWidth, kHeight, timeScale, page);
    table.Refresh();
    ReadDiagramCurves(l, table);
    QPainter p(&picture);
    PaintDiagram(p, l);
    benchmark::DoNotOptimize(l.curves.data());
}

void BM_DrawPage1(benchmark::State& state) {
    MakeBigTable();
    MakeProfiles();
    DbfTable table;
    table.SetReadOnly(true);
    table.OpenPath(kBig);
    QImage picture(kWidth, kHeight, QImage::Format_RGB32);
    for (auto _ : state)
        Draw(table, picture, int(state.range(0)), 1);
}
BENCHMARK(BM_DrawPage1)->Arg(2)->Arg(6)->Unit(benchmark::kMillisecond);

void BM_DrawLastPage24h(benchmark::State& state) {
    MakeBigTable();
    MakeProfiles();
    DbfTable table;
    table.SetReadOnly(true);
    table.OpenPath(kBig);
    QImage picture(kWidth, kHeight, QImage::Format_RGB32);
    const int lastPage = int(double(kRows - 1) * kDauer / TimeScales[6].PageSeconds()) + 1;
    size_t points = 0;
    for (auto _ : state) {
        Draw(table, picture, 6, lastPage);
        state.PauseTiming();
        DiagramLayout l =
            LayoutDiagram(ReadProfile("BENCH", kProfiles), kWidth, kHeight, 6, lastPage);
        ReadDiagramCurves(l, table);
        points = l.curves[0].points.size();
        state.ResumeTiming();
    }
    state.counters["page"] = lastPage;
    state.counters["points"] = double(points);
}
BENCHMARK(BM_DrawLastPage24h)->Unit(benchmark::kMillisecond)->Iterations(5);

// The baseline: one sequential read of every field that drawing needs, through the table layer.
void BM_SequentialReadOfNeededFields(benchmark::State& state) {
    MakeBigTable();
    DbfTable table;
    table.SetReadOnly(true);
    table.OpenPath(kBig);
    const int dauer = table.FieldIndex("DAUER");
    const int values[] = {table.FieldIndex("O2"), table.FieldIndex("CO2"), table.FieldIndex("CO"),
                          table.FieldIndex("TG")};
    const int unit = table.FieldIndex("EinheitTox"), bezug = table.FieldIndex("BezugO2");
    for (auto _ : state) {
        double sum = 0;
        qsizetype text = 0;
        const int n = table.RecordCount();
        for (int p = 0; p < n; ++p) {
            const int r = table.RecordOfPosition(p);
            sum += table.DoubleAt(r, dauer);
            for (int f : values)
                sum += table.DoubleAt(r, f);
            text += table.TextAt(r, unit).size() + table.DisplayTextAt(r, bezug).size();
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_SequentialReadOfNeededFields)->Unit(benchmark::kMillisecond)->Iterations(5);

// The live-value history: one second's sample (the current values into the ring), and the trend
// window's frame of 4 hours at one-second resolution (14,400 samples per curve; target: under
// 10 ms a frame).
void BM_HistorySample(benchmark::State& state) {
    LiveHistory history(24);
    for (int mv = 1; mv <= MeasuredValueCount; ++mv) {
        CurrentValues.Values[size_t(mv)] = mv;
        CurrentValues.Present[size_t(mv)] = true;
    }
    qint64 second = 0;
    for (auto _ : state)
        history.Add(HistorySample::Of(SecondSampler::Take(second++, 0)));
    benchmark::DoNotOptimize(history.Size());
}
BENCHMARK(BM_HistorySample);

void BM_TrendFrame4h(benchmark::State& state) {
    LiveHistory history(4);
    const qint64 start = 1'700'000'000'000;
    for (int i = 0; i < history.Capacity(); ++i) {
        HistorySample s;
        s.msecs = start + qint64(i) * 1000;
        for (int mv = 1; mv <= MeasuredValueCount; ++mv)
            s.values[size_t(mv)] = 10 + 8 * std::sin(i / (30.0 + mv)) + (i * 7919 % 13) * 0.1;
        s.present = i % 600 < 590 ? 0xFFFE : 0; // ten seconds missing every ten minutes
        history.Add(s);
    }
    const std::vector<ProfileEntry> entries{{1, "O2", 0, 25, "%", 0x0000FF},
                                            {2, "CO2", 0, 25, "%", 0x008000},
                                            {3, "CO", 0, 500, "ppm", 0xFF0000},
                                            {9, "TGAS", 0, 300, "°C", 0x800080}};
    QImage picture(int(state.range(0)), int(state.range(1)), QImage::Format_RGB32);
    for (auto _ : state) {
        const DiagramLayout l = LayoutTrend(entries, picture.width(), picture.height(), 3, history);
        QPainter p(&picture);
        PaintTrend(p, l, history);
        benchmark::DoNotOptimize(l.curves.data());
    }
}
BENCHMARK(BM_TrendFrame4h)->Args({635, 353})->Args({1366, 585})->Unit(benchmark::kMillisecond);

// Prints as usual and keeps each run's time per iteration for the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> seconds;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.iterations > 0)
                seconds[r.benchmark_name()] = r.real_accumulated_time / double(r.iterations);
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv); // text is measured and drawn
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto draw = reporter.seconds.find("BM_DrawLastPage24h/iterations:5");
    const auto read = reporter.seconds.find("BM_SequentialReadOfNeededFields/iterations:5");
    if (draw != reporter.seconds.end() && read != reporter.seconds.end() && read->second > 0)
        std::printf("last page at \"24 h\" / sequential read of its fields: %.2f (target <= 1.5)\n",
                    draw->second / read->second);
    return 0;
}
