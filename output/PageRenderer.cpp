#include "PageRenderer.h"
#include "Barcode.h"
#include "PrintScript.h"
#include "app/Ansi.h"
#include <QFileInfo>
#include <QFontMetricsF>
#include <QImageReader>
#include <QPaintDevice>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {

// Pixel positions beyond this are drawn at this: a coordinate of 10^9 mm must neither overflow
// an int nor make the drawing slow.
constexpr double kMaxPixel = 1e6;
// Pictures of more pixels are read reduced (when the format can) or not at all.
constexpr qint64 kMaxPicturePixels = 24'000'000;
constexpr int kMaxFontPoints = 500;
constexpr int kRowLength = 255;

QColor ColourOf(int bgr) {
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

// A rectangle given by its edges as the old drawing calls took them: the right and bottom edge
// are the first pixel outside.
QRect RectFromEdges(int l, int t, int r, int b) {
    if (r < l) std::swap(l, r);
    if (b < t) std::swap(t, b);
    return QRect(l, t, std::max(0, r - l - 1), std::max(0, b - t - 1));
}

// A picture named in a script: as written, with "/" for "\", or found without regard to case.
QString PicturePath(const QString& name) {
    if (name.isEmpty()) return QString();
    if (QFileInfo(name).isFile()) return name;
    QString path = name;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (QFileInfo(path).isFile()) return path;
    const QFileInfo info(path);
    const QString found = FindFileNoCase(info.path(), info.fileName());
    return QFileInfo(found).isFile() ? found : QString();
}

// Reads a picture with bounded memory: a huge one is read reduced when its format allows,
// otherwise refused; a corrupt one gives a null image.
QImage ReadPicture(const QString& path, QSize& fileSize) {
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    const QSize size = reader.size();
    if (size.isValid() && qint64(size.width()) * size.height() > kMaxPicturePixels) {
        if (!reader.supportsOption(QImageIOHandler::ScaledSize)) return QImage();
        reader.setScaledSize(size.scaled(4000, 4000, Qt::KeepAspectRatio));
    }
    QImage image = reader.read();
    fileSize = size.isValid() ? size : image.size();
    return image;
}

} // namespace

int OutputRound(double v) {
    if (!std::isfinite(v)) return 0;
    v = std::clamp(v, -1e9, 1e9);
    return int(std::nearbyint(v)); // the default rounding mode: half to even
}

QSize PreviewSurfaceSize(double pixelsPerInch, int zoom, bool landscape) {
    const double k = pixelsPerInch / 25.4 * zoom / 100;
    const int w = OutputRound(210 * k) + 6, h = OutputRound(297 * k) + 6;
    return landscape ? QSize(h, w) : QSize(w, h);
}

void RenderPage(OutputDocument& document, int page, PageRenderer& renderer, QPainter* painter) {
    renderer.RenderPage(document, page, painter);
}

PageRenderer::PageRenderer() {
    QImageReader::setAllocationLimit(128);
}

PageRenderer::~PageRenderer() = default;

void PageRenderer::ClearTextImage() {
    TextImage.clear();
    TextRow = 0;
    TextImageFull = false;
    textChars_ = 0;
}

void PageRenderer::TakeDrawingStateOf(const PageRenderer& o) {
    Target = o.Target;
    Zoom = o.Zoom;
    Landscape = o.Landscape;
    fontFamily_ = o.fontFamily_;
    fontPoints_ = o.fontPoints_;
    bold_ = o.bold_;
    italic_ = o.italic_;
    underline_ = o.underline_;
    penTenths_ = o.penTenths_;
    penDotted_ = o.penDotted_;
    pictureName_ = o.pictureName_;
    picture_ = o.picture_;
    pictureSize_ = o.pictureSize_;
}

int PageRenderer::Px(double mm) const {
    return OutputRound(std::clamp(mm * k_, -kMaxPixel, kMaxPixel));
}

int PageRenderer::Shifted(double mm, double shift) const {
    if (Target != OutputTarget::Preview) return Px(mm);
    return OutputRound(std::clamp(mm * k_ + shift, -kMaxPixel, kMaxPixel));
}

