// Drawing pages: device mapping of preview and printer, fonts and pens, text cells, pictures,
// the text image, and scripts that would break a careless renderer.
#include "output/OutputExport.h"
#include "output/PageRenderer.h"
#include "output/PrintScript.h"
#include <QElapsedTimer>
#include <QFile>
#include <QFontMetricsF>
#include <QPaintEngine>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include "support/TestSupport.h"
#include <gtest/gtest.h>

namespace {

// A white sheet of A4 at `dpi`, drawn on with the printer mapping (or the preview one).
QImage Draw(OutputDocument& doc, PageRenderer& r, int dpi, int page = 0) {
    const double k = dpi / 25.4;
    QImage image(OutputRound(210 * k) + 6, OutputRound(297 * k) + 6, QImage::Format_RGB32);
    image.setDotsPerMeterX(OutputRound(dpi / 0.0254));
    image.setDotsPerMeterY(OutputRound(dpi / 0.0254));
    image.fill(Qt::white);
    QPainter p(&image);
    r.RenderPage(doc, page, &p);
    return image;
}

bool Dark(const QImage& image, int x, int y) {
    return qGray(image.pixel(x, y)) < 128;
}

int DarkPixels(const QImage& image, const QRect& area) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += Dark(image, x, y);
    return n;
}

// A PNG that claims 20000 x 20000 pixels: a valid header and one tiny compressed block.
QByteArray HugePng() {
    auto crc32 = [](const QByteArray& d) {
        quint32 c = 0xFFFFFFFF;
        for (char ch : d) {
            c ^= quint8(ch);
            for (int k = 0; k < 8; ++k)
                c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
        }
        return ~c;
    };
    auto be32 = [](quint32 v) {
        QByteArray b;
        for (int i = 3; i >= 0; --i)
            b.append(char((v >> (8 * i)) & 0xFF));
        return b;
    };
    auto chunk = [&](const char* type, const QByteArray& data) {
        const QByteArray body = QByteArray(type) + data;
        return be32(quint32(data.size())) + body + be32(crc32(body));
    };
    QByteArray ihdr = be32(20000) + be32(20000);
    ihdr.append("\x08\x02\x00\x00\x00", 5);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) +
           chunk("IDAT", qCompress(QByteArray(1000, 0)).mid(4)) + chunk("IEND", {});
}

QStringList TextImageOf(OutputDocument& doc) {
    PageRenderer r;
    return MakeTextImage(doc, r);
}

// A sheet of A4 at 1200 dpi that records what the renderer asks of it, as a PDF would get it.
class RecordingEngine : public QPaintEngine {
public:
    RecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState& state) override {
        if ((state.state() & (DirtyClipRegion | DirtyClipPath)) &&
            state.clipOperation() != Qt::NoClip)
            ++clips;
    }
    void drawLines(const QLineF* l, int n) override {
        for (int i = 0; i < n; ++i)
            lines << l[i];
    }
    void drawLines(const QLine* l, int n) override {
        for (int i = 0; i < n; ++i)
            lines << QLineF(l[i]);
    }
    void drawPoints(const QPointF* p, int n) override {
        for (int i = 0; i < n; ++i)
            points << p[i];
    }
    void drawPoints(const QPoint* p, int n) override {
        for (int i = 0; i < n; ++i)
            points << QPointF(p[i]);
    }
    void drawTextItem(const QPointF&, const QTextItem& item) override { texts << item.text(); }
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawPath(const QPainterPath&) override {}
    Type type() const override { return QPaintEngine::User; }

    QList<QLineF> lines;
    QList<QPointF> points;
    QStringList texts;
    int clips = 0;
};

class RecordingSheet : public QPaintDevice {
public:
    QPaintEngine* paintEngine() const override { return &engine; }
    int metric(PaintDeviceMetric m) const override {
        switch (m) {
        case PdmWidth:
            return 9921;
        case PdmHeight:
            return 14031;
        case PdmWidthMM:
            return 210;
        case PdmHeightMM:
            return 297;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 1200;
        case PdmDepth:
            return 32;
        case PdmNumColors:
            return INT_MAX;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        }
        return 0;
    }
    mutable RecordingEngine engine;
};

