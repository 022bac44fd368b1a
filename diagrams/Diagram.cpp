#include "diagrams/Diagram.h"
#include "app/Utils.h"
#include "tables/DbfTable.h"
#include "tables/MeasurementTable.h"
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cmath>

const std::array<TimeScale, 7> TimeScales{{
    {"5 min", 20, 0.25, 15, "min"},
    {"30 min", 15, 2, 120, "min"},
    {"60 min", 20, 3, 180, "min"},
    {"2 h", 20, 0.1, 360, "Std"},
    {"5 h", 10, 0.5, 1800, "Std"},
    {"10 h", 20, 0.5, 1800, "Std"},
    {"24 h", 24, 1, 3600, "Std"},
}};

int EffectiveTimeScale(int chosen) {
    return chosen < 0 || chosen >= int(TimeScales.size()) ? 0 : chosen;
}

int FindTimeScale(const QString& text) {
    const auto squeeze = [](QString s) { return s.remove(QLatin1Char(' ')).toLower(); };
    const QString want = squeeze(text);
    for (size_t i = 0; i < TimeScales.size(); ++i)
        if (squeeze(QString::fromLatin1(TimeScales[i].text)) == want) return int(i);
    return -1;
}

EntryScale EffectiveScale(const ProfileEntry& entry) {
    EntryScale s;
    const double von = std::isfinite(entry.Von) ? entry.Von : 0;
    double bis = std::isfinite(entry.Bis) ? entry.Bis : 0;
    s.decimals = bis >= 1000 ? 0 : bis >= 100 ? 1 : bis >= 10 ? 2 : 3;
    if (bis < 0.000001) bis = 1.0; // also zero and negative upper ends
    if (bis == von) bis = von + 1;
    s.von = von;
    s.bis = bis;
    const double height = bis - von;
    s.height = height != 0 && std::isfinite(height) ? height : 1;
    return s;
}

QString DiagramFieldName(int messwert) {
    static const char* const names[kDiagramLastValue + 1] = {
        "", "O2", "CO2", "CO", "NO", "NO2", "NOX", "SO2", "TL", "TG", "LAMBDA", "ETA", "P", "QA"};
    return messwert >= 1 && messwert <= kDiagramLastValue ? QString::fromLatin1(names[messwert])
                                                          : QString();
}

QColor DiagramButtonFace() {
    return QColor(0xF0, 0xF0, 0xF0);
}

// --- Reading ----------------------------------------------------------------------------------

std::vector<ProfileEntry> ReadProfile(const QString& name, const QString& path) {
    DbfTable profiles;
    OpenProfileTable(profiles, QStringLiteral("PRIMARY"), path);
    SelectProfile(profiles, name);
    return ReadProfileEntries(profiles);
}

// --- Geometry -------------------------------------------------------------------------------

namespace {

// Far enough outside any picture that a clipped line looks the same, near enough that the
// painter's fixed-point arithmetic never overflows.
constexpr double kFar = 1e7;

double Finite(double v) {
    if (std::isnan(v)) return 0;
    return std::clamp(v, -kFar, kFar);
}

} // namespace

QPointF DiagramLayout::PointOf(const DiagramSample& sample, const EntryScale& scale) const {
    const double x = (sample.seconds - pageStart) / pageLength * PlotWidth() + plotLeft;
    const double y =
        (height - 20) - std::round((sample.value - scale.von) / scale.height * (height - 40));
    return {Finite(std::round(x)), Finite(y)};
}

DiagramLayout LayoutDiagram(const std::vector<ProfileEntry>& entries, int width, int height,
                            int timeScale, int page) {
    DiagramLayout l = LayoutDiagram(entries, width, height,
                                    TimeScales[size_t(EffectiveTimeScale(timeScale))], page);
    l.timeScale = EffectiveTimeScale(timeScale);
    return l;
}

