#pragma once
// Whole documents to files: a PDF drawn as on the printer (1200 dpi), page pictures drawn as on
// the preview, and the text image that mail sends.
#include <QImage>
#include <QString>
#include <QStringList>
#include <functional>

class OutputDocument;
class PageRenderer;

// Called before each page with the page index and the page count; returning false cancels.
using ExportProgress = std::function<bool(int page, int pageCount)>;

// Renders every page on the printer target into a PDF at 1200 dpi in the renderer's orientation,
// A4 without margins (positions count from the top-left corner of the sheet). The file is
// written to a temporary file and renamed when complete; a cancelled or failed run leaves an
// existing file untouched. The renderer's target is restored afterwards. `error` gets a German
// message.
bool WritePdf(OutputDocument& document, PageRenderer& renderer, const QString& path,
              QString* error = nullptr, const ExportProgress& progress = {});

// The preview picture of one page at the renderer's zoom and orientation, for a screen of `dpi`
// pixels per inch: round(210 k) + 6 by round(297 k) + 6 pixels (swapped in landscape), with
// k = dpi / 25.4 * zoom / 100.
QImage PagePicture(OutputDocument& document, PageRenderer& renderer, int page, int dpi = 96);

// Writes the picture of every page to PNG files; `pattern` holds "%d" for the page number
// (from 1). Each file is written completely or not at all.
bool WritePagePictures(OutputDocument& document, PageRenderer& renderer, const QString& pattern,
                       int dpi = 96, QString* error = nullptr, const ExportProgress& progress = {});

// The text image of the whole output, as the mail run makes it: the renderer's text image is
// emptied, every page drawn on the text target, then the target restored. The mail and sender
// lines of the pages take effect in the document on the way. An output too large for the text
// image's bounds gives no rows and `error` a German message naming the page where it got too
// large: a mail with pages left out would look complete.
// `use` names what the refusal speaks of.
enum class TextImageUse { Mail, File };
QStringList MakeTextImage(OutputDocument& document, PageRenderer& renderer,
                          const ExportProgress& progress = {}, QString* error = nullptr,
                          TextImageUse use = TextImageUse::Mail);

// "Die Ausgabe ist zu groß für eine Email als Text ..." (or "... für das Textbild ..." when the
// text image goes to a file) for page `page` (0-based) of `count`.
QString TextImageTooLargeText(int page, int count, TextImageUse use = TextImageUse::Mail);

// The text image as a file body: every row followed by CR LF, in Windows-1252.
QByteArray TextImageBytes(const QStringList& rows);