RecordingEngine& DrawRecorded(RecordingSheet& sheet, const QStringList& script) {
    OutputDocument doc = CollectOutput(script);
    PageRenderer r;
    r.Target = OutputTarget::Printer;
    QPainter p(&sheet);
    r.RenderPage(doc, 0, &p);
    return sheet.engine;
}

} // namespace

TEST(Renderer, FramesOfAdjacentCellsAreOneLinePerBoundary) {
    // Three rows of four framed cells, as the table report draws them: four row boundaries and
    // five column boundaries, each one line through the whole table.
    QStringList script{"ZE008   Arial", "TDLROU"};
    for (int row = 0; row < 3; ++row)
        script << "TR0071"
               << "TL030Zeit"
               << "TR0150,1"
               << "TR01520,9"
               << "NL";
    RecordingSheet sheet;
    const RecordingEngine& e = DrawRecorded(sheet, script);
    QList<QLineF> across, down;
    for (const QLineF& l : e.lines)
        (l.dy() == 0 ? across : down) << l;
    const double k = 1200 / 25.4;
    ASSERT_EQ(across.size(), 4);
    ASSERT_EQ(down.size(), 5);
    for (const QLineF& l : across)
        EXPECT_EQ(std::abs(l.dx()), OutputRound(77 * k) - OutputRound(10 * k));
    const double rowHeight = LineHeightOf(8) + 0.5;
    for (const QLineF& l : down)
        EXPECT_NEAR(std::abs(l.dy()), 3 * rowHeight * k, 2);
    EXPECT_EQ(e.texts.size(), 12);
    EXPECT_EQ(e.clips, 0); // every text fits its cell
}

// What lies wholly beside the sheet is not drawn: a PDF would carry every such cell all the same.
TEST(Renderer, CellsAndLinesBesideTheSheetAreNotDrawn) {
    // A thousand framed cells in one line run 30 m to the right; seven start on the sheet.
    QStringList script{"ZE008   Arial", "TDLROU"};
    for (int i = 0; i < 1000; ++i)
        script << "TL030" + QString::number(i);
    script << "NL"
           << "XY-9990100"
           << "LL-5000100"
           << "XY01000100"
           << "LL99990100";
    RecordingSheet sheet;
    const RecordingEngine& e = DrawRecorded(sheet, script);
    EXPECT_EQ(e.texts, QStringList({"0", "1", "2", "3", "4", "5", "6"}));
    for (const QLineF& l : e.lines) {
        // Up to the right edge of the last cell that starts on the sheet (220 mm).
        EXPECT_LE(std::min(l.x1(), l.x2()), 10394) << l.x1() << " " << l.x2();
        EXPECT_GE(std::max(l.x1(), l.x2()), 0) << l.x1() << " " << l.x2();
    }
    // The line that reaches onto the sheet from far beside it is drawn.
    EXPECT_TRUE(std::any_of(e.lines.begin(), e.lines.end(),
                            [](const QLineF& l) { return std::max(l.x1(), l.x2()) > 40000; }));
}

// A line to the point it starts at (a curve's value alone between two gaps) is a dot of the
// pen's width; a PDF would draw such a line as nothing.
TEST(Renderer, ALineToItsOwnStartIsADot) {
    RecordingSheet sheet;
    const RecordingEngine& e =
        DrawRecorded(sheet, {"LW005", "XY01000100", "LL01000100", "LL02000100"});
    ASSERT_EQ(e.points.size(), 1);
    EXPECT_EQ(e.points[0], QPointF(945, 945)); // 20 mm at 1200 dpi
    EXPECT_EQ(e.lines.size(), 1);
}

TEST(Renderer, OnlyAnOverflowingTextIsClipped) {
    struct Case {
        const char* line;
        int clips;
    };
    const Case cases[] = {
        {"TR015kurz", 0},
        {"TL030Zeit", 0},
        {"TM010ab", 0},
        {"TR005sehr langer Text", 1}, // out on the left
        {"TL005sehr langer Text", 1}, // out on the right
        {"TM005sehr langer Text", 1},
        {"T+sehr langer Text", 0}, // running text is never clipped
    };
    for (const Case& c : cases) {
        RecordingSheet sheet;
        const RecordingEngine& e = DrawRecorded(sheet, {"TDLROU", c.line});
        EXPECT_EQ(e.clips, c.clips) << c.line;
        EXPECT_EQ(e.texts.size(), 1) << c.line;
    }
}