DiagramLayout LayoutDiagram(const std::vector<ProfileEntry>& entries, int width, int height,
                            const TimeScale& s, int page) {
    DiagramLayout l;
    l.width = std::max(0, width);
    l.height = std::max(0, height);
    const int W = l.width, H = l.height;
    l.page = page;
    l.entries.assign(entries.begin(),
                     entries.begin() + std::min<size_t>(entries.size(), kDiagramMaxEntries));

    // Scale columns, left to right in profile order.
    int plotLeft = 0;
    for (const ProfileEntry& e : l.entries) {
        DiagramColumn c;
        c.entry = e;
        c.scale = EffectiveScale(e);
        c.left = plotLeft;
        c.labelled = !e.Bezeichnung.isEmpty();
        c.valueStep = c.scale.height / 10;
        c.pixelStep = (H - 40) / 10.0;
        if (c.pixelStep < 15) {
            c.valueStep *= 2;
            c.pixelStep *= 2;
        }
        if (c.labelled) {
            // The bottom tick carries Von; the top of the plot (Bis) has none, label and unit
            // take its place. A picture too low for a positive step gets one tick.
            double y = H - 20;
            for (int k = 0; k < 10; ++k) {
                const double value = c.scale.von + k * c.valueStep;
                c.ticks.push_back({y, value, FormatFixed(0, c.scale.decimals, value)});
                y -= c.pixelStep;
                if (y < 34) break;
            }
            plotLeft += 30;
        }
        l.columns.push_back(std::move(c));
    }
    l.plotLeft = plotLeft;

    // Grid and time axis. Columns narrower than 15 pixels are widened twice at most, the label
    // step with them.
    const double plotWidth = W - plotLeft;
    l.columnWidth = plotWidth / s.divisions;
    l.labelStep = s.labelStep;
    int widened = 1;
    for (int i = 0; i < 2 && l.columnWidth < 15; ++i) {
        l.columnWidth *= 2;
        l.labelStep *= 2;
        widened *= 2;
    }
    l.labelDecimals = l.labelStep < 1 ? 1 : 0;
    const double firstLabel = double(page - 1) * s.divisions * s.labelStep;
    if (l.columnWidth > 0) {
        for (int k = 0;; ++k) {
            // Divided last, so that the line after the last column lands exactly on W (k steps
            // of a rounded column width can end a hair before it and put a label there).
            const double x = plotLeft + double(k) * widened * plotWidth / s.divisions;
            if (x >= W) break;
            l.verticalLines.push_back(x);
            const double t = firstLabel + k * l.labelStep;
            l.timeLabels.push_back({x, t, FormatFixed(0, l.labelDecimals, t)});
        }
    }
    const double rowStep = (H - 40) / 10.0; // never widened
    if (rowStep > 0)
        for (int k = 0;; ++k) {
            const double y = 20 + k * rowStep;
            if (y >= H - 20) break;
            l.horizontalLines.push_back(y);
        }

    l.pageLength = s.PageSeconds();
    l.pageStart = double(page - 1) * l.pageLength;
    l.pageOffset = double(page - 1) * plotWidth;
    return l;
}

namespace {

void PlaceCurves(DiagramLayout& l, DiagramRows rows, const std::vector<int>& messwerte) {
    l.version = rows.version;
    l.mixedUnits = rows.mixedUnits;
    for (int i : rows.missing)
        l.missing << EntryName(l.entries[size_t(i)]);
    for (size_t i = 0; i < messwerte.size(); ++i) {
        DiagramCurve c;
        c.entryIndex = int(i);
        c.color = ProfileColor(l.entries[i].Farbe);
        c.samples = std::move(rows.curves[i]);
        c.points.reserve(c.samples.size());
        for (const DiagramSample& sample : c.samples)
            c.points.push_back(l.PointOf(sample, l.columns[i].scale));
        l.curves.push_back(std::move(c));
    }
    l.curvesRead = true;
}

// A plot area without width shows no curve: nothing is read for it.
std::vector<int> CurveValues(const DiagramLayout& l) {
    std::vector<int> messwerte;
    if (l.PlotWidth() > 0)
        for (const ProfileEntry& e : l.entries)
            messwerte.push_back(e.Messwert);
    return messwerte;
}

} // namespace

void ReadDiagramCurves(DiagramLayout& l, DbfTable& table) {
    l.curves.clear();
    l.missing.clear();
    l.mixedUnits = false;
    const std::vector<int> messwerte = CurveValues(l);
    PlaceCurves(l, ReadDiagramRows(table, messwerte, l.pageStart, l.pageLength), messwerte);
}

