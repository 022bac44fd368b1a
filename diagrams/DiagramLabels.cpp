#include "diagrams/DiagramLabels.h"
#include "app/Utils.h"
#include "app/Values.h"
#include "diagrams/Diagram.h"
#include <QFontMetrics>
#include <algorithm>
#include <cmath>

QString MixedUnitsMessage(bool german) {
    return german
               ? QStringLiteral(
                     "ACHTUNG : In der Datei befinden sich gemischte Einheiten ppm,mg, mg bezogen")
               : QStringLiteral("ATTENTION : Mixed Units in file, ppm,mg, mg referrenced");
}

QString EntryName(const ProfileEntry& entry) {
    return entry.Bezeichnung.trimmed().isEmpty() ? MeasuredValueName(entry.Messwert)
                                                 : entry.Bezeichnung.trimmed();
}

QString MissingFieldsMessage(const QStringList& names, bool german) {
    return (german ? QStringLiteral("Nicht in der Tabelle: ")
                   : QStringLiteral("Not in the table: ")) +
           names.join(QStringLiteral(", "));
}

// A name and its ever shorter beginnings.
QStringList Shortened(const QString& name) {
    QStringList out;
    for (qsizetype n = name.size(); n > 0; --n)
        out << name.left(n);
    return out;
}

// A tick value with its decimals, then with fewer.
QStringList Shortened(double value, int decimals) {
    QStringList out;
    for (int d = decimals; d >= 0; --d)
        out << FormatFixed(0, d, value);
    return out;
}

namespace {

// The text sizes the fitting tries, largest first, with their metrics.
class FontSizes {
public:
    FontSizes(const DiagramFonts& fonts, QPaintDevice* device) {
        for (int px = fonts.smallPixels; px >= std::min(fonts.smallPixels, kDiagramMinPixels);
             --px) {
            QFont font(fonts.family);
            font.setPixelSize(std::max(1, px));
            sizes_.push_back({px, device ? QFontMetrics(font, device) : QFontMetrics(font)});
        }
    }
    struct Size {
        int pixels;
        QFontMetrics metrics;
    };
    const Size& Largest() const { return sizes_.front(); }
    const Size& Smallest() const { return sizes_.back(); }
    const std::vector<Size>& All() const { return sizes_; }

private:
    std::vector<Size> sizes_;
};

// The first of `candidates` (the full text, then ever shorter forms) at the largest size that
// fits `room` pixels; the shorter forms are tried at the smallest size only. Empty when none
// fits.
std::pair<const FontSizes::Size*, QString> Fit(const FontSizes& sizes,
                                               const QStringList& candidates, int room) {
    if (candidates.isEmpty()) return {&sizes.Largest(), QString()};
    for (const FontSizes::Size& s : sizes.All())
        if (s.metrics.horizontalAdvance(candidates.front()) <= room)
            return {&s, candidates.front()};
    for (const QString& c : candidates.mid(1))
        if (sizes.Smallest().metrics.horizontalAdvance(c) <= room) return {&sizes.Smallest(), c};
    return {&sizes.Smallest(), QString()};
}

// Room for a text in a scale column: it ends 2 pixels before the column's right edge and must
// not start left of the column.
constexpr int kColumnRoom = 28;
// The smallest gap between two time labels.
constexpr int kTimeGap = 2;

} // namespace

DiagramTexts PlanDiagramTexts(const DiagramLayout& l, const DiagramFonts& fonts,
                              QPaintDevice* device) {
    DiagramTexts out;
    const FontSizes sizes(fonts, device);
    const int baseAscent = sizes.Largest().metrics.ascent();
    for (const DiagramColumn& c : l.columns) {
        if (!c.labelled) continue;
        const QColor ink = ProfileColor(c.entry.Farbe);
        // Right-aligned, the baseline where the full-size text would have it.
        const auto place = [&](const QStringList& candidates, int top) {
            const auto [size, text] = Fit(sizes, candidates, kColumnRoom);
            const int w = size->metrics.horizontalAdvance(text);
            const int shiftedTop = top + baseAscent - size->metrics.ascent();
            return DiagramText{QRect(c.left + 30 - w - 2, shiftedTop, w, size->metrics.height()),
                               size->pixels, text, ink};
        };
        const DiagramText label = place(Shortened(c.entry.Bezeichnung), 0);
        const DiagramText unit = place(Shortened(c.entry.Einheit), 14);
        for (const DiagramTick& t : c.ticks) {
            DiagramText tick =
                place(Shortened(t.value, c.scale.decimals), int(std::lround(t.y)) - 14);
            if (tick.text.isEmpty()) continue;
            const QRect above = unit.text.isEmpty() ? label.rect : unit.rect;
            if (!above.isEmpty() && tick.rect.top() < above.bottom() + 1) continue;
            out.scales.push_back(tick);
        }
        for (const DiagramText& t : {label, unit})
            if (!t.text.isEmpty()) out.scales.push_back(t);
    }
    const QFontMetrics& fm = sizes.Largest().metrics;
    for (const DiagramTimeLabel& t : l.timeLabels) {
        const int w = fm.horizontalAdvance(t.text);
        const int x = int(std::lround(t.x));
        // A right-aligned label keeps the same 2 pixels from its line as the others: its last
        // glyph may reach past its advance and would be cut at the picture's edge.
        const QRect r(t.rightAligned ? x - w - 2 : x - 2, l.height - 18, w, fm.height());
        if (r.left() + w > l.width) continue;
        // A label at the right edge (the trend's "now") is kept; the ones it touches give way.
        while (t.rightAligned && !out.time.empty() &&
               r.left() < out.time.back().rect.right() + 1 + kTimeGap)
            out.time.pop_back();
        if (!out.time.empty() && r.left() < out.time.back().rect.right() + 1 + kTimeGap) continue;
        out.time.push_back({r, sizes.Largest().pixels, t.text, Qt::black});
    }
    return out;
}
