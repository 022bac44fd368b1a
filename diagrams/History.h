#pragma once
// The history of the live values: from the start of the program one sample a second (the values
// of CurrentValues, also those not present, their presence, the time and the unit settings in
// force) in a ring buffer of fixed size. It lives in memory only and ends with the program. The
// trend window draws it, and it can be saved as a measurement table, averaged exactly as a
// recording of the same seconds would have been.
#include "app/Values.h"
#include "diagrams/Diagram.h"
#include <QDateTime>
#include <QObject>
#include <QString>
#include <cstdint>
#include <vector>

class QTimer;

struct HistorySample {
    qint64 msecs = 0; // the time taken, milliseconds since the epoch (UTC)
    std::array<double, MeasuredValueCount + 1> values{}; // by measured value, index 0 unused
    std::uint16_t present = 0;                           // bit v: value v was present
    bool mg = false;                                     // Settings.MG
    bool bezug = false;                                  // Settings.BEZUG
    double bezugo2 = 0;                                  // Settings.Bezugo2

    bool Present(int v) const { return (present >> v) & 1u; }
    ValueRecord Record() const;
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
    // The sample of this second: CurrentValues, Settings and Now().
    static HistorySample TakeSample();

private:
    int hours_;
    std::vector<HistorySample> ring_;
    int start_ = 0; // index of the oldest sample
    int size_ = 0;
};

// The program's history and the 1-s timer that fills it (its own timer, as the recorder's: the
// polling ticks stretch when a link is slow).
LiveHistory& ProgramHistory();
void StartProgramHistory(QObject* owner); // reads HistoryHours, starts the timer once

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
    int rows = 0;     // rows written
    int samples = 0;  // samples averaged into them
    int leftOver = 0; // samples of the unfinished last interval (not written)
};
// Writes the samples [first, first + count) into a new table at `path`, a copy of the template
// "file.new": one row per finished interval, averaged as the recorder averages, ZEIT the time of
// the interval's last sample, the units of that sample. An existing file is refused (never
// appended to or overwritten); the table appears complete or not at all. Throws TableError.
HistorySaveResult SaveHistoryTable(const LiveHistory& history, int first, int count,
                                   const QString& path, const HistorySaveOptions& options);
