#pragma once
// The page renderer: draws one page of an output document on the preview, on the printer (or a
// PDF) through QPainter, or into the text image that mail sends.
//
// Millimetres become device pixels by k = pixels per mm of the device (the preview also times
// zoom / 100); every rounding goes half to even. The preview shifts line end points and filled
// rectangles by one pixel (its page has a one-pixel frame), the printer does not.
//
// The renderer keeps what the drawing surface kept: the font and pen set last, the picture
// loaded last, the text image. The document keeps margins and section states. Neither is reset
// between pages, so a page is drawn with the values the last processed commands left.
#include <QFont>
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class OutputDocument;
class QPainter;
class QFontMetricsF;

enum class OutputTarget { Preview, Printer, Text };

class PageRenderer {
public:
    PageRenderer();
    ~PageRenderer();
    PageRenderer(const PageRenderer&) = delete;
    PageRenderer& operator=(const PageRenderer&) = delete;

    OutputTarget Target = OutputTarget::Preview;
    int Zoom = 80;          // preview only: 60, 80, 100 or 120
    bool Landscape = false; // the orientation chosen in the window; decides PageHeight

    // Draws page `page` (0-based) of `document`. Preview and printer draw on `painter`, whose
    // device gives the pixels per inch (logicalDpiX); the preview first blanks and frames the
    // whole device. The text target takes no painter and writes into TextImage.
    void RenderPage(OutputDocument& document, int page, QPainter* painter);

    // The plain-text picture of the output: 70 rows per portrait page, 100 columns per 210 mm,
    // at most 255 characters a row. Empty it before rendering every page for a mailing.
    // It holds at most kMaxTextImageRows rows and kMaxTextImageChars characters (rows counted
    // with their line end): a text that would go beyond is dropped and TextImageFull is set,
    // so that a mailing of any output stays within a bounded memory.
    QStringList TextImage;
    int TextRow = 0;
    bool TextImageFull = false;
    void ClearTextImage();

    // Takes the orientation, zoom, target and what the drawing surface kept (font, pen, the
    // picture read last) from `other`: a renderer for a worker thread then draws as `other`
    // would have drawn next. The text image is not taken.
    void TakeDrawingStateOf(const PageRenderer& other);

    // For the window and tests: the font as last set on the device (point size as drawn, which
    // is the zoomed size on the preview), the pixels per mm of the last drawing, and how many
    // picture files were read.
    QFont DeviceFont() const { return deviceFont_; }
    double PixelsPerMm() const { return k_; }
    int PictureLoads() const { return pictureLoads_; }

private:
    struct Commands; // the handler of each script command (PageCommands.cpp)
    void Execute(const QString& line);
    void TextCell(char kind, double width, const QString& text, int lineLength);
    void SetFont(const QString& line);
    void ApplyFont();
    void ApplyPen();
    void Picture(const QString& line);
    void Barcode(const QString& line);
    void Marker();
    void Line(double x1, double y1, double x2, double y2);
    void FrameLine(double x1, double y1, double x2, double y2);
    void FlushFrames();
    void FilledRect(double x1, double y1, double x2, double y2, int colour);
    void FilledBox(const QString& line, bool outlineToo); // RE, RF
    void WriteText(int column, const QString& text);
    void SetTextRow();
    int Px(double mm) const;                    // round(v * k)
    int Shifted(double mm, double shift) const; // round(v * k + shift) on the preview, else Px
    bool OnPaper() const { return painter_ && Target != OutputTarget::Text; }
    // True when a line or box between these device pixels lies wholly beside the device.
    bool OffDevice(int left, int top, int right, int bottom) const;

    OutputDocument* doc_ = nullptr;
    QPainter* painter_ = nullptr;
    int page_ = 0;
    double k_ = 96 / 25.4;
    int deviceWidth_ = 0, deviceHeight_ = 0; // in pixels, of the drawing's device
    double markerSize_ = 0;
    bool lineStarted_ = false;

    // Font of the surface: family, script size in points, style.
    QString fontFamily_ = QStringLiteral("Arial");
    int fontPoints_ = 10;
    bool bold_ = false, italic_ = false, underline_ = false;
    QFont deviceFont_;
    std::unique_ptr<QFontMetricsF> metrics_; // of deviceFont_ on the device

    // Pen of the surface: width in tenths of a mm (none: one pixel, as after preparing the
    // preview), dotted.
    std::optional<int> penTenths_;
    bool penDotted_ = false;
    int penPixels_ = 1;

    // Frame lines of text cells waiting to be drawn, in device pixels: horizontal ones by their
    // y (spans of x), vertical ones by their x (spans of y). Adjacent cells share their edges,
    // so a table becomes one line per row boundary and one per column boundary instead of four
    // lines per cell. They are drawn before anything that could cover them and before the pen
    // changes, so the page looks as if each had been drawn in its turn.
    std::map<int, std::vector<std::pair<int, int>>> pendingH_, pendingV_;

    QString pictureName_; // upper-cased name of the picture loaded last; empty: none
    QImage picture_;
    QSize pictureSize_; // size of the file's picture (the loaded one may be reduced)
    int pictureLoads_ = 0;

    qint64 textChars_ = 0; // characters in the text image's rows
};

// The same as renderer.RenderPage(document, page, painter).
void RenderPage(OutputDocument& document, int page, PageRenderer& renderer, QPainter* painter);

// The bounds of the text image: about 1,400 portrait pages of 70 rows, and 4 million characters
// (a mail of 4 to 12 MB; the text, the message and the pipe to the mail program hold it a few
// times over, and a mailing stays under 100 MB).
constexpr int kMaxTextImageRows = 100000;
constexpr qint64 kMaxTextImageChars = 4000000;

// Round half to even, as all pixel and column positions are rounded.
int OutputRound(double v);

// The size of the preview surface for a screen of `pixelsPerInch` (the surface's logicalDpiX):
// the page at the zoom plus 6 pixels each way, round(210 k) + 6 by round(297 k) + 6 in portrait
// with k = pixelsPerInch / 25.4 * zoom / 100, width and height swapped in landscape.
QSize PreviewSurfaceSize(double pixelsPerInch, int zoom, bool landscape);
