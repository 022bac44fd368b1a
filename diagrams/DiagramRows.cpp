// The rows a diagram is drawn from: the row sources and the one pass over them.
#include "diagrams/Diagram.h"
#include "app/Values.h"
#include "tables/DbfTable.h"
#include "tables/MeasurementTable.h"

namespace {
constexpr int kFlat = -2;    // a curve at 0
constexpr int kMissing = -1; // the table lacks the field
} // namespace

TableRowSource::TableRowSource(const DbfTable& table) : table_(table) {
    version_ = MeasurementTableVersion(table);
    dauer_ = table.FindField(QStringLiteral("DAUER"));
    unitField_ = version_ >= 3 ? table.FindField(QStringLiteral("EinheitTox")) : -1;
    bezugField_ = version_ >= 4 ? table.FindField(QStringLiteral("BezugO2")) : -1;
    fields_.fill(kFlat);
    for (int m = 1; m <= kDiagramLastValue; ++m) {
        const int field = table.FindField(DiagramFieldName(m));
        // QA only when the table has it: older tables lack it and draw Qa at 0.
        fields_[size_t(m)] = field >= 0 ? field : m == mvQa ? kFlat : kMissing;
    }
}

int TableRowSource::Record(int row) const {
    // Each row is asked for several times in a row: its step, its values, its markers.
    if (row != cachedRow_) {
        cachedRow_ = row;
        cachedRecord_ = table_.RecordOfPosition(row);
    }
    return cachedRecord_;
}

int TableRowSource::RowCount() const {
    return table_.RecordCount();
}

double TableRowSource::Step(int row) const {
    if (dauer_ < 0) table_.FieldIndex(QStringLiteral("DAUER")); // throws the table's error
    return table_.DoubleAt(Record(row), dauer_);
}

DiagramRowSource::Field TableRowSource::FieldOf(int messwert) const {
    if (messwert < 1 || messwert > kDiagramLastValue) return Field::Zero;
    const int f = fields_[size_t(messwert)];
    return f >= 0 ? Field::Read : f == kFlat ? Field::Zero : Field::Missing;
}

bool TableRowSource::Value(int row, int messwert, double& value) const {
    return table_.NumberAt(Record(row), fields_[size_t(messwert)], value);
}

QString TableRowSource::UnitMarker(int row) const {
    return unitField_ < 0 ? QString() : table_.TextAt(Record(row), unitField_).trimmed();
}

QString TableRowSource::BezugMarker(int row) const {
    return bezugField_ < 0 ? QString() : table_.DisplayTextAt(Record(row), bezugField_).trimmed();
}

DiagramRows ReadDiagramRows(const DiagramRowSource& source, const std::vector<int>& messwerte,
                            double pageStart, double pageLength, double early) {
    DiagramRows out;
    out.version = source.Version();
    out.curves.resize(messwerte.size());
    if (messwerte.empty()) return out;

    std::vector<DiagramRowSource::Field> kinds;
    for (size_t i = 0; i < messwerte.size(); ++i) {
        kinds.push_back(source.FieldOf(messwerte[i]));
        if (kinds.back() == DiagramRowSource::Field::Missing) out.missing.push_back(int(i));
    }
    const bool units = out.version >= 3, bezug = out.version >= 4;
    const int rows = source.RowCount();
    const double keepFrom = pageStart - early;
    QString firstUnit, firstBezug;
    double t = 0; // the time of the row read last; the first row lies at 0
    // The pass goes on while the row read last lies before the page's end: the first row beyond
    // it is still read, so that the line towards it leaves the page.
    for (int p = 0; p < rows && t - pageStart < pageLength; ++p) {
        if (p > 0) t += source.Step(p);
        ++out.rowsRead;
        if (t >= keepFrom)
            for (size_t i = 0; i < kinds.size(); ++i) {
                DiagramSample s{t, 0.0, false};
                if (kinds[i] == DiagramRowSource::Field::Missing) continue;
                if (kinds[i] == DiagramRowSource::Field::Read)
                    s.empty = !source.Value(p, messwerte[i], s.value);
                if (s.empty) s.value = 0;
                out.curves[i].push_back(s);
            }
        if (units) {
            const QString unit = source.UnitMarker(p);
            if (p == 0)
                firstUnit = unit;
            else if (unit != firstUnit)
                out.mixedUnits = true;
        }
        if (bezug) {
            const QString marker = source.BezugMarker(p);
            if (p == 0)
                firstBezug = marker;
            else if (marker != firstBezug)
                out.mixedUnits = true;
        }
    }
    return out;
}

DiagramRows ReadDiagramRows(DbfTable& table, const std::vector<int>& messwerte, double pageStart,
                            double pageLength, double early) {
    if (messwerte.empty()) {
        DiagramRows out;
        out.version = MeasurementTableVersion(table);
        return out;
    }
    table.FieldIndex(QStringLiteral("DAUER")); // the time axis: a table without it is refused
    return ReadDiagramRows(TableRowSource(table), messwerte, pageStart, pageLength, early);
}
