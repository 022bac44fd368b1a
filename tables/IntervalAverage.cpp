/*
 * Averages measured values over fixed intervals of seconds and writes each interval as one table
 * row. IntervalRows takes samples in rising seconds and feeds them to one running IntervalAverage.
 * It hands each finished interval to the caller's close callback: a filled row, or one row with no
 * average for a gap without samples. WriteRow and WriteEmptyRow turn such a row into a posted
 * table row.
 */
#include "tables/IntervalAverage.h"
#include "app/Utils.h"
#include "tables/MeasurementTable.h"
#include <algorithm>
#include <climits>

void IntervalAverage::Clear() {
    sums_.fill(0);
    marks_.fill(false);
    samples_ = 0;
    firing_ = false;
}

void IntervalAverage::Add(const ValueRecord& values, double aktivO2) {
    for (int v = 1; v <= MeasuredValueCount; ++v) {
        // On the first sample every value is marked; a value missing from any later sample stays
        // unmarked until Clear, so no average is written for it.
        if (samples_ == 0) marks_[size_t(v)] = true;
        if (!marks_[size_t(v)]) continue;
        if (values.Present[size_t(v)])
            sums_[size_t(v)] += values.Values[size_t(v)];
        else
            marks_[size_t(v)] = false;
    }
    // Once set, this stays set until Clear.
    if (values.Values[mvO2] < aktivO2) firing_ = true;
    ++samples_;
}

void IntervalAverage::WriteRow(DbfTable& table, int version, int number, const QDateTime& zeit,
                               const QString& unit, bool bezug, double bezugo2, int seconds) const {
    table.Append();
    try {
        table.SetText("ZEIT", FormatZeit(zeit));
        table.SetInt("NUMMER", number);
        table.SetInt("DAUER", seconds);
        for (const ValueColumn& c : MeasurementValueColumns) {
            if (c.measuredValue == mvQa && version < 2) continue;
            const int field = table.FindField(c.field);
            if (field < 0 || !marks_[size_t(c.measuredValue)]) continue;
            // Only values present in every sample get here, so dividing by samples_ gives their
            // true mean.
            table.SetDouble(field, sums_[size_t(c.measuredValue)] / samples_);
        }
        if (version >= 3) table.SetText("EinheitTox", unit);
        if (version == 4 && bezug) table.SetDouble("BezugO2", bezugo2);
        table.Post();
    } catch (...) {
        // This also drops a pending row when a Set call throws before Post.
        table.Cancel();
        throw;
    }
}

void IntervalAverage::WriteEmptyRow(DbfTable& table, int version, int number, const QDateTime& zeit,
                                    const QString& unit, bool bezug, double bezugo2, int seconds) {
    IntervalAverage none; // no sample: no mark, every value column stays empty
    none.WriteRow(table, version, number, zeit, unit, bezug, bezugo2, seconds);
}

void IntervalRows::Restart(int interval) {
    interval_ = std::max(1, interval);
    average_.Clear();
    started_ = false;
    rowStart_ = last_ = 0;
}

int IntervalRows::Clock() const {
    return average_.Samples() > 0 ? int(last_ - rowStart_ + 1) : 0;
}

void IntervalRows::CloseRunning(const CloseRow& close) {
    const Row row{&average_, interval_, interval_ - average_.Samples()};
    // The next row starts where this interval ends, even when seconds were missing, so rows stay
    // on the interval grid.
    rowStart_ += interval_;
    close(row);
    average_.Clear();
}

bool IntervalRows::Add(qint64 second, const ValueRecord& values, double aktivO2,
                       const CloseRow& close) {
    if (!started_) {
        started_ = true;
        rowStart_ = second;
    } else if (second <= last_) {
        return false;
    }
    if (second >= rowStart_ + interval_) {
        // The running row lost its last seconds; the intervals after it may have no sample.
        if (average_.Samples() > 0) CloseRunning(close);
        // Example: interval 10, samples at 0..5, then at 37. The running row closes with 4 seconds
        // missing and rowStart_ becomes 10. Then empty = 2, so one empty row covers 20 seconds and
        // the new row starts at 30.
        const qint64 empty = (second - rowStart_) / interval_;
        if (empty > 0) {
            const int seconds = int(std::min<qint64>(empty * interval_, INT_MAX));
            rowStart_ += empty * interval_;
            close(Row{nullptr, seconds, seconds});
        }
    }
    average_.Add(values, aktivO2);
    last_ = second;
    // A row closes on its last second, without waiting for a later sample.
    if (second == rowStart_ + interval_ - 1) CloseRunning(close);
    return true;
}
