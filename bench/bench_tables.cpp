// Measurement tables at the sizes a long recording reaches. Targets: a table of 1,000,000 rows
// opens for the window (open, the grid's row count, the first screen of rows) in under 0.3 s with
// memory independent of the row count; appending a row including its syncs costs under 1 ms on a
// disk; a full sequential read through the table layer takes at most twice what shapelib alone
// needs.
#include "BenchTables.h"
#include "tables/MeasurementTable.h"
#include "tables/TableModel.h"
#include <QCoreApplication>
#include <QFile>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <shapefil.h>
#include <unistd.h>

namespace {

const QString kBig = "/tmp/wt-tables-bench-1m.dbf";
const QString kAppend = "/tmp/wt-tables-bench-append.dbf";
constexpr int kRows = 1000000;

void MakeBigTable() {
    MakeBenchTable(kBig, {kRows, 10, 20.0, 0.01});
}

long ResidentKb() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * sysconf(_SC_PAGESIZE) / 1024;
}

void BM_OpenForWindow(benchmark::State& state) {
    MakeBigTable();
    long grew = 0;
    for (auto _ : state) {
        const long before = ResidentKb();
        DbfTable table;
        table.OpenPath(kBig);
        TableModel model(&table, MeasurementGridColumns());
        benchmark::DoNotOptimize(model.rowCount());
        for (int r = 0; r < 40; ++r) // one screen of the grid
            for (int c = 0; c < model.columnCount(); ++c)
                benchmark::DoNotOptimize(model.data(model.index(r, c)));
        table.Last();
        benchmark::DoNotOptimize(table.AsInt("NUMMER"));
        grew = std::max(grew, ResidentKb() - before);
    }
    state.counters["rss_growth_kb"] = double(grew);
}
BENCHMARK(BM_OpenForWindow)->Unit(benchmark::kMillisecond);

// One recorded row: written, synced, the count written and synced. `where` 0 is /tmp (often a
// tmpfs, where a sync costs nothing), 1 the current folder (the disk the build lives on).
void BM_AppendPostSync(benchmark::State& state) {
    const QString path = state.range(0) == 0 ? kAppend : QString("wt-tables-bench-append.dbf");
    CreateMeasurementTemplate(path);
    DbfTable table;
    table.OpenPath(path);
    if (state.range(1)) table.BeginBulk(); // the import: one sync at the end
    int n = 0;
    for (auto _ : state) {
        table.Append();
        table.SetText("ZEIT", "07.03.2008 09:05:03");
        table.SetInt("NUMMER", ++n);
        table.SetInt("DAUER", 10);
        for (const ValueColumn& c : MeasurementValueColumns)
            table.SetDouble(c.field, 20.94 + n % 7);
        table.SetText("EinheitTox", "ppm");
        table.Post();
    }
    if (state.range(1)) table.EndBulk(true);
    table.Close();
    QFile::remove(path);
}
BENCHMARK(BM_AppendPostSync)
    ->ArgNames({"disk", "bulk"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMicrosecond);

void BM_ReadAllLayer(benchmark::State& state) {
    MakeBigTable();
    for (auto _ : state) {
        DbfTable table;
        table.SetReadOnly(true);
        table.OpenPath(kBig);
        std::vector<int> fields{table.FieldIndex("NUMMER")};
        for (const ValueColumn& c : MeasurementValueColumns)
            fields.push_back(table.FieldIndex(c.field));
        double sum = 0;
        for (table.First(); !table.Eof(); table.Next())
            for (int f : fields)
                sum += table.AsDouble(f);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_ReadAllLayer)->Unit(benchmark::kMillisecond);

void BM_ReadAllShapelib(benchmark::State& state) {
    MakeBigTable();
    for (auto _ : state) {
        DBFHandle h = DBFOpen(kBig.toLocal8Bit().constData(), "rb");
        std::vector<int> fields{DBFGetFieldIndex(h, "NUMMER")};
        for (const ValueColumn& c : MeasurementValueColumns)
            fields.push_back(DBFGetFieldIndex(h, c.field));
        double sum = 0;
        const int n = DBFGetRecordCount(h);
        for (int r = 0; r < n; ++r) {
            if (DBFIsRecordDeleted(h, r)) continue;
            for (int f : fields)
                sum += DBFReadDoubleAttribute(h, r, f);
        }
        benchmark::DoNotOptimize(sum);
        DBFClose(h);
    }
}
BENCHMARK(BM_ReadAllShapelib)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