TEST(Renderer, FrameLinesKeepTheirPlaceAmongOtherDrawing) {
    // A coloured cell covers what was drawn before it, and the pen of a later LW must not
    // reach the frames of cells drawn before it: pending frames are drawn first.
    QStringList script{"TDLROU", "TR010a", "LW010", "TR010b", "TC255", "TR010c"};
    RecordingSheet sheet;
    const RecordingEngine& e = DrawRecorded(sheet, script);
    // Cell a's four lines are drawn before the pen changes, b's before c's background, c's at
    // the end of the page: nothing is joined across those points.
    EXPECT_EQ(e.lines.size(), 12);
}

TEST(Renderer, FontSizesFollowZoomOnThePreviewOnly) {
    struct Case {
        OutputTarget target;
        int zoom;
        int points;
    };
    const Case cases[] = {{OutputTarget::Preview, 60, 5},
                          {OutputTarget::Preview, 80, 6},
                          {OutputTarget::Preview, 100, 8},
                          {OutputTarget::Preview, 120, 10},
                          {OutputTarget::Printer, 60, 8}};
    for (const Case& c : cases) {
        OutputDocument doc = CollectOutput({"ZE008   Arial"});
        PageRenderer r;
        r.Target = c.target;
        r.Zoom = c.zoom;
        Draw(doc, r, 96);
        EXPECT_EQ(r.DeviceFont().pointSize(), c.points) << c.zoom;
        EXPECT_DOUBLE_EQ(doc.Body().LineHeight, 8 / 2.83 * 1.3);
    }
}

TEST(Renderer, LineEndPointsOnPreviewAndPrinter) {
    // A line from (10, 10) to (20, 10) mm.
    struct Case {
        OutputTarget target;
        int dpi;
        int start, end; // pixels
    };
    const Case cases[] = {{OutputTarget::Preview, 96, 39, 77},
                          {OutputTarget::Printer, 300, 118, 236}};
    for (const Case& c : cases) {
        OutputDocument doc = CollectOutput({"LH010"});
        PageRenderer r;
        r.Target = c.target;
        r.Zoom = 100;
        const QImage image = Draw(doc, r, c.dpi);
        EXPECT_TRUE(Dark(image, c.start, c.start)) << c.dpi;
        EXPECT_TRUE(Dark(image, (c.start + c.end) / 2, c.start)) << c.dpi;
        EXPECT_TRUE(Dark(image, c.end - 1, c.start)) << c.dpi;
        EXPECT_FALSE(Dark(image, c.start - 1, c.start)) << c.dpi;
        EXPECT_FALSE(Dark(image, c.start, c.start - 1)) << c.dpi;
        EXPECT_FALSE(Dark(image, c.start, c.start + 1)) << c.dpi;
        EXPECT_FALSE(Dark(image, c.end + 1, c.start)) << c.dpi;
    }
}

TEST(Renderer, PenWidthIgnoresTheColourColumns) {
    OutputDocument doc = CollectOutput({"LW005 255", "LH050"});
    PageRenderer r;
    r.Target = OutputTarget::Printer;
    const QImage image = Draw(doc, r, 300);
    // round(0.5 mm x 11.81) = 6 pixels of black around y = 118.
    const int x = 200;
    int rows = 0;
    for (int y = 100; y < 140; ++y) {
        rows += Dark(image, x, y);
        if (Dark(image, x, y)) {
            EXPECT_EQ(image.pixel(x, y), qRgb(0, 0, 0));
        }
    }
    EXPECT_EQ(rows, 6);
}

