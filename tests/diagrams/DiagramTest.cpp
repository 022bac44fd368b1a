// The diagram's geometry, the one pass over the table, and the picture it paints.
#include "diagrams/Diagram.h"
#include "diagrams/DiagramTestTables.h"
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

namespace {

const ProfileEntry O2 = DiagramTestEntry(1, "O2", 0, 25, 0x0000FF);
const ProfileEntry CO2 = DiagramTestEntry(2, "CO2", 0, 25, 0xFF0000);

std::vector<double> Values(const std::vector<DiagramTick>& ticks) {
    std::vector<double> v;
    for (const DiagramTick& t : ticks)
        v.push_back(t.value);
    return v;
}

QStringList Texts(const std::vector<DiagramTimeLabel>& labels) {
    QStringList t;
    for (const DiagramTimeLabel& l : labels)
        t << l.text;
    return t;
}

class DiagramTable : public ::testing::Test {
protected:
    QTemporaryDir dir;
    DbfTable table;
    QString path() const { return dir.filePath("MESSUNG.DBF"); }
    void Make(const std::vector<DiagramTestRow>& rows, int version = 4) {
        WriteDiagramTestTable(path(), rows, version);
        table.SetReadOnly(true);
        table.OpenPath(path());
    }
    DiagramLayout Draw(const std::vector<ProfileEntry>& entries, int scale, int page, int w = 635,
                       int h = 353) {
        DiagramLayout l = LayoutDiagram(entries, w, h, scale, page);
        ReadDiagramCurves(l, table);
        return l;
    }
};

} // namespace

TEST(DiagramLayout, FiveMinutesOnA635By353BoxWithTwoScales) {
    const DiagramLayout l = LayoutDiagram({O2, CO2}, 635, 353, 0, 1);
    EXPECT_EQ(l.plotLeft, 60);
    EXPECT_DOUBLE_EQ(l.columnWidth, 28.75); // not widened
    EXPECT_EQ(Texts(l.timeLabels).mid(0, 5), QStringList({"0,0", "0,3", "0,5", "0,8", "1,0"}));
    ASSERT_EQ(l.timeLabels.size(), 20u); // 60 + 20 x 28.75 = 635 lies outside the picture
    EXPECT_DOUBLE_EQ(l.timeLabels.back().value, 4.75);
    EXPECT_EQ(l.verticalLines.size(), 20u);
    EXPECT_EQ(l.horizontalLines.size(), 10u); // 20, 51.3, ... 301.7: H - 20 is the border

    // The pixel step (353 - 40) / 10 = 31.3 is kept: ten ticks from Von at the bottom, the top
    // (Bis) left to label and unit.
    const DiagramColumn& c = l.columns[1];
    EXPECT_EQ(c.left, 30);
    EXPECT_DOUBLE_EQ(c.pixelStep, 31.3);
    EXPECT_EQ(Values(c.ticks), std::vector<double>({0, 2.5, 5, 7.5, 10, 12.5, 15, 17.5, 20, 22.5}));
    EXPECT_DOUBLE_EQ(c.ticks[0].y, 333);
    EXPECT_EQ(c.ticks[1].text, "2,50"); // Bis 25: two decimals
    EXPECT_NEAR(c.ticks[9].y, 333 - 9 * 31.3, 1e-9);
}

TEST(DiagramLayout, NarrowColumnsAreWidenedTwiceAndLabelsKeepThePageStart) {
    // (180 - 60) / 20 = 6 pixels: lines every 24 pixels, a label every 4 divisions.
    const DiagramLayout l = LayoutDiagram({O2, CO2}, 180, 353, 0, 3);
    EXPECT_DOUBLE_EQ(l.columnWidth, 24);
    EXPECT_DOUBLE_EQ(l.labelStep, 1);
    EXPECT_EQ(Texts(l.timeLabels), QStringList({"10", "11", "12", "13", "14"}));
    EXPECT_DOUBLE_EQ(l.verticalLines[1] - l.verticalLines[0], 24);
    // Widened once only: "24 h" on a 300-pixel box without scales has 12.5-pixel columns.
    const DiagramLayout day = LayoutDiagram({}, 300, 353, 6, 2);
    EXPECT_DOUBLE_EQ(day.columnWidth, 25);
    EXPECT_EQ(Texts(day.timeLabels).mid(0, 3), QStringList({"24", "26", "28"}));
}