void PageRenderer::RenderPage(OutputDocument& d, int page, QPainter* painter) {
    doc_ = &d;
    page_ = page;
    painter_ = Target == OutputTarget::Text ? nullptr : painter;
    pendingH_.clear();
    pendingV_.clear();
    if (painter_) {
        QPaintDevice* device = painter_->device();
        const double ppm = device->logicalDpiX() / 25.4;
        deviceWidth_ = device->width();
        deviceHeight_ = device->height();
        painter_->setRenderHint(QPainter::Antialiasing, false);
        painter_->setClipping(false);
        if (Target == OutputTarget::Preview) {
            const int w = device->width(), h = device->height();
            painter_->fillRect(0, 0, w, h, Qt::white);
            painter_->setPen(QPen(Qt::black, 1));
            painter_->drawRect(0, 0, w - 1, h - 1);
            painter_->setPen(QPen(Qt::black, 2));
            painter_->drawPolyline(
                QPolygon({QPoint(w - 2, 1), QPoint(w - 2, h - 2), QPoint(0, h - 2)}));
            // The shadow leaves the pen one pixel wide: a preview page never inherits the line
            // width of the page shown before it.
            penTenths_.reset();
            k_ = ppm * Zoom / 100.0;
        } else {
            k_ = ppm;
        }
        painter_->setBrush(Qt::NoBrush);
        ApplyFont();
        ApplyPen();
    }
    d.PageHeight = Landscape ? 210 : 297;
    d.CursorX = d.MarginLeft;
    d.CursorY = d.MarginTop;
    markerSize_ = 0;
    lineStarted_ = false;
    SetTextRow();
    for (int section = 1; section <= 3; ++section) {
        d.CurrentSection = section;
        d.CursorX = d.MarginLeft;
        if (section == 1) {
            d.CursorY = d.MarginTop;
            SetTextRow();
        } else if (section == 3) {
            d.CursorY = d.PageHeight - d.MarginBottom;
            SetTextRow();
        }
        if (section == 2) {
            d.ForEachBodyLine(page, [this](const QString& line) { Execute(line); });
        } else {
            for (const QString& line : section == 1 ? d.HeaderFor(page) : d.FooterLines)
                Execute(line);
        }
    }
    FlushFrames();
    if (painter_) painter_->setClipping(false);
    painter_ = nullptr;
    doc_ = nullptr;
}

void PageRenderer::SetTextRow() {
    if (Target != OutputTarget::Text) return;
    TextRow = OutputRound(page_ * doc_->PageHeight / 297 * 70 + doc_->CursorY / 297 * 70);
}

void PageRenderer::WriteText(int column, const QString& text) {
    // Every row is kept, up to far below the last page, and start columns reach to the end of
    // a row. A text that would start before column 1 (left of about 1 mm, or a right-aligned
    // text longer than its cell) has no place in the row and is dropped.
    const int rowLimit = (doc_->LastPage + 2) * 70 + 700;
    if (TextRow < 0 || TextRow > rowLimit || column < 1 || column > kRowLength || text.isEmpty())
        return;
    // Control characters other than tab would reach the mail as they are (a NUL, an escape
    // sequence for the reader's terminal); the text keeps its other characters.
    QString clean = text.left(kRowLength - (column - 1));
    clean.removeIf(
        [](QChar c) { return c != QLatin1Char('\t') && c.category() == QChar::Other_Control; });
    if (clean.isEmpty()) return;
    const qsizetype rows = std::max<qsizetype>(TextImage.size(), TextRow + 1);
    const qsizetype oldLength = TextRow < TextImage.size() ? TextImage[TextRow].size() : 0;
    const int end = std::min<int>(column - 1 + int(clean.size()), kRowLength);
    const qint64 grown = textChars_ + std::max<qsizetype>(0, end - oldLength);
    if (TextRow >= kMaxTextImageRows || grown + 2 * qint64(rows) > kMaxTextImageChars) {
        TextImageFull = true;
        return;
    }
    while (TextImage.size() <= TextRow)
        TextImage.append(QString());
    QString& row = TextImage[TextRow];
    if (row.size() < end) row = row.leftJustified(end, QLatin1Char(' '));
    row.replace(column - 1, end - (column - 1), clean.left(end - (column - 1)));
    textChars_ = grown;
}

void PageRenderer::ApplyFont() {
    if (!painter_) return;
    QFont font(fontFamily_);
    const int points = Target == OutputTarget::Preview
                           ? OutputRound(Zoom * double(fontPoints_) / 100)
                           : fontPoints_;
    font.setPointSize(std::clamp(points, 1, kMaxFontPoints));
    font.setBold(bold_);
    font.setItalic(italic_);
    font.setUnderline(underline_);
    painter_->setFont(font);
    deviceFont_ = font;
    metrics_ = std::make_unique<QFontMetricsF>(font, painter_->device());
}

