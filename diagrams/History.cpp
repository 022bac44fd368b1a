#include "diagrams/History.h"
#include "app/DialogHook.h"
#include "app/Global.h"
#include "app/IniFile.h"
#include "app/Utils.h"
#include "tables/IntervalAverage.h"
#include "tables/MeasurementTable.h"
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <algorithm>
#include <memory>

namespace {
constexpr int kSecondsPerHour = 3600;
} // namespace

ValueRecord HistorySample::Record() const {
    ValueRecord r;
    r.Values = values;
    for (int v = 1; v <= MeasuredValueCount; ++v)
        r.Present[size_t(v)] = Present(v);
    return r;
}

int HistoryHoursSetting() {
    const IniFile ini(SettingsFilePath());
    const int hours = ini.ReadInteger(QStringLiteral("Main"), QStringLiteral("HistoryHours"),
                                      kDefaultHistoryHours);
    return hours >= 1 && hours <= 24 ? hours : kDefaultHistoryHours;
}

LiveHistory::LiveHistory(int hours)
    : hours_(hours >= 1 && hours <= 24 ? hours : kDefaultHistoryHours),
      ring_(size_t(hours_) * kSecondsPerHour) {}

const HistorySample& LiveHistory::At(int index) const {
    return ring_[size_t((start_ + index) % Capacity())];
}

void LiveHistory::Add(const HistorySample& sample) {
    if (size_ < Capacity()) {
        ring_[size_t((start_ + size_) % Capacity())] = sample;
        ++size_;
    } else {
        ring_[size_t(start_)] = sample;
        start_ = (start_ + 1) % Capacity();
    }
}

void LiveHistory::Clear() {
    start_ = size_ = 0;
}

HistorySample LiveHistory::TakeSample() {
    HistorySample s;
    s.msecs = Now().toMSecsSinceEpoch();
    s.values = CurrentValues.Values;
    for (int v = 1; v <= MeasuredValueCount; ++v)
        if (CurrentValues.Present[size_t(v)]) s.present |= std::uint16_t(1u << v);
    s.mg = Settings.MG;
    s.bezug = Settings.BEZUG;
    s.bezugo2 = Settings.Bezugo2;
    return s;
}

namespace {
std::unique_ptr<LiveHistory> programHistory;
QTimer* historyTimer = nullptr;
} // namespace

LiveHistory& ProgramHistory() {
    if (!programHistory) programHistory = std::make_unique<LiveHistory>();
    return *programHistory;
}

void StartProgramHistory(QObject* owner) {
    if (historyTimer) return;
    programHistory = std::make_unique<LiveHistory>(HistoryHoursSetting());
    historyTimer = new QTimer(owner);
    historyTimer->setInterval(1000);
    QObject::connect(historyTimer, &QTimer::timeout,
                     [] { ProgramHistory().Add(LiveHistory::TakeSample()); });
    QObject::connect(historyTimer, &QObject::destroyed, [] { historyTimer = nullptr; });
    historyTimer->start();
}

// --- The history as rows ---------------------------------------------------------------------

HistoryRowSource::HistoryRowSource(const LiveHistory& history, int first, int count)
    : history_(history), first_(std::clamp(first, 0, history.Size())),
      count_(std::clamp(count, 0, history.Size() - first_)) {}

double HistoryRowSource::Step(int row) const {
    return row <= 0 ? 0 : double(Row(row).msecs - Row(row - 1).msecs) / 1000;
}

DiagramRowSource::Field HistoryRowSource::FieldOf(int messwert) const {
    return messwert >= 1 && messwert <= 13 ? Field::Read : Field::Zero;
}

bool HistoryRowSource::Value(int row, int messwert, double& value) const {
    const HistorySample& s = Row(row);
    if (!s.Present(messwert)) return false;
    value = s.values[size_t(messwert)];
    return true;
}

QString HistoryRowSource::UnitMarker(int row) const {
    return Row(row).mg ? QStringLiteral("mg/m3") : QStringLiteral("ppm");
}

QString HistoryRowSource::BezugMarker(int row) const {
    const HistorySample& s = Row(row);
    return s.bezug ? FormatFixed(0, 2, s.bezugo2) : QString();
}

// --- Saving ----------------------------------------------------------------------------------

HistorySaveResult SaveHistoryTable(const LiveHistory& history, int first, int count,
                                   const QString& path, const HistorySaveOptions& options) {
    const QFileInfo target(path);
    if (target.exists() || QFileInfo::exists(ResolveTablePath(path)))
        throw TableError(path + ": the file exists; the history is saved into a new table only",
                         tmHistoryFileExists, {path});
    // Written beside the target under another name and renamed when complete: a crash leaves
    // no half table under the name asked for.
    const QString part = target.absolutePath() + "/~" + target.completeBaseName() + ".part.dbf";
    QFile::remove(part);
    HistorySaveResult result;
    try {
        CreateTableFromTemplate(part);
        DbfTable table;
        const int version = OpenMeasurementTable(table, part);
        const int interval = std::max(1, options.intervalSeconds);
        IntervalAverage average;
        int clock = 0;
        first = std::clamp(first, 0, history.Size());
        const int end = first + std::clamp(count, 0, history.Size() - first);
        for (int i = first; i < end; ++i) {
            const HistorySample& s = history.At(i);
            average.Add(s.Record(), options.aktivO2);
            if (++clock < interval) continue;
            if (!options.onlyFiring || average.Firing()) {
                average.WriteRow(
                    table, version, result.rows + 1, QDateTime::fromMSecsSinceEpoch(s.msecs),
                    s.mg ? QStringLiteral("mg/m3") : QStringLiteral("ppm"), s.bezug, s.bezugo2);
                ++result.rows;
            }
            result.samples += average.Samples();
            average.Clear();
            clock = 0;
        }
        result.leftOver = average.Samples();
        table.Close();
    } catch (...) {
        QFile::remove(part);
        throw;
    }
    // QFile::rename never replaces a file (an atomic no-replace rename where the file system
    // has one, else a hard link or a check): a table that appeared meanwhile is kept.
    if (!QFile::rename(part, path)) {
        const bool exists = QFileInfo::exists(path);
        QFile::remove(part);
        throw TableError(path + (exists ? QStringLiteral(": the file exists; the history is saved "
                                                         "into a new table only")
                                        : QStringLiteral(": the table cannot be written")),
                         exists ? tmHistoryFileExists : tmCannotCreate, {path});
    }
    return result;
}