TEST(Renderer, PreviewPagesStartWithAOnePixelPenThePrinterKeepsItsPen) {
    // Page 0 leaves a 1 mm pen behind; page 1 draws a line with the pen it finds. The preview
    // sets its pen back to one pixel when it prepares the page, so a page looks the same
    // whichever page was shown before; on the printer the pen carries over.
    OutputDocument doc = CollectOutput({"LW010", "LH050", "PG", "LH050"});
    struct Case {
        OutputTarget target;
        int thickness; // pixels of the page-1 line at 96 dpi, zoom 100
    };
    const Case cases[] = {{OutputTarget::Preview, 1},
                          {OutputTarget::Printer, OutputRound(1.0 * 96 / 25.4)}};
    for (const Case& c : cases) {
        PageRenderer r;
        r.Target = c.target;
        r.Zoom = 100;
        Draw(doc, r, 96, 0);
        const QImage image = Draw(doc, r, 96, 1);
        const int x = OutputRound(30 * 96 / 25.4);
        int dark = 0;
        for (int y = 20; y < 60; ++y)
            dark += Dark(image, x, y);
        EXPECT_EQ(dark, c.thickness) << int(c.target);
    }
}

TEST(Renderer, PreviewPageIsFramedWithAShadow) {
    OutputDocument doc;
    PageRenderer r;
    r.Zoom = 60;
    const QImage image = PagePicture(doc, r, 0, 96);
    EXPECT_EQ(image.width(), OutputRound(210 * 96 / 25.4 * 0.6) + 6);
    // Zoom 120 in landscape on a 96-dpi screen: round(297 x 3.7795 x 1.2) + 6.
    EXPECT_EQ(PreviewSurfaceSize(96, 120, true),
              QSize(1353, OutputRound(210 * 96 / 25.4 * 1.2) + 6));
    EXPECT_TRUE(Dark(image, 0, 50));
    EXPECT_TRUE(Dark(image, 50, 0));
    EXPECT_TRUE(Dark(image, image.width() - 2, 50));
    EXPECT_TRUE(Dark(image, 50, image.height() - 2));
    EXPECT_FALSE(Dark(image, 50, 50));
}

TEST(Renderer, BackgroundColourAppliesToOneCell) {
    OutputDocument doc = CollectOutput({"TC255", "TL020A", "TL020B"});
    PageRenderer r;
    r.Target = OutputTarget::Printer;
    const QImage image = Draw(doc, r, 96);
    const double k = 96 / 25.4;
    // Near the right end of each cell, just under its top edge: no text there.
    EXPECT_EQ(image.pixel(OutputRound(28 * k), OutputRound(10.3 * k)), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(OutputRound(48 * k), OutputRound(10.3 * k)), qRgb(255, 255, 255));
    EXPECT_EQ(doc.Body().TextBackColor, kScriptWhite);
}

TEST(Renderer, RunningTextBackgroundIsAsWideAsTheTextItsFrameWholeMillimetres) {
    // T+ fills its background to the exact text width and draws its frame rounded to whole mm.
    // A text is chosen whose width lies far enough from whole millimetres to tell them apart.
    const double k = 300 / 25.4;
    const int top = OutputRound(10 * k); // the cell's top edge, where the frame runs
    bool tried = false;
    for (const char* word : {"Abgasverlust", "Messung", "Kessel 3", "O2 Gehalt", "Zugmessung"}) {
        const QString text = QString::fromLatin1(word);
        OutputDocument filledDoc = CollectOutput({"TC255", "T+" + text});
        OutputDocument framedDoc = CollectOutput({"TDO", "T+" + text});
        PageRenderer r;
        r.Target = OutputTarget::Printer;
        const QImage filledImage = Draw(filledDoc, r, 300);
        const QImage framedImage = Draw(framedDoc, r, 300);
        const double w = QFontMetricsF(r.DeviceFont(), &filledImage).horizontalAdvance(text) / k;
        if (std::abs(w - OutputRound(w)) < 0.3) continue;
        tried = true;
        const int filled = OutputRound((10 + w) * k);              // first pixel right of the fill
        const int framed = OutputRound((10 + OutputRound(w)) * k); // the frame's right end
        const int y = OutputRound(10.25 * k);                      // above the letters
        EXPECT_EQ(filledImage.pixel(filled - 2, y), qRgb(255, 0, 0)) << word;
        EXPECT_EQ(filledImage.pixel(filled + 1, y), qRgb(255, 255, 255)) << word;
        EXPECT_TRUE(Dark(framedImage, framed - 1, top)) << word;
        EXPECT_FALSE(Dark(framedImage, framed + 2, top)) << word;
    }
    EXPECT_TRUE(tried);
}

