#pragma once
// The time diagram of a measurement table: up to eight curves, one per entry of a diagram
// profile, each with its value scale in a column at the left, over a time axis cut into pages.
//
// The work is split in three so that the window, kurim-cli and the diagram report share it:
//   1. LayoutDiagram: the geometry of one page from the profile entries and the picture size
//      (scale columns, grid, time labels), without a table and without a painter;
//   2. ReadDiagramRows / ReadDiagramCurves: one pass over the rows of a DiagramRowSource (the
//      measurement table, or the history of the live values) from its first row that yields, for
//      every entry, the rows lying on the page (time in seconds, value or empty cell), the
//      version, whether the rows' unit markers differ ("mixed units") and the entries whose field
//      the source lacks;
//   3. PaintDiagram: paints a finished DiagramLayout on any QPainter (widget picture, QImage,
//      printer).
// The texts it writes (scale labels, tick values, time labels, the top band's notices) are fitted
// in DiagramLabels.
//
// Drawing follows the Windows drawing rules the pictures were designed with: a rectangle's right
// and bottom coordinates lie just outside it, and a line's end point is not drawn.
// Coordinates are computed as doubles and rounded to whole pixels where they are drawn.
#include "diagrams/DiagramLabels.h"
#include "diagrams/Profile.h"
#include <QColor>
#include <QPointF>
#include <QRect>
#include <QString>
#include <QStringList>
#include <array>
#include <vector>

class QPainter;
class QPaintDevice;
class DbfTable;

// One item of the time-scale list: N divisions per page, the label step S per division (in the
// unit), D seconds per division; a page spans N x D seconds.
struct TimeScale {
    const char* text;          // the list's item text
    int divisions;             // N
    double labelStep;          // S
    double secondsPerDivision; // D
    const char* unit;          // "min" or "Std" (printed by the report only)
    double PageSeconds() const { return divisions * secondsPerDivision; }
};
extern const std::array<TimeScale, 7> TimeScales;
// The index a drawing uses for the chosen list position: none (< 0) or beyond the list is 0.
int EffectiveTimeScale(int chosen);
// The index of an item text ("60 min"; blanks and case do not matter), -1 when unknown.
int FindTimeScale(const QString& text);

// A diagram shows at most this many entries of a profile (the first ones).
constexpr int kDiagramMaxEntries = 8;

// The scale an entry is drawn with. The label decimals come from the stored `Bis` (0 from 1000
// up, 1 from 100, 2 from 10, else 3); an upper end below 0.000001 (zero, negative) becomes 1.0;
// a scale without height (`Von` equal to that upper end) is drawn as `Von`..`Von` + 1, and one
// whose height is still not a usable number (scales near the limits of a double) as one unit
// high, so that every curve can be placed.
struct EntryScale {
    int decimals = 3;
    double von = 0;
    double bis = 1;    // the effective upper end
    double height = 1; // bis - von, never 0, never infinite or NaN
};
EntryScale EffectiveScale(const ProfileEntry& entry);

// The field a measured value is read from ("O2", "CO2", ... "QA"); empty for 0 and numbers
// outside 1..13, whose curves lie at the value 0.
QString DiagramFieldName(int messwert);

// --- Reading the rows ------------------------------------------------------------------------

// Where the drawing takes its rows from: a measurement table, or the history of the live values.
// Rows follow each other in time; each lies Step seconds after the one before it.
class DiagramRowSource {
public:
    virtual ~DiagramRowSource() = default;
    // 1..4 as a measurement table's fields give it: from 3 on rows carry a unit marker, from 4
    // on a reference O2 marker; markers are compared only from those versions on.
    virtual int Version() const = 0;
    virtual int RowCount() const = 0;
    // Seconds from the row before to `row` (the first row lies at 0).
    virtual double Step(int row) const = 0;
    enum class Field {
        Read,   // the value is read from each row
        Zero,   // a flat line at 0: no measured value, or "Qa" where the source has no QA
        Missing // the source lacks the field: no curve
    };
    virtual Field FieldOf(int messwert) const = 0;
    // The row's value of a measured value whose field is Read; false for an empty cell.
    virtual bool Value(int row, int messwert, double& value) const = 0;
    // The row's unit marker and reference-O2 marker (trimmed), as far as the version has them.
    virtual QString UnitMarker(int row) const = 0;
    virtual QString BezugMarker(int row) const = 0;
};

// The rows of an open measurement table, in index order. Step throws TableError when the table
// lacks DAUER.
class TableRowSource : public DiagramRowSource {
public:
    explicit TableRowSource(const DbfTable& table);
    int Version() const override { return version_; }
    int RowCount() const override;
    double Step(int row) const override;
    Field FieldOf(int messwert) const override;
    bool Value(int row, int messwert, double& value) const override;
    QString UnitMarker(int row) const override;
    QString BezugMarker(int row) const override;

private:
    int Record(int row) const;
    const DbfTable& table_;
    mutable int cachedRow_ = -1, cachedRecord_ = -1;
    int version_ = 1;
    int dauer_ = -1;
    int unitField_ = -1;
    int bezugField_ = -1;
    // By measured value (index 0 unused): the field, -1 missing, -2 flat 0.
    std::array<int, kDiagramLastValue + 1> fields_{};
};

struct DiagramSample {
    double seconds = 0; // since the first row (each row lies DAUER seconds after the one before)
    double value = 0;   // the row's value for the entry (0 for a flat line)
    bool empty = false; // the cell is empty: the curve breaks here
};