TEST(DiagramLayout, TheLastColumnEndsAtTheRightEdgeWithoutALabelThere) {
    // N columns fill the plot exactly: no line and no label at W, however W / N rounds.
    const struct {
        std::vector<ProfileEntry> entries;
        int width, scale, lines;
    } cases[] = {
        {{}, 490, 1, 15},   // "30 min": 490 / 15
        {{O2}, 995, 1, 15}, // 965 / 15 behind one scale
        {{}, 245, 1, 15},   // 16.33-pixel columns
        {{O2, CO2}, 635, 0, 20},
    };
    for (const auto& c : cases) {
        const DiagramLayout l = LayoutDiagram(c.entries, c.width, 353, c.scale, 1);
        SCOPED_TRACE(c.width);
        EXPECT_EQ(l.verticalLines.size(), size_t(c.lines));
        EXPECT_EQ(l.timeLabels.size(), size_t(c.lines));
        EXPECT_LT(std::lround(l.timeLabels.back().x), c.width - 10);
    }
}

TEST(DiagramLayout, ScalesAsDrawn) {
    struct Case {
        double von, bis;
        double wantVon, wantBis;
        int decimals;
    } cases[] = {
        {0, 0, 0, 1, 3},      // no upper end: 0..1
        {-10, -5, -10, 1, 3}, // a negative upper end becomes 1
        {5, 5, 5, 6, 3},      // no height: one unit high
        {0.5, 0.0000001, 0.5, 1, 3},
        {0, 1000, 0, 1000, 0},
        {0, 100, 0, 100, 1},
        {-10, 10, -10, 10, 2},
        {1e20, 1e20, 1e20, 1e20 + 1, 0}, // + 1 is lost: still drawn one unit high
    };
    for (const Case& c : cases) {
        const EntryScale s = EffectiveScale(DiagramTestEntry(1, "O2", c.von, c.bis));
        SCOPED_TRACE(QString("%1..%2").arg(c.von).arg(c.bis).toStdString());
        EXPECT_EQ(s.von, c.wantVon);
        EXPECT_EQ(s.bis, c.wantBis);
        EXPECT_EQ(s.decimals, c.decimals);
        EXPECT_TRUE(s.height != 0 && std::isfinite(s.height));
    }
    // The labels of -10..-5 run from -10 in steps of 1.1.
    const DiagramLayout l = LayoutDiagram({DiagramTestEntry(1, "O2", -10, -5)}, 635, 353, 0, 1);
    EXPECT_EQ(l.columns[0].ticks[1].text, "-8,900");
}

TEST(DiagramLayout, EmptyLabelTakesNoColumnAndEmptyProfileGivesTheGridTheWidth) {
    const DiagramLayout l = LayoutDiagram({DiagramTestEntry(1, "", 0, 25), CO2}, 635, 353, 2, 1);
    EXPECT_EQ(l.plotLeft, 30);
    EXPECT_FALSE(l.columns[0].labelled);
    EXPECT_TRUE(l.columns[0].ticks.empty());
    EXPECT_EQ(l.columns[1].left, 0);
    EXPECT_EQ(LayoutDiagram({}, 635, 353, 2, 1).plotLeft, 0);
    // Nine entries: the first eight are drawn.
    EXPECT_EQ(LayoutDiagram(std::vector<ProfileEntry>(9, O2), 635, 353, 2, 1).plotLeft, 240);
}

TEST(DiagramLayout, LowPicturesDoubleTheTickStep) {
    // (180 - 40) / 10 = 14: doubled to 28 with the value step, five ticks above 34.
    const DiagramLayout l = LayoutDiagram({O2}, 635, 180, 0, 1);
    EXPECT_DOUBLE_EQ(l.columns[0].pixelStep, 28);
    EXPECT_EQ(Values(l.columns[0].ticks), std::vector<double>({0, 5, 10, 15, 20}));
    // The horizontal grid is never widened.
    EXPECT_EQ(l.horizontalLines.size(), 10u);
}