void PageRenderer::ApplyPen() {
    if (!painter_) return;
    FlushFrames();
    const int width = penTenths_ ? std::max(0, OutputRound(*penTenths_ / 10.0 * k_)) : 1;
    penPixels_ = std::min(width, 10000);
    QPen pen(Qt::black);
    pen.setWidth(penPixels_);
    pen.setStyle(penDotted_ ? Qt::DotLine : Qt::SolidLine);
    // Straight lines have no joins; with Qt's default bevel join the PDF writer would draw
    // every line as a filled outline of eight points instead of one stroke.
    pen.setJoinStyle(Qt::MiterJoin);
    painter_->setPen(pen);
}

void PageRenderer::SetFont(const QString& line) {
    SectionState& s = doc_->Section();
    const int size = ScriptInt(line, 3, 5);
    s.FontLine = line.left(64);
    s.LineHeight = LineHeightOf(size);
    const QString style = ScriptColumns(line, 6, 8).toUpper();
    const QString name = ScriptColumns(line, 9, 58).trimmed();
    fontPoints_ = size;
    bold_ = style.contains(QLatin1Char('B'));
    italic_ = style.contains(QLatin1Char('I'));
    underline_ = style.contains(QLatin1Char('U'));
    if (!name.isEmpty()) fontFamily_ = name;
    ApplyFont();
}

bool PageRenderer::OffDevice(int left, int top, int right, int bottom) const {
    // The pen reaches half its width beyond a line; a pixel more covers the rounding.
    const int reach = penPixels_ / 2 + 1;
    return std::max(left, right) + reach < 0 || std::max(top, bottom) + reach < 0 ||
           std::min(left, right) - reach > deviceWidth_ ||
           std::min(top, bottom) - reach > deviceHeight_;
}

void PageRenderer::Line(double x1, double y1, double x2, double y2) {
    if (!OnPaper()) return;
    const int l = Shifted(x1, 1), t = Shifted(y1, 1), r = Shifted(x2, 1), b = Shifted(y2, 1);
    if (OffDevice(l, t, r, b)) return;
    painter_->drawLine(l, t, r, b);
}

void PageRenderer::FrameLine(double x1, double y1, double x2, double y2) {
    if (!OnPaper()) return;
    // A dotted line restarts its dots at its start: joined, the dots would shift.
    if (penDotted_) return Line(x1, y1, x2, y2);
    const int l = Shifted(x1, 1), t = Shifted(y1, 1), r = Shifted(x2, 1), b = Shifted(y2, 1);
    if (t == b)
        pendingH_[t].emplace_back(std::min(l, r), std::max(l, r));
    else if (l == r)
        pendingV_[l].emplace_back(std::min(t, b), std::max(t, b));
    else
        painter_->drawLine(l, t, r, b);
}

void PageRenderer::FlushFrames() {
    if (painter_) {
        // Spans that overlap, touch, or leave a gap the pen's square caps close anyway (the
        // same value rounded from two sums can differ by a pixel) become one line.
        const int gap = std::max(1, penPixels_);
        auto draw = [&](std::map<int, std::vector<std::pair<int, int>>>& lines, bool horizontal) {
            for (auto& [at, spans] : lines) {
                std::sort(spans.begin(), spans.end());
                auto line = [&](int from, int to) {
                    if (horizontal)
                        painter_->drawLine(from, at, to, at);
                    else
                        painter_->drawLine(at, from, at, to);
                };
                int from = spans.front().first, to = spans.front().second;
                for (const auto& [a, b] : spans) {
                    if (a > to + gap) {
                        line(from, to);
                        from = a;
                    }
                    to = std::max(to, b);
                }
                line(from, to);
            }
        };
        draw(pendingH_, true);
        draw(pendingV_, false);
    }
    pendingH_.clear();
    pendingV_.clear();
}

void PageRenderer::FilledRect(double x1, double y1, double x2, double y2, int colour) {
    if (!OnPaper()) return;
    const int l = Shifted(x1, 1), t = Shifted(y1, 1), r = Shifted(x2, 1), b = Shifted(y2, 1);
    if (OffDevice(l, t, r, b)) return;
    FlushFrames();
    painter_->setBrush(ColourOf(colour));
    painter_->drawRect(RectFromEdges(l, t, r, b));
    painter_->setBrush(Qt::NoBrush);
}