struct DiagramRows {
    int version = 1;         // table version 1..4 by the fields present
    bool mixedUnits = false; // a row read differs from the first row in EinheitTox or BezugO2
    int rowsRead = 0;        // rows read from the first one (unit markers compared for each)
    // One list per measured value asked for, in the same order; empty for a missing field.
    std::vector<std::vector<DiagramSample>> curves;
    std::vector<int> missing; // positions (into the measured values asked for) of missing fields
};

// One pass over the rows from the first, for the page [pageStart, pageStart + pageLength)
// (seconds). A row is kept when it lies at or after pageStart - early; the pass stops after the
// first row that lies at or beyond the page's end (so the line towards it can be drawn and cut
// off), or at the end of the rows. With no measured values asked for nothing is read.
// Unit markers are compared for every row read (from version 3 EinheitTox, from 4 BezugO2).
// A measured value whose field the source lacks gets no samples and is listed in `missing`;
// "Qa" without QA, 0 and numbers outside 1..13 lie at 0.
DiagramRows ReadDiagramRows(const DiagramRowSource& source, const std::vector<int>& messwerte,
                            double pageStart, double pageLength, double early = 0);
// The same over a measurement table. Throws TableError when the table lacks DAUER.
DiagramRows ReadDiagramRows(DbfTable& table, const std::vector<int>& messwerte, double pageStart,
                            double pageLength, double early = 0);

// --- Geometry of one page -------------------------------------------------------------------

struct DiagramTick {
    double y = 0;     // the tick line's row (drawn at y rounded); the value text ends above it
    double value = 0; // scale value at this tick
    QString text;     // value with the entry's decimals, decimal comma
};

struct DiagramColumn {
    ProfileEntry entry;
    EntryScale scale;
    int left = 0;         // left edge of the column (the plot's left edge before it)
    bool labelled = true; // false for an empty Bezeichnung: face only, no ticks, no width taken
    double valueStep = 0; // between ticks, doubled with the pixel step
    double pixelStep = 0; // (H - 40) / 10, doubled when below 15
    std::vector<DiagramTick> ticks;
};

struct DiagramTimeLabel {
    double x = 0; // the grid line the label belongs to (text starts at x rounded - 2)
    double value = 0;
    QString text;
    bool rightAligned = false; // the text ends at x (the trend's "0" at the right edge)
};

struct DiagramCurve {
    int entryIndex = 0; // into DiagramLayout::entries
    QColor color;
    std::vector<DiagramSample> samples; // the rows on the page, as read
    std::vector<QPointF> points;        // their positions, whole pixels, not clipped
};

struct DiagramLayout {
    int width = 0, height = 0; // W, H
    int timeScale = 0;         // effective index into TimeScales
    int page = 1;
    std::vector<ProfileEntry> entries;  // the entries drawn (the first eight of the profile)
    std::vector<DiagramColumn> columns; // one per entry, in order
    int plotLeft = 0;                   // 30 per labelled column
    double columnWidth = 0;            // (W - plotLeft) / N, doubled (at most twice) while below 15
    double labelStep = 0;              // S, doubled with the column width
    int labelDecimals = 0;             // 1 when labelStep < 1 (the trend: 2 for quarters)
    std::vector<double> verticalLines; // x of the silver division lines
    std::vector<double> horizontalLines; // y of the silver value lines
    std::vector<DiagramTimeLabel> timeLabels;
    double pageStart = 0;  // seconds at the page's left edge: (page - 1) x N x D
    double pageLength = 0; // seconds per page: N x D
    double pageOffset = 0; // pixels: (page - 1) x (W - plotLeft)
    // Filled by ReadDiagramCurves:
    int version = 1;
    bool mixedUnits = false;
    bool curvesRead = false;
    std::vector<DiagramCurve> curves; // one per entry; a missing field's has no samples
    QStringList missing;              // names of the entries whose field the source lacks
    // Set by a caller whose reading failed: painted into the plot area instead of curves.
    QString error;

    double PlotWidth() const { return width - plotLeft; }
    // The pixel position of a sample on this page (x rounded, y rounded, kept finite).
    QPointF PointOf(const DiagramSample& sample, const EntryScale& scale) const;
};

// The scales, grid and time axis of page `page` (1-based) for the time-scale list position
// `timeScale` (none or beyond the list: the first item) on a W x H picture. Entries beyond the
// eighth are left out.
DiagramLayout LayoutDiagram(const std::vector<ProfileEntry>& entries, int width, int height,
                            int timeScale, int page);
// The same for a time scale of the caller's (the trend's spans).
DiagramLayout LayoutDiagram(const std::vector<ProfileEntry>& entries, int width, int height,
                            const TimeScale& scale, int page);
// Reads the curves of the layout's entries from `table` in one pass (ReadDiagramRows) and places
// their points. Throws TableError.
void ReadDiagramCurves(DiagramLayout& layout, DbfTable& table);
void ReadDiagramCurves(DiagramLayout& layout, const DiagramRowSource& source);

// The entries of profile `name` from the profile table (ProgramFolder's Profile.ADT, or `path`),
// opened for this call only so that changes made meanwhile are seen. Throws TableError.
std::vector<ProfileEntry> ReadProfile(const QString& name, const QString& path = QString());

// --- Painting ---------------------------------------------------------------------------------

// Paints the whole W x H picture at the painter's origin: columns, grid, time labels (as
// PlanDiagramTexts fits them), curves (broken at empty cells), then in the top band the
// mixed-units warning and the names of the entries the table lacks, in the language given, or the
// layout's error text in the plot area. The painter's state is restored afterwards.
void PaintDiagram(QPainter& painter, const DiagramLayout& layout, bool german = true,
                  const DiagramFonts& fonts = DiagramFonts());

// The colours of the picture (Windows values 0x00BBGGRR turned into QColor).
QColor DiagramButtonFace(); // the face of the columns and bands
