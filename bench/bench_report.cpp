// The table report of a long recording: 100,000 rows read and collected into the output document
// (target under 1 s), and the collected document drawn into a PDF as on the printer (target
// under 60 s).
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

// The template's header with the row count set, then the rows written in one stream; every
// value present, the toxic gases in ppm.
void MakeTable() {
    if (QFile::exists(kTable)) {
        DbfTable t;
        t.SetReadOnly(true);
        t.OpenPath(kTable);
        if (t.RecordCount() == kRows) return;
    }
    const QString empty = "/tmp/wt-reports-bench-empty.dbf";
    CreateMeasurementTemplate(empty);
    QFile in(empty);
    in.open(QIODevice::ReadOnly);
    QByteArray header = in.readAll();
    header.chop(1); // the end-of-file mark
    for (int i = 0; i < 4; ++i)
        header[4 + i] = char(kRows >> (8 * i));
    QFile out(kTable);
    out.open(QIODevice::WriteOnly);
    out.write(header);
    QByteArray block;
    for (int r = 0; r < kRows; ++r) {
        block += ' ';
        for (const DbfField& f : MeasurementTemplateFields()) {
            QByteArray cell;
            if (f.name == "NUMMER")
                cell = QByteArray::number(r + 1);
            else if (f.name == "ZEIT")
                cell = "07.03.2008 09:05:03";
            else if (f.name == "EinheitTox")
                cell = "ppm";
            else if (f.name == "BezugO2")
                cell = "";
            else if (f.name == "DAUER")
                cell = "10";
            else
                cell = QByteArray::number(20.0 + (r % 997) * 0.01, 'f', f.decimals);
            block += f.kind == 'C' ? cell.leftJustified(f.width, ' ', true)
                                   : cell.rightJustified(f.width, ' ', true);
        }
        if (block.size() > (1 << 20)) {
            out.write(block);
            block.clear();
        }
    }
    block += '\x1a';
    out.write(block);
    QFile::remove(empty);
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
