#pragma once
// The averaging of one recording interval, shared by the recorder (live samples) and the saving
// of the live-value history (samples kept since the program started), so that both write the
// same rows from the same seconds.
#include "app/Values.h"
#include "tables/DbfTable.h"
#include <QDateTime>
#include <QString>
#include <array>
#include <functional>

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
    // DAUER is `seconds`, the seconds the row covers (the samples it has when none was lost).
    void WriteRow(DbfTable& table, int version, int number, const QDateTime& zeit,
                  const QString& unit, bool bezug, double bezugo2, int seconds) const;
    // The same for an interval without any sample: every value empty.
    static void WriteEmptyRow(DbfTable& table, int version, int number, const QDateTime& zeit,
                              const QString& unit, bool bezug, double bezugo2, int seconds);

private:
    std::array<double, MeasuredValueCount + 1> sums_{};
    std::array<bool, MeasuredValueCount + 1> marks_{};
    int samples_ = 0;
    bool firing_ = false;
};

// Cuts the samples of a run of seconds (the 1-s sampler's) into rows of `interval` seconds. The
// first sample starts the first row; a row closes with its last second, or, when that second has
// no sample, with the first sample after it. A lost second is left out of the row's averages
// while the row still covers it; whole intervals without any sample close as one empty row that
// covers them all (a stall of an hour at "1 s" is one row, not 3,600).
class IntervalRows {
public:
    struct Row {
        const IntervalAverage* average; // null: an empty row for intervals without a sample
        int seconds;                    // the seconds the row covers (DAUER)
        int lost;                       // of those, the seconds without a sample
    };
    using CloseRow = std::function<void(const Row& row)>;

    void Restart(int interval); // before the first sample of a run
    // Takes the sample of `second`; `close` gets each row that ends with it or before it, in
    // order. A second not later than the last one taken is ignored (false).
    bool Add(qint64 second, const ValueRecord& values, double aktivO2, const CloseRow& close);

    int Interval() const { return interval_; }
    // Seconds of the running row up to the newest sample; 0 right after a row closed.
    int Clock() const;
    int Samples() const { return average_.Samples(); }
    bool Firing() const { return average_.Firing(); }

private:
    void CloseRunning(const CloseRow& close);

    IntervalAverage average_;
    int interval_ = 1;
    bool started_ = false; // the first sample came
    qint64 rowStart_ = 0;  // the running row's first second
    qint64 last_ = 0;
};
