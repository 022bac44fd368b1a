#include "diagrams/DiagramReport.h"
#include "app/Utils.h"
#include "output/PdfMail.h"
#include "output/PrintScript.h"
#include "tables/DbfTable.h"
#include <QFont>
#include <QFontMetricsF>
#include <algorithm>
#include <cmath>

namespace {

// The sheet's layout in millimetres.
constexpr double kTop = 30;        // top of the plot area; it is 100 mm high
constexpr double kRight = 260;     // right edge of the plot area
constexpr double kLastLine = 262;  // grid lines and time labels up to here
constexpr double kScaleWidth = 10; // per labelled scale
constexpr int kWindowWidth = 635;  // the diagram window's picture at its default size
constexpr int kWindowHeight = 353;
constexpr double kTimeGap = 0.5; // between two time labels

// A coordinate in tenths of a millimetre, right-aligned in four columns (more when needed). Far
// values (a value miles outside its scale) are held where the number stays printable.
QString C(double mm) {
    const double tenths = std::isfinite(mm) ? std::clamp(mm * 10, -1e9, 1e9) : 0;
    return QString::number(qint64(std::round(tenths))).rightJustified(4, QLatin1Char(' '));
}

QString F(int decimals, double value) {
    return FormatFixed(0, decimals, value);
}

// A colour number right-aligned in nine columns.
QString K(int colour) {
    return QString::number(colour).rightJustified(9, QLatin1Char(' '));
}

QString XY(double x, double y) {
    return "XY" + C(x) + C(y);
}

// The width of a text in millimetres in Arial of `points`, as the page renderer sets it.
double TextMm(const QString& text, int points) {
    QFont font(QStringLiteral("Arial"));
    constexpr int kPixelsPerPoint = 50; // large enough that hinting does not matter
    font.setPixelSize(points * kPixelsPerPoint);
    return QFontMetricsF(font).horizontalAdvance(text) / kPixelsPerPoint * 25.4 / 72;
}

// A text right-aligned in a 10-mm cell ends 1 mm before its right edge and is clipped at its
// left edge; a little room is kept for the rounding of the printer's pixels.
constexpr double kCellRoom = 8.6;
constexpr int kReportPoints = 8;
constexpr int kReportMinPoints = 6;

// Writes a TR010 cell whose text fits: at 8 pt when it fits, else at the largest smaller size
// (not below 6 pt) between a ZE line of that size and one of 8 pt; shortened (ever shorter
// `candidates`) at 6 pt when even that is too wide.
void FittedCell(const ScriptSink& sink, const QStringList& candidates) {
    if (candidates.isEmpty()) return;
    int points = kReportPoints;
    QString text = candidates.front();
    while (points > kReportMinPoints && TextMm(text, points) > kCellRoom)
        --points;
    if (TextMm(text, points) > kCellRoom) {
        text.clear();
        for (const QString& c : candidates)
            if (TextMm(c, points) <= kCellRoom) {
                text = c;
                break;
            }
    }
    if (points == kReportPoints) {
        sink("TR010" + text);
        return;
    }
    sink("ZE" + QString::number(points).rightJustified(3, QLatin1Char('0')) + "   Arial");
    sink("TR010" + text);
    sink(QStringLiteral("ZE008   Arial"));
}

std::vector<ProfileEntry> PrintedEntries(const DiagramReportPage& page, const QString& path) {
    std::vector<ProfileEntry> entries = ReadProfile(page.profile, path);
    if (entries.size() > size_t(kDiagramMaxEntries)) entries.resize(size_t(kDiagramMaxEntries));
    return entries;
}

} // namespace

QString DiagramReportWarning() {
    return QStringLiteral("     ACHTUNG : In der Datei befinden sich ppm und mg - Konzentrationen");
}