TEST(DiagramLayout, TimeScaleChoices) {
    EXPECT_EQ(EffectiveTimeScale(-1), 0);
    EXPECT_EQ(EffectiveTimeScale(7), 0);
    EXPECT_EQ(EffectiveTimeScale(6), 6);
    EXPECT_EQ(FindTimeScale("60 min"), 2);
    EXPECT_EQ(FindTimeScale("24H"), 6);
    EXPECT_EQ(FindTimeScale("3 h"), -1);
    EXPECT_EQ(LayoutDiagram({}, 635, 353, 9, 1).timeScale, 0);
}

TEST_F(DiagramTable, PageTwoOfThirtyMinutesStartsWithTheRowThatReaches1800Seconds) {
    Make(DiagramTestRamp(100, 60)); // row i lies at 60 x i seconds (the first DAUER is not used)
    const DiagramLayout l = Draw({O2, CO2}, 1, 2);
    EXPECT_EQ(l.timeLabels.front().text, "30");
    const DiagramCurve& c = l.curves[0];
    ASSERT_FALSE(c.samples.empty());
    EXPECT_DOUBLE_EQ(c.samples.front().seconds, 1800);
    EXPECT_DOUBLE_EQ(c.samples.front().value, 30);
    EXPECT_DOUBLE_EQ(c.points.front().x(), 60); // at the plot's left edge
    // The first row beyond the page is the last one read: the line towards it leaves the page.
    EXPECT_DOUBLE_EQ(c.samples.back().seconds, 3600);
    EXPECT_DOUBLE_EQ(c.points.back().x(), 635);
    EXPECT_EQ(c.samples.size(), 31u);
    // Value 30 on 0..25 lies above the plot area: drawn there, not clamped.
    EXPECT_DOUBLE_EQ(c.points.front().y(), 333 - std::round(30.0 / 25 * 313));
}

TEST_F(DiagramTable, OnePassStopsAfterThePageAndPagesBeyondTheEndCostOnePass) {
    Make(DiagramTestRamp(1000, 1));
    // "5 min", page 1: rows at 0..300 s, the row at 300 s is the last one read.
    EXPECT_EQ(ReadDiagramRows(table, {1}, 0, 300).rowsRead, 301);
    const DiagramLayout far = Draw({O2}, 0, 99);
    EXPECT_TRUE(far.curves[0].points.empty());
    EXPECT_EQ(ReadDiagramRows(table, {1}, 98 * 300, 300).rowsRead, 1000);
    // No curve, no reading (and no unit comparison).
    EXPECT_EQ(ReadDiagramRows(table, {}, 0, 300).rowsRead, 0);
}

TEST_F(DiagramTable, DauerZeroPutsEveryRowOnTheLeftEdgeOfPageOne) {
    Make(DiagramTestRamp(50, 0));
    const DiagramLayout one = Draw({O2}, 2, 1);
    ASSERT_EQ(one.curves[0].points.size(), 50u);
    for (const QPointF& p : one.curves[0].points)
        EXPECT_EQ(p.x(), 30);
    EXPECT_TRUE(Draw({O2}, 2, 2).curves[0].points.empty());
}

TEST_F(DiagramTable, ValuesWithoutAFieldLieAtZero) {
    Make(DiagramTestRamp(10, 60), 1); // version 1: no QA
    // Qa on a table without QA, an unlabelled entry, Messwert 0 and one beyond the list.
    const DiagramLayout l =
        Draw({DiagramTestEntry(13, "Qa", 0, 100), DiagramTestEntry(1, "", 0, 10),
              DiagramTestEntry(0, "-", 0, 10), DiagramTestEntry(40, "?", 0, 10)},
             2, 1);
    ASSERT_EQ(l.curves.size(), 4u);
    for (int i : {0, 2, 3})
        for (const QPointF& p : l.curves[size_t(i)].points)
            EXPECT_EQ(p.y(), 333) << "curve " << i;
    // The unlabelled entry's curve is drawn with its own scale.
    EXPECT_EQ(l.curves[1].points[5].y(), 333 - std::round(5.0 / 10 * 313));

    std::vector<DiagramTestRow> withQa(3);
    withQa[1].qa = 50;
    Make(withQa, 2); // QA present
    EXPECT_EQ(Draw({DiagramTestEntry(13, "Qa", 0, 100)}, 0, 1).curves[0].samples[1].value, 50);
}

