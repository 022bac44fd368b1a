/*
 * Holds the lists of intervals and maxima and drives recording into a measurement table. Start
 * takes the table's write lock, reads the version and continues from the last NUMMER on disk. Each
 * Tick hands one sample to IntervalRows, whose callback decides for every closed row whether it is
 * written, and Stop releases the lock. Lost seconds add up until a row with averages is written,
 * and the table's notes reach OnNote once per field and recording. An exception from a write stops
 * recording before it goes on to the caller.
 */
#include "tables/Recorder.h"
#include "app/DialogHook.h"
#include "app/Global.h"
#include "app/Utils.h"
#include "tables/MeasurementTable.h"
#include <algorithm>
#include <cmath>

const std::array<IntervalEntry, 10> IntervalEntries = {{
    {"1 s", 1},
    {"2 s", 2},
    {"5 s", 5},
    {"10 s", 10},
    {"30 s", 30},
    {"1 min", 60},
    {"5 min", 300},
    {"10 min", 600},
    {"30 min", 1800},
    {"60 min", 3600},
}};

const QStringList MaximumEntries = {"-", "10", "100", "1000", "10000"};

// Entry texts match without regard to case after spaces are collapsed, so "1  MIN" gives 60.
// Otherwise a plain whole number counts: "45" gives 45, while "0", "-5" or "abc" give 0.
int IntervalSecondsOf(const QString& text) {
    const QString s = text.simplified();
    for (const auto& e : IntervalEntries)
        if (s.compare(QLatin1String(e.text), Qt::CaseInsensitive) == 0) return e.seconds;
    bool ok = false;
    const int seconds = s.toInt(&ok);
    return ok && seconds > 0 ? seconds : 0;
}

void Recorder::Start(int intervalSeconds, int maximum) {
    if (!table_.IsOpen()) throw TableError("recording needs an open table");
    Stop();              // a Start while recording begins anew
    table_.BeginWrite(); // the lock, and the rows another program appended meanwhile
    try {
        version_ = MeasurementTableVersion(table_);
        rowNumber_ = 0;
        // The last row's NUMMER is rounded to a whole number, so new rows continue the numbering;
        // an empty table starts again at 1. If reading fails, the write lock is released before
        // the rethrow.
        table_.Last();
        if (!table_.IsEmpty()) rowNumber_ = int(std::lround(table_.AsDouble("NUMMER")));
    } catch (...) {
        table_.EndWrite();
        throw;
    }
    if (intervalSeconds > 0) interval_ = intervalSeconds;
    maximum_ = std::max(0, maximum);
    maxStop_ = false;
    rows_.Restart(interval_);
    suspended_ = suspendedShown_ = 0;
    notedFields_.clear();
    // Drops notes gathered before this recording, so OnNote only ever sees notes from this
    // recording's rows.
    table_.TakeNotes();
    recording_ = true;
}

void Recorder::Stop() {
    if (!recording_) return;
    recording_ = false;
    table_.EndWrite();
}

Recorder::TickOutcome Recorder::Tick(const SecondSample& sample) {
    suspendedShown_ = 0;
    if (!recording_) return TickOutcome::Sampled;
    // The check comes one tick after the row that reached the maximum, so recording stops here and
    // this tick's sample is not used.
    if (maximum_ > 0 && rowNumber_ >= maximum_) {
        Stop();
        maxStop_ = true;
        return TickOutcome::MaximumReached;
    }
    bool written = false, decided = false;
    try {
        // Lost seconds add up even for rows that are skipped, and they are cleared only when a row
        // with averages is written. An empty row written for a stall therefore leaves its count
        // for the next averaged row to show.
        rows_.Add(sample.second, sample.values, Settings.AktivO2,
                  [&](const IntervalRows::Row& row) {
                      decided = true;
                      suspended_ += row.lost;
                      // Rows past the maximum wait for the stop of the next tick.
                      if (maximum_ > 0 && rowNumber_ >= maximum_) return;
                      if (OnlyFiring && !(row.average && row.average->Firing())) return;
                      WriteRow(row);
                      written = true;
                      if (row.average) {
                          suspendedShown_ = suspended_;
                          suspended_ = 0;
                      }
                  });
    } catch (...) {
        Stop(); // one error, not one every second
        throw;
    }
    // When one tick closes several rows, RowWritten wins over RowSkipped.
    return written   ? TickOutcome::RowWritten
           : decided ? TickOutcome::RowSkipped
                     : TickOutcome::Sampled;
}

void Recorder::WriteRow(const IntervalRows::Row& row) {
    const int number = rowNumber_ + 1;
    // Empties the notes first, so the notes taken after the write belong to this row only.
    table_.TakeNotes();
    const RowUnits units = RecordingUnits();
    if (row.average)
        row.average->WriteRow(table_, version_, number, Now(), units.unit, Settings.BEZUG,
                              Settings.Bezugo2, row.seconds);
    else
        IntervalAverage::WriteEmptyRow(table_, version_, number, Now(), units.unit, Settings.BEZUG,
                                       Settings.Bezugo2, row.seconds);
    // The number advances only after the write has returned; a write that throws leaves it as it
    // was, and the next row reuses it.
    rowNumber_ = number;
    // notedFields_ is cleared at Start, so each field's note is passed on at most once per
    // recording.
    for (const DbfTable::WriteNote& note : table_.TakeNotes()) {
        if (std::find(notedFields_.begin(), notedFields_.end(), note.field) != notedFields_.end())
            continue;
        notedFields_.push_back(note.field);
        if (OnNote) OnNote(note);
    }
}
