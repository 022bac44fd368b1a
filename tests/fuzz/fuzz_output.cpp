// Output files as a damaged disk or a hostile report may leave them: loaded through the
// collector, saved and loaded again, and pages of the result drawn on the preview, on a printer
// page and into the text image that mail sends. A file the program saved loads as it was (an
// output file carries neither title nor orientation; see SectionsFitOnePage for headers).
#include "fuzz/FuzzSupport.h"
#include "output/OutputFile.h"
#include "output/PageRenderer.h"
#include "output/PrintScript.h"
#include <QDir>
#include <QGuiApplication>
#include <QPainter>
#include <algorithm>

namespace {

bool SameDocument(const OutputDocument& a, const OutputDocument& b) {
    if (a.HeaderLines != b.HeaderLines || a.FollowHeaderLines != b.FollowHeaderLines ||
        a.FooterLines != b.FooterLines || a.PageCount() != b.PageCount())
        return false;
    for (int p = 0; p < a.PageCount(); ++p)
        if (a.BodyOf(p) != b.BodyOf(p)) return false;
    return true;
}

// Pages also break while a header is collected; a header longer than a page therefore moves
// the body of a loaded file onto later pages each time. Real headers are a few lines.
bool SectionsFitOnePage(const OutputDocument& document) {
    OutputDocument probe;
    const QList<QByteArray> lines = OutputFileBytes(document).split('\n');
    for (const QByteArray& line : lines) {
        probe.AddLine(QString::fromLatin1(line.chopped(line.endsWith('\r') ? 1 : 0)));
        if (line.startsWith("F-")) break;
    }
    return probe.FillPage == 0;
}

void Draw(OutputDocument& doc, PageRenderer& renderer, int page, QImage& image) {
    image.fill(Qt::white);
    QPainter painter(&image);
    renderer.RenderPage(doc, page, &painter);
}

QImage Sheet(QSize size, int dpi) {
    QImage image(size, QImage::Format_RGB32);
    image.setDotsPerMeterX(OutputRound(dpi / 0.0254));
    image.setDotsPerMeterY(OutputRound(dpi / 0.0254));
    return image;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    QGuiApplication app(argc, argv);
    Fuzzer fuzzer("output file loader, collector and page renderer", 1500, argc, argv);
    fuzzer.AddSeeds({"tests/fixtures/output/sample.pmt", "tests/fixtures/fuzz/output"});
    // Pictures are named relative to the folder a report runs in.
    QDir::setCurrent(QStringLiteral(KURIM_SOURCE_DIR));
    const QString path = FuzzTempPath("AUSGABE.PMT");
    const QString saved = FuzzTempPath("GESPEICHERT.PMT");
    // Small sheets keep a round cheap: the drawing code runs the same at any size.
    QImage preview = Sheet(PreviewSurfaceSize(96, 60, false), 96);
    QImage printer = Sheet(QSize(420, 600), 50);
    return fuzzer.Run([&](const QByteArray& input, const FuzzSeed&) {
        FuzzWriteFile(path, input);
        OutputDocument doc;
        QString error;
        if (!LoadOutputFile(doc, path, &error)) {
            // Only what is plainly no output file, or a file of more pages than a file may have
            // (a line a page), is refused; the document is left empty.
            FuzzCheck(error.contains(QStringLiteral("keine Ausgabedatei")) ||
                          error.contains(QStringLiteral("zu viele Seiten")),
                      "only a file that is no output file or too long is refused");
            FuzzCheck(doc.PageCount() == 1, "a refused file leaves an empty document");
            return;
        }

        // A file the program saved loads as it was. (The first save may move lines: it writes
        // the sections before the body, and body lines that came before a long header break
        // pages differently once the header comes first.)
        OutputDocument once, twice;
        FuzzCheck(SaveOutputFile(doc, saved, &error) && LoadOutputFile(once, saved, &error),
                  "an output file saves and loads");
        FuzzCheck(SaveOutputFile(once, saved, &error) && LoadOutputFile(twice, saved, &error),
                  "a loaded output file saves and loads");
        if (SectionsFitOnePage(once))
            FuzzCheck(SameDocument(once, twice), "a saved output file loads as it was");

        // Reports hand their lines to the collector directly, without the loader's cutting.
        if (fuzzer.Below(4) == 0) {
            OutputDocument direct;
            for (const QByteArray& line : input.split('\n'))
                direct.AddLine(QString::fromLatin1(line));
            auto bounded = [](const QStringList& lines) {
                return std::all_of(lines.begin(), lines.end(),
                                   [](const QString& l) { return l.size() <= kMaxScriptLine; });
            };
            bool cut = bounded(direct.HeaderLines) && bounded(direct.FollowHeaderLines) &&
                       bounded(direct.FooterLines);
            for (int p = 0; p < direct.PageCount(); ++p)
                cut = cut && bounded(direct.BodyOf(p));
            FuzzCheck(cut, "collected lines are cut to the longest a command reads");
        }

        const int pages[] = {0, doc.PageCount() - 1, int(fuzzer.Below(doc.PageCount()))};
        PageRenderer onScreen, onPaper, asText;
        onScreen.Zoom = 60;
        onScreen.Landscape = onPaper.Landscape = asText.Landscape = doc.Landscape;
        onPaper.Target = OutputTarget::Printer;
        asText.Target = OutputTarget::Text;
        for (const int page : pages) {
            Draw(doc, onScreen, page, preview);
            Draw(doc, onPaper, page, printer);
            asText.RenderPage(doc, page, nullptr);
        }
        for (const QString& row : std::as_const(asText.TextImage)) {
            FuzzCheck(row.size() <= 255, "text image rows hold at most 255 characters");
            FuzzCheck(std::none_of(row.begin(), row.end(),
                                   [](QChar c) {
                                       return c != QLatin1Char('\t') &&
                                              c.category() == QChar::Other_Control;
                                   }),
                      "no control character but tab reaches the text image");
        }
    });
}