TEST_F(DiagramTable, MixedUnitsOnlyWhenTheDifferingRowIsRead) {
    struct Case {
        int version;
        int differingRow; // at 60 s per row
        QString unit, bezug;
        int scale;
        bool mixed;
    } cases[] = {
        {3, 20, "mg/m3", "", 2, true},  // 1200 s: on page 1 of "60 min"
        {3, 80, "mg/m3", "", 2, false}, // 4800 s: beyond the page's right edge
        {3, 80, "mg/m3", "", 6, true},  // on page 1 of "24 h"
        {4, 20, "ppm", "3", 2, true},   // same unit, other reference
        {2, 20, "mg/m3", "", 2, false}, // a version-2 table has no unit markers
    };
    for (const Case& c : cases) {
        std::vector<DiagramTestRow> rows = DiagramTestRamp(100, 60);
        rows[size_t(c.differingRow)].unit = c.unit;
        rows[size_t(c.differingRow)].bezug = c.bezug;
        Make(rows, c.version);
        SCOPED_TRACE(c.differingRow);
        EXPECT_EQ(Draw({O2}, c.scale, 1).mixedUnits, c.mixed);
        EXPECT_FALSE(Draw({}, c.scale, 1).mixedUnits); // no curve, no comparison
        table.Close();
    }
}

TEST_F(DiagramTable, AMissingFieldDrawsNoCurveAndTheOthersAreDrawn) {
    std::vector<DbfField> noCo2;
    for (const DbfField& f : DiagramTestFields(4))
        if (f.name != "CO2") noCo2.push_back(f);
    WriteDiagramTestTable(path(), DiagramTestRamp(3, 1), 4, noCo2);
    table.OpenPath(path());
    // The entry lacking its field is named by its label, an unlabelled one by its value's name.
    const DiagramLayout l = Draw({O2, CO2, DiagramTestEntry(2, "", 0, 25)}, 0, 1);
    EXPECT_EQ(l.missing, QStringList({"CO2", "CO2"}));
    ASSERT_EQ(l.curves.size(), 3u);
    EXPECT_EQ(l.curves[0].points.size(), 3u);
    EXPECT_TRUE(l.curves[1].points.empty());
    EXPECT_TRUE(Draw({O2}, 0, 1).missing.isEmpty());

    // Without DAUER there is no time axis: that stays the table layer's error.
    std::vector<DbfField> noDauer;
    for (const DbfField& f : DiagramTestFields(4))
        if (f.name != "DAUER") noDauer.push_back(f);
    table.Close();
    WriteDiagramTestTable(path(), DiagramTestRamp(3, 1), 4, noDauer);
    table.OpenPath(path());
    DiagramLayout bad = LayoutDiagram({O2}, 635, 353, 0, 1);
    EXPECT_THROW(ReadDiagramCurves(bad, table), TableError);
}

TEST_F(DiagramTable, EmptyCellsAreReadAsGaps) {
    WriteDiagramTestTable(path(), DiagramTestRamp(6, 10));
    {
        DbfTable t;
        t.OpenPath(path());
        for (int p : {2, 3}) {
            t.GoToPosition(p);
            t.Edit();
            t.SetNull("O2");
            t.Post();
        }
    }
    table.OpenPath(path());
    const DiagramLayout l = Draw({O2, DiagramTestEntry(0, "-", 0, 1)}, 0, 1);
    std::vector<bool> empty;
    for (const DiagramSample& s : l.curves[0].samples)
        empty.push_back(s.empty);
    EXPECT_EQ(empty, std::vector<bool>({false, false, true, true, false, false}));
    for (const DiagramSample& s : l.curves[1].samples) // a flat line has no empty cells
        EXPECT_FALSE(s.empty);
}

