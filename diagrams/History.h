#pragma once
// The history of the live values: from the start of the program the 1-s sampler's samples (the
// values of CurrentValues, also those not present, their presence, the time and the unit settings
// in force) in a ring buffer of fixed size, in the order taken. It lives in memory only and ends
// with the program. The trend window draws it, and it can be saved as a measurement table, averaged
// exactly as a recording of the same seconds would have been.
#include "app/Sampler.h"
#include "app/Values.h"
#include "diagrams/Diagram.h"
#include <QDateTime>
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

class QTimer;

struct HistorySample {
    // The sample's second on the sampler's monotonic clock, in milliseconds: the drawing's time
    // axis, which a wall clock set back cannot fold.
    qint64 msecs = 0;
    qint64 zeit = 0; // the wall-clock time taken, milliseconds since the epoch (ZEIT when saved)
    std::array<double, MeasuredValueCount + 1> values{}; // by measured value, index 0 unused
    std::uint16_t present = 0;                           // bit v: value v was present
    bool mg = false;                                     // Settings.MG
    bool bezug = false;                                  // Settings.BEZUG
    double bezugo2 = 0;                                  // Settings.Bezugo2

    bool Present(int v) const { return (present >> v) & 1u; }
    qint64 Second() const { return msecs / 1000; }
    ValueRecord Record() const;
    static HistorySample Of(const SecondSample& sample);
};

// Kurim.ini [Main] HistoryHours: 1..24; anything else counts as 4.
int HistoryHoursSetting();
constexpr int kDefaultHistoryHours = 4;

class LiveHistory {
public:
    explicit LiveHistory(int hours = kDefaultHistoryHours); // all memory taken here
    int Hours() const { return hours_; }
    int Capacity() const { return int(ring_.size()); }
    int Size() const { return size_; }
    // 0 is the oldest sample kept, Size() - 1 the newest.
    const HistorySample& At(int index) const;
    void Add(const HistorySample& sample); // the oldest goes when the ring is full
    void Clear();
    // The samples [first, first + count), copied (for a save on another thread).
    std::vector<HistorySample> Copy(int first, int count) const;

private:
    int hours_;
    std::vector<HistorySample> ring_;
    int start_ = 0; // index of the oldest sample
    int size_ = 0;
};

// The program's history, filled by the program's 1-s sampler.
LiveHistory& ProgramHistory();
void StartProgramHistory(); // reads HistoryHours, starts the sampler; once

// The samples [first, first + count) of a history as rows for the drawing: a version-4 table
// whose rows lie the samples' time apart, empty cells where a value was not present.
class HistoryRowSource : public DiagramRowSource {
public:
    HistoryRowSource(const LiveHistory& history, int first, int count);
    int Version() const override { return 4; }
    int RowCount() const override { return count_; }
    double Step(int row) const override;
    Field FieldOf(int messwert) const override;
    bool Value(int row, int messwert, double& value) const override;
    QString UnitMarker(int row) const override;
    QString BezugMarker(int row) const override;

private:
    const HistorySample& Row(int row) const { return history_.At(first_ + row); }
    const LiveHistory& history_;
    int first_, count_;
};

// Saving a part of the history as a new measurement table.
struct HistorySaveOptions {
    int intervalSeconds = 1;
    bool onlyFiring = false; // "Nur Betrieb"
    double aktivO2 = 20.0;   // the O2 limit of firing
};
struct HistorySaveResult {
    int rows = 0;           // rows written
    int samples = 0;        // samples averaged into them
    int leftOver = 0;       // samples of the unfinished last interval (not written)
    int lost = 0;           // seconds without a sample inside the rows written
    bool cancelled = false; // no file was made
};
// Writes the samples [first, first + count) into a new table at `path`, a copy of the template
// "file.new": one row per finished interval of the samples' seconds, averaged and cut as the
// recorder does, ZEIT and units of the sample that closed the row (when the recorder would have
// written it). An existing file is refused (never appended to or overwritten); the table appears
// complete or not at all: the rows go in bulk into a file beside it, which is synced at its end
// and renamed, then the folder is synced. Throws TableError.
HistorySaveResult SaveHistoryTable(const LiveHistory& history, int first, int count,
                                   const QString& path, const HistorySaveOptions& options);
// The same from a copy, callable on any thread. `progress` (may be empty) hears the samples
// done now and then; when it answers false the save stops and leaves no file (cancelled).
HistorySaveResult SaveHistorySamples(const std::vector<HistorySample>& samples, const QString& path,
                                     const HistorySaveOptions& options,
                                     const std::function<bool(int done)>& progress = {});