// RE draws a filled rectangle without outline, RF one outlined in the fill colour.
void PageRenderer::FilledBox(const QString& line, bool outlineToo) {
    OutputDocument& d = *doc_;
    const SectionState& s = d.Section();
    const double w = ScriptReal(line, 3, 5);
    double h = ScriptReal(line, 6, 8);
    if (h == 0) h = s.LineHeight;
    if (outlineToo && OnPaper()) {
        FlushFrames();
        QPen pen = painter_->pen();
        pen.setColor(ColourOf(s.FillColor));
        painter_->setPen(pen);
    }
    FilledRect(d.CursorX, d.CursorY, d.CursorX + w, d.CursorY + h, s.FillColor);
    if (outlineToo) ApplyPen();
}

void PageRenderer::Marker() {
    const double s = markerSize_ / 2;
    if (s <= 0) return;
    const double x = doc_->CursorX, y = doc_->CursorY;
    Line(x - s, y - s, x + s, y - s);
    Line(x + s, y - s, x + s, y + s);
    Line(x + s, y + s, x - s, y + s);
    Line(x - s, y + s, x - s, y - s);
}

// TL ('L'), TR ('R'), TM ('M'), T+ and PN ('+').
void PageRenderer::TextCell(char kind, double w, const QString& text, int lineLength) {
    OutputDocument& d = *doc_;
    SectionState& s = d.Section();
    if (s.FrameTop) s.ExtraSpace = 0.5;
    const double h = s.LineHeight, e = s.ExtraSpace;
    const double x = d.CursorX, y = d.CursorY;
    double advance = w;
    if (Target == OutputTarget::Text) {
        const int c = OutputRound(x / 210 * 100);
        if (kind == '+') {
            WriteText(c, text);
            advance = lineLength / 100.0 * 210;
        } else {
            // Without a font, a cell of width 0 is as wide as its characters in columns.
            if (kind == 'L' && w == 0) advance = w = OutputRound(text.size() * 2.1);
            const int wc = OutputRound(w / 210 * 100);
            if (wc > 0) WriteText(c, QString(std::min(wc, kRowLength), QLatin1Char(' ')));
            const int n = int(text.size());
            const int at = kind == 'L'   ? c
                           : kind == 'R' ? OutputRound(c + wc - n)
                                         : OutputRound((wc - n) / 2.0 + c);
            // A right-aligned or centred cell of no width shows nothing on paper; in the text it
            // would land on the text before it.
            if (kind == 'L' || w > 0) WriteText(at, text);
        }
    } else if (painter_) {
        // A cell wholly beside the sheet is not drawn: a PDF would carry it all the same, and an
        // output of a million cells in one line would make the PDF writer hold them all. Most
        // such cells are known before their text is measured (measuring is the costly part).
        const int textBottom = Px(y + 0.5 + e) + int(std::ceil(metrics_->height()));
        const int cellTop = Px(y), cellBottom = std::max(textBottom, Px(y + h + e));
        const bool sized = kind != '+' && !(kind == 'L' && w == 0);
        // A left-aligned text starts right of its cell's left edge, a right-aligned one ends
        // left of its cell's right edge.
        const int reach = penPixels_ / 2 + 1;
        if (OffDevice(0, cellTop, 0, cellBottom) ||
            (sized && kind == 'L' && Px(x) - reach > deviceWidth_) ||
            (sized && kind == 'R' && Px(x + w) + reach < 0)) {
            d.CursorX = x + advance;
            lineStarted_ = true;
            s.TextBackColor = kScriptWhite;
            return;
        }
        const double tw = metrics_->horizontalAdvance(text);
        double frameWidth = w;
        if (kind == '+') {
            advance = tw / k_;
            frameWidth = OutputRound(advance);
        } else if (kind == 'L' && w == 0) {
            // The cell takes the text and the 1 mm it is indented by, so that its clip does not
            // cut the last letter.
            advance = w = frameWidth = OutputRound(tw / k_ + 1);
        }
        const int cellRight = std::max(Px(x + frameWidth), Px(x + 1) + int(std::ceil(tw)));
        const int cellLeft = std::min(Px(x), OutputRound(Px(x) + (w - 1) * k_ - tw));
        if (OffDevice(cellLeft, cellTop, cellRight, cellBottom)) {
            d.CursorX = x + advance;
            lineStarted_ = true;
            s.TextBackColor = kScriptWhite;
            return;
        }
        if (s.TextBackColor != kScriptWhite) {
            FlushFrames();
            painter_->setBrush(ColourOf(s.TextBackColor));
            // A running text's background spans the exact text width; only its frame is
            // rounded to whole millimetres.
            painter_->drawRect(RectFromEdges(Shifted(x, 1), Shifted(y, 1),
                                             Shifted(x + (kind == '+' ? advance : frameWidth), 2),
                                             Shifted(y + h + e, 2)));
            painter_->setBrush(Qt::NoBrush);
        }
        const int top = Px(y + 0.5 + e);
        int left = Px(x + 1);
        if (kind == 'R') {
            left = OutputRound(Px(x) + (w - 1) * k_ - tw);
        } else if (kind == 'M') {
            const double shift = Target == OutputTarget::Preview ? 1 : 0;
            left = OutputRound(Px(x) + (w * k_ + shift - tw) / 2);
        }
        if (!text.isEmpty()) {
            // A cell clips its text only when the text overflows it: a clip path per cell
            // would cost the PDF more than the text itself.
            bool clip = false;
            if (kind != '+') {
                const int right = OutputRound(std::clamp((x + w) * k_ + 1, -kMaxPixel, kMaxPixel));
                const int bottom =
                    OutputRound(std::clamp((y + 0.5 + e + h) * k_ + 1, -kMaxPixel, kMaxPixel));
                const QRectF ink = metrics_->boundingRect(text);
                clip =
                    left + std::min(0.0, ink.left()) < Px(x) ||
                    metrics_->ascent() + ink.top() < 0 ||
                    left + std::max(tw, ink.right()) > right ||
                    top + std::max(metrics_->height(), ink.bottom() + metrics_->ascent()) > bottom;
                if (clip) painter_->setClipRect(QRect(Px(x), top, right - Px(x), bottom - top));
            }
            painter_->drawText(QPointF(left, top + metrics_->ascent()), text);
            if (clip) painter_->setClipping(false);
        }
        if (s.FrameTop) FrameLine(x, y, x + frameWidth, y);
        if (s.FrameBottom) FrameLine(x, y + h + e, x + frameWidth, y + h + e);
        if (s.FrameLeft) FrameLine(x, y, x, y + h + e);
        if (s.FrameRight) FrameLine(x + frameWidth, y, x + frameWidth, y + h + e);
    }
    d.CursorX = x + advance;
    lineStarted_ = true;
    s.TextBackColor = kScriptWhite;
}