TEST_F(DiagramTable, HostileEntriesAndDurationsDrawCompletely) {
    std::vector<DiagramTestRow> rows = DiagramTestRamp(200, 1);
    rows[10].dauer = -5000;
    rows[20].dauer = 1e9;
    rows[30].o2 = 99999999;
    Make(rows);
    const std::vector<ProfileEntry> entries{
        DiagramTestEntry(1, "O2", -1e300, 1e300, 0x7FFFFFFF), DiagramTestEntry(1, "O2", 1e20, 1e20),
        DiagramTestEntry(-3, "x", 0, 1, -1), DiagramTestEntry(99, "y", 5, -5),
        DiagramTestEntry(1, "O2", 0, 1e-300)};
    for (int page : {1, 2, 99})
        for (QSize size : {QSize(635, 353), QSize(10, 10), QSize(1, 300), QSize(400, 1)}) {
            DiagramLayout l = Draw(entries, 0, page, size.width(), size.height());
            for (const DiagramCurve& c : l.curves)
                for (const QPointF& p : c.points)
                    ASSERT_TRUE(std::isfinite(p.x()) && std::isfinite(p.y()));
            QImage image(std::max(1, l.width), std::max(1, l.height), QImage::Format_RGB32);
            QPainter painter(&image);
            PaintDiagram(painter, l);
        }
}

// --- The picture ----------------------------------------------------------------------------

namespace {

QImage Paint(const DiagramLayout& l, bool german = true) {
    QImage image(l.width, l.height, QImage::Format_RGB32);
    image.fill(Qt::magenta); // anything left unpainted shows
    QPainter p(&image);
    PaintDiagram(p, l, german);
    return image;
}

QRgb At(const QImage& i, int x, int y) {
    return i.pixel(x, y) & 0xFFFFFF;
}

} // namespace

TEST(DiagramPicture, WindowsRectangleAndLineRules) {
    const DiagramLayout l = LayoutDiagram({O2, CO2}, 635, 353, 0, 1);
    const QImage i = Paint(l);
    const QRgb face = DiagramButtonFace().rgb() & 0xFFFFFF, silver = 0xC0C0C0;
    // Every pixel is painted.
    for (int y = 0; y < i.height(); ++y)
        for (int x = 0; x < i.width(); ++x)
            ASSERT_NE(At(i, x, y), 0xFF00FFu) << x << "," << y;
    // Plot area (60,20)-(635,334): right border in the last column, bottom border at y 333.
    EXPECT_EQ(At(i, 634, 100), 0u);
    EXPECT_EQ(At(i, 300, 333), 0u);
    EXPECT_EQ(At(i, 300, 334), face);
    EXPECT_EQ(At(i, 300, 19), face);
    // A division line from y 20 to 333, its end point not drawn (the border stays black).
    const int x1 = int(std::lround(60 + 28.75));
    EXPECT_EQ(At(i, x1, 100), silver);
    EXPECT_EQ(At(i, x1, 332), silver);
    EXPECT_EQ(At(i, x1, 333), 0u);
    EXPECT_EQ(At(i, x1 + 1, 100), 0xFFFFFFu);
    // The bottom tick of the O2 column: 30 pixels in its colour from x 0, the 31st is not its.
    EXPECT_EQ(At(i, 0, 333), 0xFF0000u); // 0x0000FF is red as a Windows colour
    EXPECT_EQ(At(i, 29, 333), 0xFF0000u);
    EXPECT_EQ(At(i, 30, 333), 0x0000FFu); // the CO2 column (0xFF0000: blue)
}

