// The output path: collecting a table report's script, drawing one preview page, writing a
// 200-page PDF, and the memory a 200-page document holds. The script is what the table report
// writes for a table: a heading repeated on every page, then one line of 16 cells per row.
#include "output/OutputExport.h"
#include "output/PageRenderer.h"
#include "output/PrintScript.h"
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <malloc.h>

namespace {

constexpr int kRowsPerPage = 41; // landscape, 8 pt body with frames

// Builds 27 opening lines, then 17 lines per row (number, time, duration, 13 values, "NL"), so the
// script holds 27 + 17 × rows lines.
QStringList TableReport(int rows) {
    QStringList s{"ORL", "ML020", "H+", "ZE012   Arial", "T+MESSUNG.DBF", "NL", "ZE008i  Arial"};
    for (const char* c : {"TR007Nr.", "TL030Zeit", "TR015Dauer", "TR015O2", "TR015CO2", "TR015CO",
                          "TR015NO", "TR015SO2", "TR015NO2", "TR015NOx", "TR015TLuft", "TR015TGas",
                          "TR015P", "TR015Lambda", "TR015Eta", "TR015Qa", "NL"})
        s << c;
    s << "H-"
      << "ZE008   Arial"
      << "TDLROU";
    for (int r = 0; r < rows; ++r) {
        s << QString("TR007%1").arg(r + 1) << "TL03011.12.2026 08:15:12"
          << "TR0151";
        for (const char* v : {"20,9", "0,1", "17", "42", "0", "2", "44", "21,3", "180,2", "0,12",
                              "1,3", "92,6", "7,4"})
            s << QString("TR015") + v;
        s << "NL";
    }
    return s;
}

OutputDocument Collected(const QStringList& script) {
    OutputDocument doc;
    for (const QString& l : script)
        doc.AddLine(l);
    return doc;
}

void BM_Collect100000Lines(benchmark::State& state) {
    // 100000 / 17 + 1 = 5883 rows give 27 + 17 × 5883 = 100038 lines; mid cuts this to exactly
    // 100000, ending part-way through a row.
    const QStringList script = TableReport(100000 / 17 + 1).mid(0, 100000);
    for (auto _ : state) {
        OutputDocument doc;
        for (const QString& l : script)
            doc.AddLine(l);
        benchmark::DoNotOptimize(doc.LastPage);
    }
    // Counting lines as items makes the report show lines collected per second.
    state.SetItemsProcessed(state.iterations() * script.size());
}
BENCHMARK(BM_Collect100000Lines)->Unit(benchmark::kMillisecond);

void BM_PreviewPage(benchmark::State& state) {
    // 3 × 41 = 123 rows, so the document runs past page 1; the pages counter shows how many it
    // fills.
    OutputDocument doc = Collected(TableReport(3 * kRowsPerPage));
    PageRenderer r;
    r.Zoom = int(state.range(0));
    r.Landscape = true;
    for (auto _ : state) {
        QImage image = PagePicture(doc, r, 1);
        benchmark::DoNotOptimize(image.bits());
    }
    state.counters["pages"] = doc.PageCount();
}
BENCHMARK(BM_PreviewPage)->Arg(80)->Arg(120)->Unit(benchmark::kMillisecond);

void BM_Pdf200Pages(benchmark::State& state) {
    OutputDocument doc;
    // 200 × 41 = 8200 rows; collecting stops at the first line that makes a page 201, so the rest
    // of the script is never added.
    for (const QString& l : TableReport(200 * kRowsPerPage)) {
        doc.AddLine(l);
        if (doc.PageCount() > 200) break;
    }
    if (doc.PageCount() > 200) doc.LastPage = 199; // the row that opened page 201 is not drawn
    // The PDF is read for the counters after the loop, so the folder must still exist then; it is
    // removed only when the function ends.
    QTemporaryDir dir;
    PageRenderer r;
    r.Landscape = true;
    for (auto _ : state) {
        QString error;
        // Each iteration writes over the same file.
        if (!WritePdf(doc, r, dir.filePath("out.pdf"), &error)) state.SkipWithError("pdf failed");
    }
    state.counters["pages"] = doc.PageCount();
    state.counters["MB"] = QFileInfo(dir.filePath("out.pdf")).size() / 1e6;
    state.counters["KB_per_page"] =
        QFileInfo(dir.filePath("out.pdf")).size() / 1e3 / doc.PageCount();
}
BENCHMARK(BM_Pdf200Pages)->Unit(benchmark::kSecond)->Iterations(1);

void BM_Memory200Pages(benchmark::State& state) {
    // One row fewer than 200 × 41.
    const QStringList script = TableReport(200 * kRowsPerPage - 1);
    for (auto _ : state) {
        // Returning freed memory to the system first keeps an earlier run's leftovers out of the
        // baseline.
        malloc_trim(0);
        // With glibc, uordblks counts bytes in use in the arena and hblkhd the bytes in mmapped
        // blocks; together they give the heap in use.
        const size_t before = mallinfo2().uordblks + mallinfo2().hblkhd;
        auto* doc = new OutputDocument;
        for (const QString& l : script)
            doc->AddLine(l);
        doc->Squeeze(); // as ShowOutput leaves it
        const size_t after = mallinfo2().uordblks + mallinfo2().hblkhd;
        state.counters["pages"] = doc->PageCount();
        // The heap growth can be set against the document's own count on the next line.
        state.counters["heap_MB"] = double(after - before) / 1e6;
        state.counters["document_MB"] = double(doc->ByteSize()) / 1e6;
        // Freeing the document inside the loop lets every iteration start from the same baseline.
        delete doc;
    }
}
BENCHMARK(BM_Memory200Pages)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // Offscreen rendering lets the benchmarks run without a display, unless a platform is already
    // set.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
