/*
 * Lays out and paints the trend picture from the live-value history, using the general diagram
 * layout with time labels shifted so that the right edge reads 0. TrendNewest finds, by binary
 * search, the newest sample not later than `until`. LayoutTrend takes the rows from just before
 * the left edge up to that sample and passes them to ReadDiagramCurves. PaintTrend repeats the
 * lookup to print each entry's newest value in the top band. Both binary searches need the history
 * ordered by msecs.
 */
#include "diagrams/Trend.h"
#include "app/Utils.h"
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cmath>

// Divisions times seconds per division give the span, e.g. 20 × 15 s = 5 min; the third number is
// the label step in minutes (15 s = 0.25), so divisions × labelStep is the span in minutes.
const std::array<TimeScale, 4> TrendSpans{{
    {"5 min", 20, 0.25, 15, "min"},
    {"15 min", 15, 1, 60, "min"},
    {"60 min", 20, 3, 180, "min"},
    {"240 min", 16, 15, 900, "min"},
}};

// A negative or too large choice, e.g. -1 from an unselected list, falls back to the first span.
int EffectiveTrendSpan(int chosen) {
    return chosen < 0 || chosen >= int(TrendSpans.size()) ? 0 : chosen;
}

int TrendNewest(const LiveHistory& history, qint64 until) {
    const int n = history.Size();
    // Without a moment to freeze at, the newest sample is used; an empty history gives -1.
    if (until <= 0) return n - 1;
    int lo = 0, hi = n; // the first sample after `until`
    // lo ends at the first sample later than `until`, so lo - 1 is the newest sample at or before
    // it, and -1 when every sample is later.
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (history.At(mid).msecs <= until)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo - 1;
}

DiagramLayout LayoutTrend(const std::vector<ProfileEntry>& entries, int width, int height, int span,
                          const LiveHistory& history, qint64 until) {
    const TimeScale& s = TrendSpans[size_t(EffectiveTrendSpan(span))];
    DiagramLayout l = LayoutDiagram(entries, width, height, s, 1);
    // Labels count the minutes before now; "0" stands at the right edge, ending there. Quarter
    // minutes get two decimals: rounded to one they would step unevenly (-4,8 -4,5 -4,3).
    const double minutes = s.divisions * s.labelStep;
    const double step = l.labelStep;
    // Decimals follow the layout's label step: 1 gives 0, 0.5 gives 1, and 0.25 gives 2.
    l.labelDecimals = step == std::floor(step) ? 0 : step * 10 == std::floor(step * 10) ? 1 : 2;
    for (DiagramTimeLabel& t : l.timeLabels) {
        t.value -= minutes;
        // Values within 1e-9 of zero print as 0 rather than a signed zero.
        t.text = FormatFixed(0, l.labelDecimals, std::abs(t.value) < 1e-9 ? 0.0 : t.value);
    }
    if (l.PlotWidth() > 0)
        l.timeLabels.push_back({double(l.width), 0, FormatFixed(0, l.labelDecimals, 0.0), true});

    const int n = TrendNewest(history, until) + 1;
    // With no usable sample or no plot area, the layout still gets one empty curve per entry and
    // is marked as read.
    if (n == 0 || l.PlotWidth() <= 0) {
        l.curvesRead = true;
        l.curves.resize(l.entries.size());
        return l;
    }
    // The rows from the last sample before the left edge (its line enters the picture) to now.
    const qint64 newest = history.At(n - 1).msecs;
    // pageLength is in seconds; for "5 min" the left edge lies 300 000 ms before the newest
    // sample.
    const qint64 leftEdge = newest - qint64(std::llround(l.pageLength * 1000));
    int lo = 0, hi = n - 1; // the first sample at or after the left edge
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (history.At(mid).msecs < leftEdge)
            lo = mid + 1;
        else
            hi = mid;
    }
    // One sample before the left edge, or index 0 when none lies before it.
    const int first = std::max(0, lo - 1);
    const HistoryRowSource rows(history, first, n - first);
    // How far the first row lies before the left edge, in seconds: a first row 302 s before the
    // newest, with a 300 s page, gives 2.
    l.pageStart = double(newest - history.At(first).msecs) / 1000 - l.pageLength;
    ReadDiagramCurves(l, rows);
    return l;
}

QString TrendValueText(const ProfileEntry& entry, const HistorySample* newest) {
    QString value = QStringLiteral("-");
    // Only measured values 1..13 that are present in the sample get a number, with the decimals of
    // the entry's scale.
    if (newest && entry.Messwert >= 1 && entry.Messwert <= kDiagramLastValue &&
        newest->Present(entry.Messwert))
        value =
            FormatFixed(0, EffectiveScale(entry).decimals, newest->values[size_t(entry.Messwert)]);
    return EntryName(entry) + QLatin1Char(' ') + value;
}

void PaintTrend(QPainter& p, const DiagramLayout& l, const LiveHistory& history, qint64 until,
                bool german, const DiagramFonts& fonts) {
    const int newest = TrendNewest(history, until);
    // The same lookup as LayoutTrend, so the band shows the sample that ends the curves.
    const HistorySample* sample = newest >= 0 ? &history.At(newest) : nullptr;
    PaintDiagram(p, l, german, fonts);
    p.save();
    QFont font(fonts.family);
    font.setPixelSize(fonts.smallPixels);
    font.setBold(true);
    p.setFont(font);
    const QFontMetrics fm(font, p.device());
    int x = l.plotLeft + 4;
    if (l.mixedUnits) { // after the warning
        QFont large(fonts.family);
        large.setPixelSize(fonts.largePixels);
        // The band text starts after the mixed-units warning, measured in the large font, plus 8
        // px.
        x += QFontMetrics(large, p.device()).horizontalAdvance(MixedUnitsMessage(german)) + 8;
    }
    for (const ProfileEntry& e : l.entries) {
        const QString text = TrendValueText(e, sample);
        const int w = fm.horizontalAdvance(text);
        if (x + w > l.width - 2) break; // what does not fit whole is not shown
        p.setPen(ProfileColor(e.Farbe));
        p.drawText(QPoint(x, 4 + fm.ascent()), text);
        // A 12 px gap between values.
        x += w + 12;
    }
    p.restore();
}