TEST(Renderer, CellsOfWidthZero) {
    OutputDocument doc = CollectOutput({"ZE020   Arial", "TR000XXXXXXXX", "NL", "TL000XXXXXXXX"});
    PageRenderer r;
    r.Target = OutputTarget::Printer;
    const QImage image = Draw(doc, r, 96);
    const double k = 96 / 25.4;
    const double h = LineHeightOf(20);
    // TR 000: clipped away entirely. TL 000: as wide as its text, nothing cut.
    EXPECT_EQ(DarkPixels(image, QRect(0, OutputRound(10 * k), image.width(), OutputRound(h * k))),
              0);
    const QRect second(0, OutputRound((10 + h) * k), image.width(), OutputRound(h * k));
    EXPECT_GT(DarkPixels(image, second), 100);
    OutputDocument one = CollectOutput({"ZE020   Arial", "TL000XXXXXXXX"});
    OutputDocument wide = CollectOutput({"ZE020   Arial", "TL200XXXXXXXX"});
    PageRenderer r2, r3;
    r2.Target = r3.Target = OutputTarget::Printer;
    const QImage clipped = Draw(one, r2, 96);
    const QImage unclipped = Draw(wide, r3, 96);
    EXPECT_EQ(clipped, unclipped);
}

TEST(Renderer, StateAfterLinesAsDrawn) {
    // Each script is the footer of a page with an empty body; footers start at X = 10 and
    // Y = 297 - 10 = 287.
    struct Case {
        QStringList footer;
        double x, y;
    };
    const double h = LineHeightOf(10);
    const Case cases[] = {
        {{"YY10"}, 10, 20},
        {{"YY 10"}, 10, 20},
        {{"YY010"}, 10, 20},
        {{"YY012.5"}, 10, 22.5}, // the collector counts 12
        {{"X+02.5"}, 12.5, 287},
        {{"X-02.5"}, 8, 287}, // whole mm to the left
        {{"XX005,5"}, 15.5, 287},
        {{"XY01250300"}, 22.5, 40},
        {{"NL"}, 10, 287},
        {{"NL", "NL"}, 10, 287 + h}, // the first NL stays
        {{"T+", "NL"}, 10, 287 + h},
        {{"MP", "Y+010", "RP"}, 10, 287},
        {{"MT020"}, 10, 287}, // the collector set the margin already
        // The collector left the last margin, 20; ML shifts X by the change of the margin.
        {{"ML030", "X+050", "ML020"}, 70, 287},
        {{"LL01000500"}, 20, 60},
        {{"TDLROU", "TL010a"}, 20, 287},
    };
    for (const Case& c : cases) {
        OutputDocument doc = CollectOutput(QStringList{"F+"} + c.footer + QStringList{"F-"});
        PageRenderer r;
        r.Target = OutputTarget::Text;
        r.RenderPage(doc, 0, nullptr);
        EXPECT_DOUBLE_EQ(doc.CursorX, c.x) << c.footer.join(' ').toStdString();
        EXPECT_DOUBLE_EQ(doc.CursorY, c.y) << c.footer.join(' ').toStdString();
    }
}

TEST(Renderer, FrameFlagsAsDrawn) {
    struct Case {
        const char* td;
        bool left, right, top, bottom;
    };
    const Case cases[] = {
        {"TDLROU", 1, 1, 1, 1}, {"TD", 0, 0, 0, 0}, {"TDo", 0, 0, 1, 0}, {"tdlu", 1, 0, 0, 1}};
    for (const Case& c : cases) {
        OutputDocument doc = CollectOutput({"TDLROU", c.td});
        PageRenderer r;
        r.Target = OutputTarget::Text;
        r.RenderPage(doc, 0, nullptr);
        const SectionState& s = doc.Body();
        EXPECT_EQ(s.FrameLeft, c.left) << c.td;
        EXPECT_EQ(s.FrameRight, c.right) << c.td;
        EXPECT_EQ(s.FrameTop, c.top) << c.td;
        EXPECT_EQ(s.FrameBottom, c.bottom) << c.td;
    }
}

