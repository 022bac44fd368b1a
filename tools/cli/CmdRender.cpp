// kurim-cli render: loads an output file as the output window does and writes it as a PDF (the
// printer drawing at 1200 dpi), as the text image a mail carries, and/or as page pictures (the
// preview drawing at zoom 100 on a 96-dpi screen).
#include "Cli.h"
#include "OutputFileOptions.h"
#include "app/Ansi.h"
#include "output/OutputExport.h"
#include "output/PageRenderer.h"
#include "output/PrintScript.h"
#include <QFileInfo>
#include <cstdio>
#include <optional>
#include <unistd.h>

static constexpr const char* kUsage =
    "render FILE.pmt [--pdf OUT] [--text OUT] [--png OUT-%d.png] [--landscape]";

static int Run(const QStringList& args) {
    QString input;
    std::optional<QString> pdfOption, textOption, pngOption;
    bool landscape = false;
    OutputDocument document;
    if (const int code = LoadOutputFileOptions("render", kUsage, args,
                                               {{"--pdf", &pdfOption},
                                                {"--text", &textOption},
                                                {"--png", &pngOption},
                                                {"--landscape", nullptr, &landscape}},
                                               input, document);
        code != 0)
        return code;
    const QString pdf = pdfOption.value_or(QString()), text = textOption.value_or(QString());
    QString png = pngOption.value_or(QString());
    QString error;
    PageRenderer renderer;
    // The orientation of the window: an OR line in the file, or the option.
    renderer.Landscape = landscape || document.Landscape;
    renderer.Zoom = 100;
    std::printf("%s: %d page(s)\n", qPrintable(QFileInfo(input).fileName()), document.PageCount());
    if (!pdf.isEmpty()) {
        const int count = document.PageCount();
        // On a terminal the progress line is rewritten in place; into a log or a pipe it goes
        // as whole lines.
        const bool terminal = ::isatty(STDERR_FILENO) == 1;
        bool shown = false;
        auto progress = [&](int page, int) {
            if (count >= 20 && page % 20 == 0) {
                std::fprintf(stderr, "page %d/%d%c", page + 1, count, terminal ? '\r' : '\n');
                shown = true;
            }
            return true;
        };
        const bool written = WritePdf(document, renderer, pdf, &error, progress);
        if (shown && terminal) std::fputc('\n', stderr);
        if (!written) {
            std::fprintf(stderr, "kurim-cli render: %s\n", error.toLocal8Bit().constData());
            return 1;
        }
    }
    if (!png.isEmpty()) {
        if (!png.contains(QLatin1String("%d"))) {
            const QFileInfo info(png);
            png = info.path() + '/' + info.completeBaseName() + "-%d." + info.suffix();
        }
        if (!WritePagePictures(document, renderer, png, 96, &error)) {
            std::fprintf(stderr, "kurim-cli render: %s\n", error.toLocal8Bit().constData());
            return 1;
        }
    }
    if (!text.isEmpty()) {
        const QStringList rows = MakeTextImage(document, renderer, {}, &error, TextImageUse::File);
        if (!error.isEmpty()) {
            std::fprintf(stderr, "kurim-cli render: %s\n", error.toLocal8Bit().constData());
            return 1;
        }
        if (!WriteFileAtomic(text, TextImageBytes(rows))) {
            std::fprintf(stderr, "kurim-cli render: cannot write %s\n", qPrintable(text));
            return 1;
        }
    }
    return 0;
}

static CliRegistrar reg({"render", kUsage, &Run, true});
