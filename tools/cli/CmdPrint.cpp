// kurim-cli print: loads an output file as the output window does and prints every page on a
// print queue, one job per copy, the way the window's "Alle Seiten drucken" does: the queue is
// asked first, and the fate of the jobs is told afterwards (refused, cancelled, still waiting
// after 30 s).
#include "Cli.h"
#include "output/OutputFile.h"
#include "output/PageRenderer.h"
#include "output/PrintScript.h"
#include "output/PrintSystem.h"
#include <cstdio>

static int Usage() {
    std::fprintf(stderr, "usage: kurim-cli print FILE.pmt --printer QUEUE [--copies N]\n");
    return 2;
}

static int Fail(const QString& text) {
    std::fprintf(stderr, "kurim-cli print: %s\n", text.toLocal8Bit().constData());
    return 1;
}

static int Run(const QStringList& args) {
    QString input, queue;
    int copies = 1;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--printer") && i + 1 < args.size()) {
            queue = args[++i];
        } else if (a == QLatin1String("--copies") && i + 1 < args.size()) {
            bool ok = false;
            copies = args[++i].toInt(&ok);
            if (!ok || copies < 1 || copies > 99) return Usage();
        } else if (a.startsWith(QLatin1String("--")) || !input.isEmpty()) {
            return Usage();
        } else {
            input = a;
        }
    }
    if (input.isEmpty() || queue.isEmpty()) return Usage();
    OutputDocument document;
    QString error;
    if (!LoadOutputFile(document, input, &error)) return Fail(error);
    PageRenderer renderer;
    renderer.Landscape = document.Landscape;
    renderer.Target = OutputTarget::Printer;
    const auto system = MakeCupsPrintSystem();
    QueuePrintRun run(*system, queue, {});
    if (!run.Check(&error)) return Fail(error);
    for (int copy = 0; copy < copies; ++copy) {
        QPainter* painter = run.StartJob(document.Title, renderer.Landscape, &error);
        if (!painter) return Fail(error);
        for (int page = 0; page < document.PageCount(); ++page) {
            if (page > 0 && !run.NewSheet(&error)) return Fail(error);
            renderer.RenderPage(document, page, painter);
        }
        if (!run.EndJob(&error)) return Fail(error);
    }
    const QStringList fate = run.Watch({});
    if (!fate.isEmpty()) return Fail(fate.join(QLatin1Char('\n')));
    std::printf("%s: %d job(s) printed on %s\n", qPrintable(input), run.SubmittedJobs(),
                qPrintable(queue));
    return 0;
}

static CliRegistrar reg({"print", "print FILE.pmt --printer QUEUE [--copies N]", &Run, true});