TEST(Renderer, HeaderUsesAMarginSetInTheBody) {
    OutputDocument doc = CollectOutput({"H+", "T+Kopf", "NL", "H-", "ML030", "T+Text"});
    const QStringList rows = TextImageOf(doc);
    const int top = OutputRound(10.0 / 297 * 70);
    EXPECT_EQ(rows[top].indexOf("Kopf"), OutputRound(30.0 / 210 * 100) - 1);
    EXPECT_EQ(rows[top + 1].indexOf("Text"), OutputRound(30.0 / 210 * 100) - 1);
}

TEST(Renderer, PicturesAreReadOncePerName) {
    QTemporaryDir dir;
    QImage green(20, 10, QImage::Format_RGB32);
    green.fill(Qt::green);
    ASSERT_TRUE(green.save(dir.filePath("pic.png")));
    QFile corrupt(dir.filePath("bad.png"));
    ASSERT_TRUE(corrupt.open(QIODevice::WriteOnly));
    corrupt.write("\x89PNG\r\n\x1a\nnot a picture at all");
    corrupt.close();
    // A bitmap header that claims 20000 x 20000 pixels (1.6 GB) without the pixels.
    QByteArray bmp("BM");
    auto le32 = [&](quint32 v) {
        for (int i = 0; i < 4; ++i)
            bmp.append(char((v >> (8 * i)) & 0xFF));
    };
    le32(54 + 20000u * 20000u * 3);
    le32(0);
    le32(54);
    le32(40);
    le32(20000);
    le32(20000);
    bmp.append("\x01\x00\x18\x00", 4);
    le32(0);
    le32(0);
    le32(2835);
    le32(2835);
    le32(0);
    le32(0);
    QFile hugePng(dir.filePath("huge.png"));
    ASSERT_TRUE(hugePng.open(QIODevice::WriteOnly));
    hugePng.write(HugePng());
    hugePng.close();
    QFile huge(dir.filePath("huge.bmp"));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    huge.write(bmp);
    huge.close();

    const QString pc = "PC04000200";
    OutputDocument doc =
        CollectOutput({pc + dir.filePath("pic.png"), "XX050", pc + dir.filePath("PIC.PNG"), "XX100",
                       pc + dir.filePath("missing.png"), "XX150", pc + dir.filePath("pic.png"),
                       "YY100", pc + dir.filePath("bad.png"), pc + dir.filePath("huge.bmp"),
                       pc + dir.filePath("huge.png")});
    PageRenderer r;
    r.Target = OutputTarget::Printer;
    const QImage image = Draw(doc, r, 96);
    const double k = 96 / 25.4;
    auto at = [&](double x, double y) {
        return image.pixel(OutputRound(x * k), OutputRound(y * k));
    };
    // The 40 x 20 mm box takes the 2:1 picture whole.
    EXPECT_EQ(at(30, 20), qRgb(0, 255, 0));
    EXPECT_EQ(at(80, 20), qRgb(0, 255, 0));      // same name in other case: not read again
    EXPECT_EQ(at(130, 20), qRgb(255, 255, 255)); // missing: nothing
    EXPECT_EQ(at(180, 20), qRgb(0, 255, 0));     // read again after the missing one
    // pic, (PIC not read), pic again, bad, the two huge ones; the missing file is not read.
    EXPECT_EQ(r.PictureLoads(), 5);
}

TEST(Renderer, PictureKeepsItsAspectRatioCentredInTheBox) {
    QTemporaryDir dir;
    QImage tall(10, 40, QImage::Format_RGB32);
    tall.fill(Qt::blue);
    ASSERT_TRUE(tall.save(dir.filePath("tall.png")));
    OutputDocument doc = CollectOutput({"PC04000200" + dir.filePath("tall.png")});
    PageRenderer r;
    r.Target = OutputTarget::Printer;
    const QImage image = Draw(doc, r, 254); // 10 pixels per mm
    // 20 mm high, so 5 mm wide, centred: x from 10 + 17.5 to 10 + 22.5 mm.
    EXPECT_EQ(image.pixel(300, 200), qRgb(0, 0, 255));
    EXPECT_EQ(image.pixel(272, 200), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(328, 200), qRgb(255, 255, 255));
}

