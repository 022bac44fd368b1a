// The table report of a long recording: 100,000 rows read and collected into the output document
// (target under 1 s, the document under 50 MB), and the collected document drawn into a PDF as on
// the printer (target under 60 s); the PDF of 2,000 rows (target at most 10 KB a page).
#include "BenchTables.h"
#include "output/OutputExport.h"
#include "output/PageRenderer.h"
#include "output/PrintScript.h"
#include "tables/MeasurementTable.h"
#include "tables/TableReport.h"
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <malloc.h>

namespace {

const QString kTable = "/tmp/wt-reports-bench-100k.dbf";
constexpr int kRows = 100000;

const QString kTable2k = "/tmp/wt-pdf-bench-2k.dbf";

void MakeTable() {
    MakeBenchTable(kTable, {kRows, 10, 20.0, 0.01});
}

// As the report hands its lines in: the document is complete (squeezed) when it is shown.
void Collect(OutputDocument& doc, const QString& path = kTable) {
    DbfTable table;
    table.SetReadOnly(true);
    table.OpenPath(path);
    doc.Clear();
    WriteTableReport(table, MeasurementTableVersion(table), "MESSUNG.DBF", {},
                     [&doc](const QString& l) { doc.AddLine(l); });
    doc.Squeeze();
}

size_t HeapInUse() {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

void BM_TableReportCollect100k(benchmark::State& state) {
    MakeTable();
    OutputDocument doc;
    for (auto _ : state)
        Collect(doc);
    state.counters["pages"] = doc.PageCount();
    state.counters["document_MB"] = double(doc.ByteSize()) / 1e6;
    // What the collected document holds on the heap, measured rather than estimated.
    doc.Clear();
    doc.Squeeze();
    malloc_trim(0);
    const size_t before = HeapInUse();
    Collect(doc);
    state.counters["heap_MB"] = double(HeapInUse() - before) / 1e6;
}
BENCHMARK(BM_TableReportCollect100k)->Unit(benchmark::kMillisecond);

void BM_TableReportPdf100k(benchmark::State& state) {
    MakeTable();
    OutputDocument doc;
    Collect(doc);
    QTemporaryDir dir;
    PageRenderer renderer;
    renderer.Landscape = doc.Landscape;
    for (auto _ : state) {
        QString error;
        if (!WritePdf(doc, renderer, dir.filePath("report.pdf"), &error))
            state.SkipWithError("pdf failed");
    }
    state.counters["pages"] = doc.PageCount();
    state.counters["MB"] = double(QFileInfo(dir.filePath("report.pdf")).size()) / 1e6;
}
BENCHMARK(BM_TableReportPdf100k)->Unit(benchmark::kSecond)->Iterations(1);

void BM_TableReportPdf2000(benchmark::State& state) {
    MakeBenchTable(kTable2k, {2000, 10, 20.0, 0.01});
    OutputDocument doc;
    Collect(doc, kTable2k);
    QTemporaryDir dir;
    PageRenderer renderer;
    renderer.Landscape = doc.Landscape;
    for (auto _ : state) {
        QString error;
        if (!WritePdf(doc, renderer, dir.filePath("report.pdf"), &error))
            state.SkipWithError("pdf failed");
    }
    const double bytes = double(QFileInfo(dir.filePath("report.pdf")).size());
    state.counters["pages"] = doc.PageCount();
    state.counters["KB"] = bytes / 1e3;
    state.counters["KB_per_page"] = bytes / 1e3 / doc.PageCount();
}
BENCHMARK(BM_TableReportPdf2000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
