#include "tables/IntervalAverage.h"
#include "app/Utils.h"
#include "tables/MeasurementTable.h"

void IntervalAverage::Clear() {
    sums_.fill(0);
    marks_.fill(false);
    samples_ = 0;
    firing_ = false;
}

void IntervalAverage::Add(const ValueRecord& values, double aktivO2) {
    for (int v = 1; v <= MeasuredValueCount; ++v) {
        if (samples_ == 0) marks_[size_t(v)] = true;
        if (!marks_[size_t(v)]) continue;
        if (values.Present[size_t(v)])
            sums_[size_t(v)] += values.Values[size_t(v)];
        else
            marks_[size_t(v)] = false;
    }
    if (values.Values[mvO2] < aktivO2) firing_ = true;
    ++samples_;
}

void IntervalAverage::WriteRow(DbfTable& table, int version, int number, const QDateTime& zeit,
                               const QString& unit, bool bezug, double bezugo2) const {
    table.Append();
    try {
        table.SetText("ZEIT", FormatZeit(zeit));
        table.SetInt("NUMMER", number);
        table.SetInt("DAUER", samples_);
        for (const ValueColumn& c : MeasurementValueColumns) {
            if (c.measuredValue == mvQa && version < 2) continue;
            const int field = table.FindField(c.field);
            if (field < 0 || !marks_[size_t(c.measuredValue)]) continue;
            table.SetDouble(field, sums_[size_t(c.measuredValue)] / samples_);
        }
        if (version >= 3) table.SetText("EinheitTox", unit);
        if (version == 4 && bezug) table.SetDouble("BezugO2", bezugo2);
        table.Post();
    } catch (...) {
        table.Cancel();
        throw;
    }
}
