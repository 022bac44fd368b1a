/*
 * Exports a whole document by drawing every page through PageRenderer::RenderPage onto a PDF, onto
 * PNG images or into the renderer's text image. Each export switches the renderer's target with a
 * scoped TargetRestorer, which puts the previous target back on every exit. Files go through
 * QSaveFile, so one replaces an existing file only on commit. The progress callback runs before
 * each page and can stop the loop; MakeTextImage drops everything once the renderer reports its
 * text image full.
 */
#include "OutputExport.h"
#include "PageRenderer.h"
#include "PrintScript.h"
#include "app/Ansi.h"
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

namespace {

// Puts the renderer's target back however the run ends.
struct TargetRestorer {
    PageRenderer& renderer;
    OutputTarget saved;
    // The old target is saved before the new one is set, so the destructor puts back whatever was
    // there.
    explicit TargetRestorer(PageRenderer& r, OutputTarget t) : renderer(r), saved(r.Target) {
        r.Target = t;
    }
    ~TargetRestorer() { renderer.Target = saved; }
};

} // namespace

bool WritePdf(OutputDocument& document, PageRenderer& renderer, const QString& path, QString* error,
              const ExportProgress& progress) {
    // Every message carries %1 for the path.
    auto fail = [&](const QString& text) {
        if (error) *error = text.arg(path);
        return false;
    };
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(QStringLiteral("Die Datei %1 kann nicht geschrieben werden."));
    TargetRestorer target(renderer, OutputTarget::Printer);
    bool cancelled = false;
    {
        // The writer lives in its own block so that it is gone, with the painter ended, before the
        // file is committed or cancelled.
        QPdfWriter writer(&file);
        writer.setResolution(1200);
        writer.setTitle(document.Title);
        writer.setCreator(QStringLiteral("KURIM"));
        writer.setPageLayout(
            QPageLayout(QPageSize(QPageSize::A4),
                        renderer.Landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                        QMarginsF(0, 0, 0, 0)));
        QPainter painter;
        if (!painter.begin(&writer)) {
            // cancelWriting discards the temporary file, so an existing file at path stays as it
            // was.
            file.cancelWriting();
            return fail(QStringLiteral("Die PDF-Datei %1 kann nicht angelegt werden."));
        }
        const int count = document.PageCount();
        for (int p = 0; p < count; ++p) {
            // Cancelling leaves the loop, and the whole file is dropped below, so no partial PDF
            // appears.
            if (progress && !progress(p, count)) {
                cancelled = true;
                break;
            }
            // A new page is started only between pages; the first page exists once painting
            // begins.
            if (p > 0) writer.newPage();
            renderer.RenderPage(document, p, &painter);
        }
        painter.end();
    }
    if (cancelled) {
        file.cancelWriting();
        return fail(QStringLiteral("Das Schreiben von %1 wurde abgebrochen."));
    }
    if (!file.commit()) return fail(QStringLiteral("Die Datei %1 kann nicht geschrieben werden."));
    return true;
}

QImage PagePicture(OutputDocument& document, PageRenderer& renderer, int page, int dpi) {
    QImage image(PreviewSurfaceSize(dpi, renderer.Zoom, renderer.Landscape), QImage::Format_RGB32);
    // Example: 96 dpi / 0.0254 = 3779.5, rounded to 3780.
    const int dotsPerMetre = OutputRound(dpi / 0.0254);
    image.setDotsPerMeterX(dotsPerMetre);
    image.setDotsPerMeterY(dotsPerMetre);
    // Declared before the painter, so the painter is destroyed first and painting ends before the
    // target goes back.
    TargetRestorer target(renderer, OutputTarget::Preview);
    QPainter painter(&image);
    renderer.RenderPage(document, page, &painter);
    return image;
}

bool WritePagePictures(OutputDocument& document, PageRenderer& renderer, const QString& pattern,
                       int dpi, QString* error, const ExportProgress& progress) {
    const int count = document.PageCount();
    for (int p = 0; p < count; ++p) {
        // A cancel is not an error: pages already written stay on disk.
        if (progress && !progress(p, count)) return true;
        QString name = pattern;
        // Every "%d" takes the 1-based number; a pattern without it writes every page to the same
        // name, and the last page wins.
        name.replace(QLatin1String("%d"), QString::number(p + 1));
        QSaveFile file(name);
        // Short-circuits: a file that fails to open is not rendered, and a failed save skips
        // commit, so QSaveFile discards that page's file.
        if (!file.open(QIODevice::WriteOnly) ||
            !PagePicture(document, renderer, p, dpi).save(&file, "PNG") || !file.commit()) {
            if (error)
                *error = QStringLiteral("Die Datei %1 kann nicht geschrieben werden.").arg(name);
            return false;
        }
    }
    return true;
}

QString TextImageTooLargeText(int page, int count, TextImageUse use) {
    return QStringLiteral("Die Ausgabe ist zu groß für %1: ab Seite %2 von %3 wären es über %4 "
                          "Zeilen oder %5 Millionen Zeichen.")
        .arg(use == TextImageUse::Mail ? QStringLiteral("eine Email als Text")
                                       : QStringLiteral("das Textbild"))
        .arg(page + 1)
        .arg(count)
        .arg(kMaxTextImageRows)
        .arg(kMaxTextImageChars / 1000000);
}

QStringList MakeTextImage(OutputDocument& document, PageRenderer& renderer,
                          const ExportProgress& progress, QString* error, TextImageUse use) {
    TargetRestorer target(renderer, OutputTarget::Text);
    // Cleared first, so rows from an earlier run are not included.
    renderer.ClearTextImage();
    const int count = document.PageCount();
    for (int p = 0; p < count; ++p) {
        // A cancel keeps the rows of the pages drawn so far, unlike the overflow below.
        if (progress && !progress(p, count)) break;
        renderer.RenderPage(document, p, nullptr);
        if (renderer.TextImageFull) {
            // Cleared again, so no partial image stays in the renderer.
            renderer.ClearTextImage();
            if (error) *error = TextImageTooLargeText(p, count, use);
            return {};
        }
    }
    return renderer.TextImage;
}

QByteArray TextImageBytes(const QStringList& rows) {
    QByteArray out;
    for (const QString& row : rows) {
        // Each row is converted by ToAnsi and ends in CR LF, the last one included.
        out += ToAnsi(row);
        out += "\r\n";
    }
    return out;
}
