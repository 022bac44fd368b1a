#pragma once
// The averaging of one recording interval, shared by the recorder (live samples) and the saving
// of the live-value history (samples kept since the program started), so that both write the
// same rows from the same seconds.
#include "app/Values.h"
#include "tables/DbfTable.h"
#include <QDateTime>
#include <QString>
#include <array>

class IntervalAverage {
public:
    void Clear();
    // One second's sample. A value stays in the average only while it was present in every
    // sample of the interval (otherwise its column stays empty). The O2 value counts for firing
    // whether or not the analyser marked it present.
    void Add(const ValueRecord& values, double aktivO2);
    int Samples() const { return samples_; }
    bool Firing() const { return firing_; }

    // Appends the interval's row to a measurement table of `version`: ZEIT, NUMMER, DAUER (the
    // samples), the averages, from version 3 the unit text, in version 4 the reference O2 when it
    // was in force. A failed write cancels the row and throws the table layer's error.
    void WriteRow(DbfTable& table, int version, int number, const QDateTime& zeit,
                  const QString& unit, bool bezug, double bezugo2) const;

private:
    std::array<double, MeasuredValueCount + 1> sums_{};
    std::array<bool, MeasuredValueCount + 1> marks_{};
    int samples_ = 0;
    bool firing_ = false;
};