TEST_F(DiagramTable, CurvesAndTheWarningInThePicture) {
    std::vector<DiagramTestRow> rows = DiagramTestRamp(30, 60);
    rows[5].unit = "mg/m3";
    Make(rows);
    DiagramLayout l = Draw({DiagramTestEntry(1, "O2", 0, 100, 0x00FF00)}, 2, 1);
    ASSERT_TRUE(l.mixedUnits);
    const QImage i = Paint(l);
    // The warning: red on yellow at (plotLeft, 2).
    bool yellow = false, red = false;
    for (int x = 30; x < 300; ++x)
        for (int y = 2; y < 18; ++y) {
            yellow |= At(i, x, y) == 0xFFFF00u;
            red |= At(i, x, y) == 0xFF0000u;
        }
    EXPECT_TRUE(yellow && red);
    // The curve passes through its fifth point in green.
    const QPointF p = l.curves[0].points[5];
    EXPECT_EQ(At(i, int(p.x()), int(p.y())), 0x00FF00u);
    // The English warning is another text; without mixed units nothing is yellow.
    l.mixedUnits = false;
    const QImage plain = Paint(l);
    for (int x = 0; x < plain.width(); ++x)
        ASSERT_NE(At(plain, x, 8), 0xFFFF00u);
    EXPECT_NE(MixedUnitsMessage(true), MixedUnitsMessage(false));
}

TEST(DiagramPicture, AGapBreaksTheCurveAndAMissingEntryIsNamedInTheTopBand) {
    // Points every 20 pixels along y 150; the third and fourth cells are empty.
    DiagramLayout l = LayoutDiagram({DiagramTestEntry(1, "", 0, 100, 0x00FF00)}, 300, 200, 0, 1);
    DiagramCurve c;
    c.color = QColor(0, 0xFF, 0);
    for (int i = 0; i < 8; ++i) {
        c.samples.push_back({double(i), 50, i == 2 || i == 3});
        c.points.push_back(QPointF(40 + 20 * i, 150));
    }
    l.curves.push_back(c);
    l.missing << "SO2";
    const QImage i = Paint(l);
    const auto green = [&](int x) { return At(i, x, 150) == 0x00FF00u; };
    EXPECT_TRUE(green(50));   // between the first two values
    EXPECT_FALSE(green(70));  // towards the empty cell
    EXPECT_FALSE(green(90));  // between the two empty cells
    EXPECT_FALSE(green(110)); // from the empty cell to the next value
    EXPECT_TRUE(green(130));  // the new segment
    // The top band names the entry; without it the band is plain.
    const auto inked = [](const QImage& image) {
        int n = 0;
        for (int y = 2; y < 18; ++y)
            for (int x = 0; x < image.width(); ++x)
                n += At(image, x, y) != (DiagramButtonFace().rgb() & 0xFFFFFF);
        return n;
    };
    EXPECT_GT(inked(i), 20);
    l.missing.clear();
    EXPECT_EQ(inked(Paint(l)), 0);
    EXPECT_EQ(MissingFieldsMessage({"SO2", "Qa"}, true), "Nicht in der Tabelle: SO2, Qa");
}

TEST(DiagramPicture, DenseCurvesCoverThePixelsOfEveryPoint) {
    // Many points per pixel column, zigzagging: the picture equals the line through all of them.
    DiagramLayout l = LayoutDiagram({DiagramTestEntry(1, "", 0, 100, 0x00FF00)}, 300, 200, 6, 1);
    DiagramCurve c;
    c.color = QColor(0, 0xFF, 0);
    for (int i = 0; i < 2000; ++i) {
        c.points.push_back(QPointF(20 + i / 8, 100 + ((i * 37) % 23) - (i % 3 ? 0 : 60)));
        c.samples.push_back({double(i), 0, false});
    }
    l.curves.push_back(c);
    QImage got(300, 200, QImage::Format_RGB32), want(300, 200, QImage::Format_RGB32);
    {
        QPainter p(&got);
        PaintDiagram(p, l);
    }
    l.curves.clear();
    {
        QPainter p(&want);
        PaintDiagram(p, l);
        p.setPen(QPen(c.color, 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        p.drawPolyline(QPolygonF(QList<QPointF>(c.points.begin(), c.points.end())));
    }
    EXPECT_TRUE(got == want);
}