void ReadDiagramCurves(DiagramLayout& l, const DiagramRowSource& source) {
    l.curves.clear();
    l.missing.clear();
    l.mixedUnits = false;
    const std::vector<int> messwerte = CurveValues(l);
    PlaceCurves(l, ReadDiagramRows(source, messwerte, l.pageStart, l.pageLength), messwerte);
}

// --- Painting -------------------------------------------------------------------------------

namespace {

// Rectangles as the Windows rules give them: right and bottom just outside.
void Fill(QPainter& p, int left, int top, int right, int bottom, const QColor& color) {
    if (right > left && bottom > top)
        p.fillRect(QRect(left, top, right - left, bottom - top), color);
}

// A 1-pixel line across or down, its end point not drawn.
void HLine(QPainter& p, int x1, int x2, int y, const QColor& color) {
    Fill(p, std::min(x1, x2), y, std::max(x1, x2), y + 1, color);
}
void VLine(QPainter& p, int x, int y1, int y2, const QColor& color) {
    Fill(p, x, std::min(y1, y2), x + 1, std::max(y1, y2), color);
}

// Text with its top-left corner at (x, top) on an opaque background.
void Text(QPainter& p, const QFontMetrics& fm, int x, int top, const QString& text,
          const QColor& ink, const QColor& background) {
    if (text.isEmpty()) return;
    p.fillRect(QRect(x, top, fm.horizontalAdvance(text), fm.height()), background);
    p.setPen(ink);
    p.drawText(QPoint(x, top + fm.ascent()), text);
}

// Cuts the segment a-b to r (Liang-Barsky); false when nothing of it lies inside.
bool ClipSegment(QPointF& a, QPointF& b, const QRectF& r) {
    double t0 = 0, t1 = 1;
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x() - r.left(), r.right() - a.x(), a.y() - r.top(), r.bottom() - a.y()};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0) return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1) return false;
    }
    const QPointF from = a;
    a = from + t0 * QPointF(dx, dy);
    b = from + t1 * QPointF(dx, dy);
    return true;
}

// A long page has many points per pixel column. Within one column the line only runs up and
// down, so the points between the column's first and last one matter only by the highest and
// the lowest: the rest are dropped, and the pixels drawn stay the same.
QPolygonF ThinColumns(const QPolygonF& line) {
    QPolygonF out;
    out.reserve(line.size());
    qsizetype i = 0;
    while (i < line.size()) {
        qsizetype j = i + 1;
        while (j < line.size() && line[j].x() == line[i].x())
            ++j;
        // [i, j) share one column.
        if (j - i <= 4) {
            for (qsizetype k = i; k < j; ++k)
                out << line[k];
        } else {
            qsizetype lo = i, hi = i;
            for (qsizetype k = i + 1; k < j - 1; ++k) {
                if (line[k].y() < line[lo].y()) lo = k;
                if (line[k].y() > line[hi].y()) hi = k;
            }
            out << line[i];
            for (qsizetype k : {std::min(lo, hi), std::max(lo, hi)})
                if (k != i && out.back() != line[k]) out << line[k];
            if (out.back() != line[j - 1]) out << line[j - 1];
        }
        i = j;
    }
    return out;
}

} // namespace

