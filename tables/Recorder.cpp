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

int IntervalSecondsOf(const QString& text) {
    const QString s = text.simplified();
    for (const auto& e : IntervalEntries)
        if (s.compare(QLatin1String(e.text), Qt::CaseInsensitive) == 0) return e.seconds;
    bool ok = false;
    const int seconds = s.toInt(&ok);
    return ok && seconds > 0 ? seconds : 0;
}

void Recorder::ClearInterval() {
    average_.Clear();
}

void Recorder::Start(int intervalSeconds, int maximum) {
    if (!table_.IsOpen()) throw TableError("recording needs an open table");
    Stop();              // a Start while recording begins anew
    table_.BeginWrite(); // the lock, and the rows another program appended meanwhile
    try {
        version_ = MeasurementTableVersion(table_);
        rowNumber_ = 0;
        table_.Last();
        if (!table_.IsEmpty()) rowNumber_ = int(std::lround(table_.AsDouble("NUMMER")));
    } catch (...) {
        table_.EndWrite();
        throw;
    }
    if (intervalSeconds > 0) interval_ = intervalSeconds;
    maximum_ = std::max(0, maximum);
    clock_ = 0;
    maxStop_ = false;
    ClearInterval();
    notedFields_.clear();
    table_.TakeNotes();
    recording_ = true;
}

void Recorder::Stop() {
    if (!recording_) return;
    recording_ = false;
    table_.EndWrite();
}

Recorder::TickOutcome Recorder::Tick() {
    if (!recording_) return TickOutcome::Sampled;
    average_.Add(CurrentValues, Settings.AktivO2);
    ++clock_;
    if (maximum_ > 0 && rowNumber_ >= maximum_) {
        Stop();
        maxStop_ = true;
        return TickOutcome::MaximumReached;
    }
    if (clock_ < interval_) return TickOutcome::Sampled;
    TickOutcome outcome = TickOutcome::RowSkipped;
    if (!OnlyFiring || average_.Firing()) {
        try {
            WriteRow();
        } catch (...) {
            Stop(); // one error, not one every second
            throw;
        }
        outcome = TickOutcome::RowWritten;
    }
    clock_ = 0;
    ClearInterval();
    return outcome;
}

void Recorder::WriteRow() {
    const int number = rowNumber_ + 1;
    table_.TakeNotes();
    average_.WriteRow(table_, version_, number, Now(), RecordingUnits().unit, Settings.BEZUG,
                      Settings.Bezugo2);
    rowNumber_ = number;
    for (const DbfTable::WriteNote& note : table_.TakeNotes()) {
        if (std::find(notedFields_.begin(), notedFields_.end(), note.field) != notedFields_.end())
            continue;
        notedFields_.push_back(note.field);
        if (OnNote) OnNote(note);
    }
}