void PageRenderer::Picture(const QString& line) {
    if (!OnPaper()) return;
    FlushFrames();
    OutputDocument& d = *doc_;
    const double bw = ScriptReal(line, 3, 6) / 10, bh = ScriptReal(line, 7, 10) / 10;
    const QString name = ScriptColumns(line, 11, 210);
    const QString upper = name.toUpper();
    if (upper != pictureName_) {
        // A missing or unreadable file clears the remembered one: nothing is drawn for it, and
        // the next PC naming the old picture reads it again.
        pictureName_.clear();
        picture_ = QImage();
        const QString path = PicturePath(name.trimmed());
        if (!path.isEmpty()) {
            ++pictureLoads_;
            picture_ = ReadPicture(path, pictureSize_);
            if (!picture_.isNull()) pictureName_ = upper;
        }
    }
    if (pictureName_.isEmpty()) return;
    const double rb = bw > 0 ? bh / bw : 1;
    const double rp =
        pictureSize_.width() > 0 ? double(pictureSize_.height()) / pictureSize_.width() : 1;
    double dx = 0, dy = 0, dw, dh;
    if (rp > rb) {
        dh = bh;
        dw = bh / rp;
        dx = (bw - dw) / 2;
    } else {
        dw = bw;
        dh = bw * rp;
        dy = (bh - dh) / 2;
    }
    const int l = Px(d.CursorX + dx), t = Px(d.CursorY + dy);
    const int r = l + OutputRound(dw * k_), b = t + OutputRound(dh * k_);
    if (r > l && b > t) painter_->drawImage(QRect(l, t, r - l, b - t), picture_);
}

void PageRenderer::Barcode(const QString& line) {
    if (!OnPaper()) return;
    FlushFrames();
    const OutputDocument& d = *doc_;
    const std::vector<bool> modules = BarcodeModules(d.BarcodeType, ScriptColumns(line, 3, 202));
    const SectionState& s = d.Sections[size_t(d.CurrentSection)];
    const int height = OutputRound(std::clamp(d.BarcodeHeight * k_, 0.0, kMaxPixel));
    const int module = OutputRound(std::clamp(d.BarcodeModule * k_, 1.0, 10000.0));
    DrawBarcode(*painter_, modules, Px(d.CursorX + 1), Px(d.CursorY + 0.5 + s.ExtraSpace), height,
                module, d.BarcodeAngle);
}
