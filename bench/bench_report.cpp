// The table report of a long recording: 100,000 rows read and collected into the output document
// (target under 1 s), and the collected document drawn into a PDF as on the printer (target
// under 60 s).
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

namespace {

const QString kTable = "/tmp/wt-reports-bench-100k.dbf";
constexpr int kRows = 100000;

void MakeTable() {
    MakeBenchTable(kTable, {kRows, 10, 20.0, 0.01});
}

void Collect(OutputDocument& doc) {
    DbfTable table;
    table.SetReadOnly(true);
    table.OpenPath(kTable);
    doc.Clear();
    WriteTableReport(table, MeasurementTableVersion(table), "MESSUNG.DBF", {},
                     [&doc](const QString& l) { doc.AddLine(l); });
}

void BM_TableReportCollect100k(benchmark::State& state) {
    MakeTable();
    OutputDocument doc;
    for (auto _ : state)
        Collect(doc);
    state.counters["pages"] = doc.PageCount();
    state.counters["document_MB"] = double(doc.ByteSize()) / 1e6;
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

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