void WriteDiagramReport(DbfTable& table, const DiagramReportPage& page, const ScriptSink& sink,
                        const QString& profilePath) {
    sink(QStringLiteral("ORL"));
    sink("YY" + QString::number(int(kTop - 20)).rightJustified(3, QLatin1Char(' ')));
    sink(QStringLiteral("ZE012   Arial"));
    sink("T+" + page.title);
    if (page.mixedUnits) {
        sink(QStringLiteral("ZE012b  "));
        sink("T+" + DiagramReportWarning());
    }

    const std::vector<ProfileEntry> entries = PrintedEntries(page, profilePath);
    const TimeScale& scale = TimeScales[size_t(EffectiveTimeScale(page.timeScale))];
    const TableRowSource source(table);

    // The entries the table cannot show, in one line under the title, right of the scale labels.
    QStringList missing;
    double scalesWidth = 0;
    for (const ProfileEntry& e : entries) {
        if (source.FieldOf(e.Messwert) == DiagramRowSource::Field::Missing) missing << EntryName(e);
        if (!e.Bezeichnung.isEmpty()) scalesWidth += kScaleWidth;
    }
    if (!missing.isEmpty()) {
        sink(QStringLiteral("ZE008   Arial"));
        sink(XY(scalesWidth, kTop - 14));
        sink("T+" + MissingFieldsMessage(missing, true));
    }

    // Scales, left to right; an entry without a label keeps its curve but takes no room.
    std::vector<EntryScale> scales;
    double plotLeft = 0;
    for (const ProfileEntry& e : entries) {
        const EntryScale s = EffectiveScale(e);
        scales.push_back(s);
        sink(QStringLiteral("ZE008   Arial"));
        sink("LW005 " + K(e.Farbe));
        if (e.Bezeichnung.isEmpty()) continue;
        const double valueStep = s.height / 10;
        for (int k = 0; k <= 10; ++k) {
            const double y = kTop + 100 - 10 * k;
            sink(XY(plotLeft, y));
            sink(QStringLiteral("LH010"));
            sink(XY(plotLeft, y - 4));
            FittedCell(sink, Shortened(s.von + k * valueStep, s.decimals));
        }
        sink(XY(plotLeft, kTop - 12));
        FittedCell(sink, Shortened(e.Bezeichnung));
        sink(XY(plotLeft, kTop - 8));
        if (e.Einheit.isEmpty())
            sink(QStringLiteral("TR010"));
        else
            FittedCell(sink, Shortened(e.Einheit));
        plotLeft += kScaleWidth;
    }

    // Grid and time axis. At most eight scales leave columns of at least 7.5 mm: never widened.
    const double plotWidth = kRight - plotLeft;
    const double columnWidth = plotWidth / scale.divisions;
    sink("LW002 " + K(0xC0C0C0));
    for (int k = 0; plotLeft + k * columnWidth <= kLastLine; ++k) {
        sink(XY(plotLeft + k * columnWidth, kTop));
        sink(QStringLiteral("LV100"));
    }
    for (int k = 0; k <= 10; ++k) {
        sink(XY(plotLeft, kTop + 10 * k));
        sink("LH" + F(3, plotWidth));
    }
    sink(QStringLiteral("LW001"));
    sink(QStringLiteral("ZE008   Arial"));
    const double firstLabel = double(page.page - 1) * scale.divisions * scale.labelStep;
    const int labelDecimals = scale.labelStep < 1 ? 1 : 0;
    // A label that would touch the one before it is left out; its grid line stays.
    double lastEnd = -1e9;
    for (int k = 0; plotLeft + k * columnWidth <= kLastLine; ++k) {
        const double x = plotLeft + k * columnWidth;
        const QString text = F(labelDecimals, firstLabel + k * scale.labelStep);
        if (x + 1 < lastEnd + kTimeGap) continue;
        sink(XY(x, kTop + 101));
        sink("T+" + text);
        lastEnd = x + 1 + TextMm(text, kReportPoints);
    }
    sink("XY2500" + C(kTop + 107));
    sink("T+" + QString::fromLatin1(scale.unit));

    // Curves: the rows of the page as the window reads them, and those up to 1 mm before it.
    std::vector<int> messwerte;
    for (const ProfileEntry& e : entries)
        messwerte.push_back(e.Messwert);
    const double pageLength = scale.PageSeconds();
    const double pageStart = double(page.page - 1) * pageLength;
    const double secondsPerMm = pageLength / plotWidth;
    const DiagramRows rows =
        ReadDiagramRows(table, messwerte, pageStart, pageLength, 1 * secondsPerMm);
    for (size_t i = 0; i < entries.size(); ++i) {
        sink("LW005 " + K(entries[i].Farbe));
        // An empty cell breaks the curve: the next value starts a new segment. A value alone
        // between two breaks is a line to its own point, which the page renderer draws as a
        // dot of the pen's width (as the window draws it).
        const std::vector<DiagramSample>& samples = rows.curves[i];
        bool first = true;
        for (size_t n = 0; n < samples.size(); ++n) {
            const DiagramSample& sample = samples[n];
            if (sample.empty) {
                first = true;
                continue;
            }
            const double x = (sample.seconds - pageStart) / secondsPerMm + plotLeft;
            const double y =
                kTop + 100 - std::round((sample.value - scales[i].von) / scales[i].height * 100);
            const QString at = C(x) + C(y);
            sink((first ? QStringLiteral("XY") : QStringLiteral("LL")) + at);
            if (first && (n + 1 == samples.size() || samples[n + 1].empty)) sink("LL" + at);
            first = false;
        }
    }
}

void PrintDiagram(DbfTable& table, const DiagramReportPage& page) {
    SetReportTable(table.FilePath()); // names the PDF of a mailing
    ClearOutput();
    WriteDiagramReport(table, page, [](const QString& line) { AddOutputLine(line); });
    ShowOutput();
}

bool DrawingMixedUnits(DbfTable& table, const DiagramReportPage& page, const QString& profilePath) {
    DiagramLayout layout = LayoutDiagram(ReadProfile(page.profile, profilePath), kWindowWidth,
                                         kWindowHeight, page.timeScale, page.page);
    ReadDiagramCurves(layout, table);
    return layout.mixedUnits;
}
