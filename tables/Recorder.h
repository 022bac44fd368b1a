#pragma once
// Recording without windows: the 1-s sampler's samples (app/Sampler.h), and every interval of its
// seconds one row with the averages appended to the measurement table. The table window and
// `kurim-cli record` drive it with Start, Tick (each sample) and Stop and show its state. "Now"
// for ZEIT comes from the dialog hook's clock, so tests fix it.
#include "app/Sampler.h"
#include "app/Values.h"
#include "tables/DbfTable.h"
#include "tables/IntervalAverage.h"
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <vector>

struct IntervalEntry {
    const char* text;
    int seconds;
};
// "1 s" 1 ... "60 min" 3600: the interval list of the table window, in order.
extern const std::array<IntervalEntry, 10> IntervalEntries;
// The seconds of an interval entry; else a whole number of seconds (> 0); 0 when neither.
int IntervalSecondsOf(const QString& text);
// "-", "10", "100", "1000", "10000": the maximum list; "-" means no limit.
extern const QStringList MaximumEntries;

class Recorder {
public:
    explicit Recorder(DbfTable& table) : table_(table) {}
    ~Recorder() { Stop(); }

    // Starts recording on the open table: the interval in seconds (0 or less keeps the one before,
    // 60 at first) and the maximum row number (0: no limit). The recorder writes the table until
    // Stop: it takes the table's writer lock (TableError when another program writes it, or the
    // table is damaged or cannot be written) and continues the row number from the last NUMMER
    // on disk.
    void Start(int intervalSeconds, int maximum);
    void Stop();

    // Called once per field and recording when a value does not fit its field (the row is
    // written with that field empty).
    std::function<void(const DbfTable::WriteNote& note)> OnNote;

    enum class TickOutcome {
        Sampled,       // a sample taken, the interval runs on
        RowWritten,    // the interval ended with a row
        RowSkipped,    // the interval ended without firing while OnlyFiring is set
        MaximumReached // the maximum row number was reached: recording stopped, nothing written
    };
    // One sample of the sampler. The recording's seconds are the sampler's, from the first
    // sample after Start; the rows that end with this second or before it are written (an empty
    // row for intervals without any sample). RowWritten when at least one row was written.
    // A failed write stops recording and throws the layer's error (shown once).
    TickOutcome Tick(const SecondSample& sample);
    // Seconds without a sample before the rows written by the last tick: the first row written
    // after lost seconds carries them ("Abtastung ausgesetzt: N s"); 0 for none.
    int SuspendedSeconds() const { return suspendedShown_; }

    bool OnlyFiring = false; // "Nur Betrieb": write a row only when the burner fired

    bool Recording() const { return recording_; }
    int Clock() const { return rows_.Clock(); }  // seconds since the last row decision
    int RowNumber() const { return rowNumber_; } // NUMMER of the last row written
    int Interval() const { return interval_; }
    int Maximum() const { return maximum_; }
    int Samples() const { return rows_.Samples(); }
    bool Firing() const { return rows_.Firing(); }
    int Version() const { return version_; }      // of the table, determined at Start
    bool MaximumStop() const { return maxStop_; } // the last recording ended at the maximum

private:
    void WriteRow(const IntervalRows::Row& row);

    DbfTable& table_;
    bool recording_ = false;
    int interval_ = 60;
    int rowNumber_ = 0;
    int maximum_ = 0;
    bool maxStop_ = false;
    int version_ = 1;
    IntervalRows rows_; // shared with the saving of the live-value history
    int suspended_ = 0; // lost seconds not yet carried by a written row
    int suspendedShown_ = 0;
    std::vector<int> notedFields_; // fields whose note was passed on in this recording
};