void PaintDiagram(QPainter& p, const DiagramLayout& l, bool german, const DiagramFonts& fonts) {
    const int W = l.width, H = l.height;
    const QColor face = DiagramButtonFace();
    const QColor silver(0xC0, 0xC0, 0xC0);
    p.save();
    p.setClipRect(QRect(0, 0, W, H));
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    QFont small(fonts.family);
    small.setPixelSize(fonts.smallPixels);
    p.setFont(small);
    const QFontMetrics fm(small, p.device());

    // Scale columns: values right-aligned 2 pixels before the column's right edge, each 14
    // pixels above its tick; label and unit at the top.
    const DiagramTexts texts = PlanDiagramTexts(l, fonts, p.device());
    const auto write = [&](const DiagramText& t) {
        QFont font(fonts.family);
        font.setPixelSize(t.pixels);
        p.setFont(font);
        p.fillRect(t.rect, face);
        p.setPen(t.ink);
        p.drawText(QPoint(t.rect.left(), t.rect.top() + QFontMetrics(font, p.device()).ascent()),
                   t.text);
    };
    for (const DiagramColumn& c : l.columns) {
        Fill(p, c.left, 0, c.left + 30, H, face);
        if (!c.labelled) continue;
        for (const DiagramTick& t : c.ticks)
            HLine(p, c.left, c.left + 30, int(std::lround(t.y)), ProfileColor(c.entry.Farbe));
    }
    for (const DiagramText& t : texts.scales)
        write(t);

    // Plot area with its black border, the bands above and below it, the silver grid.
    Fill(p, l.plotLeft, 20, W, H - 19, Qt::black);
    Fill(p, l.plotLeft + 1, 21, W - 1, H - 20, Qt::white);
    Fill(p, l.plotLeft, H - 19, W, H, face);
    Fill(p, l.plotLeft, 0, W, 20, face);
    for (double x : l.verticalLines)
        VLine(p, int(std::lround(x)), 20, H - 20, silver);
    for (double y : l.horizontalLines)
        HLine(p, l.plotLeft, W, int(std::lround(y)), silver);
    for (const DiagramText& t : texts.time)
        write(t);
    p.setFont(small);

    // Curves: each page starts with a move to its first point; lines leaving the picture are
    // cut at a margin wider than the pen.
    const QRectF bounds(-8, -8, W + 16.0, H + 16.0);
    // Runs of points inside the picture go to the painter as one polyline (a long page has
    // thousands of points); a line without length draws nothing.
    QPolygonF run;
    const auto flush = [&] {
        if (run.size() > 1) p.drawPolyline(ThinColumns(run));
        run.clear();
    };
    for (const DiagramCurve& c : l.curves) {
        // Square ends and bevelled joins look the same as round ones at two pixels and cost no
        // arcs.
        p.setPen(QPen(c.color, 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        // An empty cell breaks the curve: no line to or from it. A value between two empty
        // cells is shown as a dot.
        for (size_t i = 0; i < c.points.size(); ++i) {
            if (c.samples[i].empty) continue;
            const bool alone = (i == 0 || c.samples[i - 1].empty) &&
                               (i + 1 == c.points.size() || c.samples[i + 1].empty);
            if (alone && bounds.contains(c.points[i])) p.drawPoint(c.points[i]);
        }
        for (size_t i = 1; i < c.points.size(); ++i) {
            if (c.samples[i - 1].empty || c.samples[i].empty) {
                flush();
                continue;
            }
            QPointF a = c.points[i - 1], b = c.points[i];
            if (a == b) continue;
            if (bounds.contains(a) && bounds.contains(b)) {
                if (run.isEmpty()) run << a;
                run << b;
                continue;
            }
            flush();
            if (ClipSegment(a, b, bounds)) p.drawLine(a, b);
        }
        flush();
    }

    // The top band: the mixed-units warning, then the entries the table cannot show.
    int bandX = l.plotLeft;
    if (l.mixedUnits) {
        QFont large(fonts.family);
        large.setPixelSize(fonts.largePixels);
        p.setFont(large);
        const QFontMetrics lm(large, p.device());
        const QString warning = MixedUnitsMessage(german);
        Text(p, lm, l.plotLeft, 2, warning, QColor(0xFF, 0, 0), QColor(0xFF, 0xFF, 0));
        bandX += lm.horizontalAdvance(warning) + 8;
    } else {
        bandX += 4;
    }
    if (!l.missing.isEmpty() && bandX < W) {
        p.setFont(small);
        const QString line =
            fm.elidedText(MissingFieldsMessage(l.missing, german), Qt::ElideRight, W - bandX - 2);
        Text(p, fm, bandX, 4, line, QColor(0xA0, 0, 0), face);
    }
    if (!l.error.isEmpty()) {
        p.setFont(small);
        p.setPen(Qt::black);
        const QRect area(l.plotLeft + 6, 26, W - l.plotLeft - 12, H - 52);
        if (area.width() > 0 && area.height() > 0)
            p.drawText(area, Qt::AlignCenter | Qt::TextWordWrap, l.error);
    }
    p.restore();
}