TEST(Renderer, BarcodesDrawOnlyWhatTheSetCarries) {
    struct Case {
        const char* bp;
        const char* bc;
        bool drawn;
    };
    const Case cases[] = {{"BP0110040", "BCKURIM-39", true},
                          {"BP0410040", "BC1234", true},
                          {"BP0410040", "BC12a4", false},
                          {"BP0210040", "BCabc", false},
                          {"BP9910040", "BCHallo", false}}; // type limited to 4: set C
    for (const Case& c : cases) {
        OutputDocument doc = CollectOutput({c.bp, c.bc});
        PageRenderer r;
        r.Target = OutputTarget::Printer;
        const QImage image = Draw(doc, r, 96);
        const int n = DarkPixels(image, QRect(0, 0, 400, 100));
        EXPECT_EQ(n > 0, c.drawn) << c.bp << " " << c.bc;
    }
}

TEST(Renderer, HostileScriptsStillRender) {
    const QStringList hostile{"QQ unknown command",
                              "XY-9999999999",
                              "LH99999999",
                              "YY99999999",
                              "LV-99999",
                              "XY00000000",
                              "ZE999bIU NoSuchFontAnywhere",
                              "T+huge",
                              "ZE000   ",
                              "T+tiny",
                              "ZE01",
                              "TL999" + QString(300, 'W'),
                              "RE999999",
                              "RF-99-99",
                              "LW999D",
                              "LH100",
                              "LW-05",
                              "RA-9999999999",
                              "LP999",
                              "XY01000100",
                              "BP04",
                              "BC" + QString(5000, '7'),
                              "BP01",
                              QString::fromUtf8("BCäöü€"),
                              "BP0199999",
                              "BC1",
                              "PC99999999/dev/zero",
                              "PC00100010/",
                              "TC$FFFFFFFFFF",
                              QString("T+") + QChar(0) + QChar(0x7) + QChar(0xFFFF),
                              "EMAM9x",
                              "PN",
                              "NL",
                              "MT-500",
                              "ML99999",
                              "T+far away",
                              "MB-1000"};
    OutputDocument doc = CollectOutput(hostile);
    for (OutputTarget target : {OutputTarget::Preview, OutputTarget::Printer, OutputTarget::Text}) {
        PageRenderer r;
        r.Target = target;
        QElapsedTimer t;
        t.start();
        if (target == OutputTarget::Text)
            r.RenderPage(doc, 0, nullptr);
        else
            Draw(doc, r, target == OutputTarget::Printer ? 300 : 96);
        EXPECT_LT(t.elapsed(), 5000);
        EXPECT_LT(r.TextImage.size(), 2000);
    }
}

TEST(Renderer, MultiPagePdfLooksLikeThePages) {
    QTemporaryDir dir;
    OutputDocument doc;
    QStringList script{"TITest", "H+", "ZE012b  Arial", "T+Titel",
                       "NL",     "H-", "ZE008   Arial", "TDLROU"};
    for (int i = 0; i < 150; ++i)
        script << "TR010" + QString::number(i) << "TL040Zeile"
               << "NL";
    for (const QString& l : script)
        doc.AddLine(l);
    ASSERT_EQ(doc.PageCount(), 3);
    PageRenderer r;
    const QString pdf = dir.filePath("out.pdf");
    std::vector<int> pages;
    QString error;
    ASSERT_TRUE(WritePdf(doc, r, pdf, &error, [&](int p, int) {
        pages.push_back(p);
        return true;
    })) << error.toStdString();
    EXPECT_EQ(pages, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(r.Target, OutputTarget::Preview);
    QProcess info;
    info.start("pdfinfo", {pdf});
    ASSERT_TRUE(info.waitForFinished(20000));
    const QString out = QString::fromLocal8Bit(info.readAllStandardOutput());
    EXPECT_TRUE(out.contains(QRegularExpression("Pages:\\s+3"))) << out.toStdString();
    EXPECT_TRUE(out.contains("595 x 842 pts (A4)")) << out.toStdString(); // A4 in points
    // A cancelled run leaves the complete file of before.
    const QByteArray before = [&] {
        QFile f(pdf);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    EXPECT_FALSE(WritePdf(doc, r, pdf, &error, [](int p, int) { return p < 1; }));
    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
}
