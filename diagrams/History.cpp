/*
 * Keeps the live samples in a fixed ring, shows a stretch of them as diagram rows, and writes a
 * chosen stretch to a new measurement table. StartProgramHistory runs its body once: it replaces
 * any ring made earlier by ProgramHistory with one sized from the settings, then connects the
 * sampler's Sampled signal so each sample is converted and added. HistoryRowSource reads a window
 * of the ring by index counted from its oldest sample and takes row steps from the monotonic
 * milliseconds. Saving works on a copy, feeds it through IntervalRows into a temporary table
 * beside the target and renames that table into place only once it is complete.
 */
#include "diagrams/History.h"
#include "app/DialogHook.h"
#include "app/Global.h"
#include "app/IniFile.h"
#include "app/Utils.h"
#include "tables/IntervalAverage.h"
#include "tables/MeasurementTable.h"
#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <memory>

namespace {
constexpr int kSecondsPerHour = 3600;
} // namespace

// Present is filled for values 1..MeasuredValueCount from the bits; index 0 keeps its default.
ValueRecord HistorySample::Record() const {
    ValueRecord r;
    r.Values = values;
    for (int v = 1; v <= MeasuredValueCount; ++v)
        r.Present[size_t(v)] = Present(v);
    return r;
}

// A value outside 1..24, such as 30 or 0, falls back to the default of 4 hours.
int HistoryHoursSetting() {
    const IniFile ini(SettingsFilePath());
    const int hours = ini.ReadInteger(QStringLiteral("Main"), QStringLiteral("HistoryHours"),
                                      kDefaultHistoryHours);
    return hours >= 1 && hours <= 24 ? hours : kDefaultHistoryHours;
}

// One slot per second of sampling, all allocated here: 4 hours give 3600 * 4 = 14400 samples.
LiveHistory::LiveHistory(int hours)
    : hours_(hours >= 1 && hours <= 24 ? hours : kDefaultHistoryHours),
      ring_(size_t(hours_) * kSecondsPerHour) {}

// Indexes count from the oldest sample and wrap: with capacity 10, start_ 7 and index 5, the slot
// read is (7 + 5) % 10 = 2.
const HistorySample& LiveHistory::At(int index) const {
    return ring_[size_t((start_ + index) % Capacity())];
}

// Until the ring is full a sample goes just after the newest; after that it overwrites the oldest
// at start_, and start_ moves on, so the ring stays in the order taken.
void LiveHistory::Add(const HistorySample& sample) {
    if (size_ < Capacity()) {
        ring_[size_t((start_ + size_) % Capacity())] = sample;
        ++size_;
    } else {
        ring_[size_t(start_)] = sample;
        start_ = (start_ + 1) % Capacity();
    }
}

// Only the indexes are reset; old slots stay as they are but are out of reach until overwritten.
void LiveHistory::Clear() {
    start_ = size_ = 0;
}

// Out-of-range requests are cut to what is held: with size 100, first 90 and count 20, ten samples
// come back.
std::vector<HistorySample> LiveHistory::Copy(int first, int count) const {
    first = std::clamp(first, 0, size_);
    count = std::clamp(count, 0, size_ - first);
    // At most two runs of the ring, each copied in one go.
    std::vector<HistorySample> out;
    out.reserve(size_t(count));
    const int begin = (start_ + first) % Capacity();
    // With capacity 10, start_ 8, first 0 and count 5: begin is 8 and head is 2, so slots 8 and 9
    // are copied, then slots 0 to 2.
    const int head = std::min(count, Capacity() - begin);
    out.insert(out.end(), ring_.begin() + begin, ring_.begin() + begin + head);
    out.insert(out.end(), ring_.begin(), ring_.begin() + (count - head));
    return out;
}

// msecs is the whole second times 1000, so Second() returns sample.second; bit v of present is set
// for each present value.
HistorySample HistorySample::Of(const SecondSample& sample) {
    HistorySample s;
    s.msecs = sample.second * 1000;
    s.zeit = sample.wallMsecs;
    s.values = sample.values.Values;
    for (int v = 1; v <= MeasuredValueCount; ++v)
        if (sample.values.Present[size_t(v)]) s.present |= std::uint16_t(1u << v);
    s.mg = sample.mg;
    s.bezug = sample.bezug;
    s.bezugo2 = sample.bezugo2;
    return s;
}

namespace {
std::unique_ptr<LiveHistory> programHistory;
bool historyStarted = false;
} // namespace

// Made with the default size on first use, if StartProgramHistory has not replaced it yet.
LiveHistory& ProgramHistory() {
    if (!programHistory) programHistory = std::make_unique<LiveHistory>();
    return *programHistory;
}

void StartProgramHistory() {
    if (historyStarted) return;
    historyStarted = true;
    // Samples in a ring made earlier are dropped along with it.
    programHistory = std::make_unique<LiveHistory>(HistoryHoursSetting());
    SecondSampler& sampler = ProgramSampler();
    QObject::connect(&sampler, &SecondSampler::Sampled, &sampler, [](const SecondSample& sample) {
        ProgramHistory().Add(HistorySample::Of(sample));
    });
    sampler.Start();
}

// --- The history as rows ---------------------------------------------------------------------

HistoryRowSource::HistoryRowSource(const LiveHistory& history, int first, int count)
    : history_(history), first_(std::clamp(first, 0, history.Size())),
      count_(std::clamp(count, 0, history.Size() - first_)) {}

// Seconds since the previous row, from the monotonic clock: rows at 5000 and 6000 ms lie 1 s
// apart; row 0 lies at 0.
double HistoryRowSource::Step(int row) const {
    return row <= 0 ? 0 : double(Row(row).msecs - Row(row - 1).msecs) / 1000;
}

// Every value in range counts as readable, so a history reports no missing field; a value that was
// absent shows as an empty cell through Value.
DiagramRowSource::Field HistoryRowSource::FieldOf(int messwert) const {
    return messwert >= 1 && messwert <= kDiagramLastValue ? Field::Read : Field::Zero;
}

bool HistoryRowSource::Value(int row, int messwert, double& value) const {
    const HistorySample& s = Row(row);
    if (!s.Present(messwert)) return false;
    value = s.values[size_t(messwert)];
    return true;
}

// ReadDiagramRows compares this with the first row's marker; a change of the mg setting inside the
// window sets mixedUnits.
QString HistoryRowSource::UnitMarker(int row) const {
    return Row(row).mg ? QStringLiteral("mg/m3") : QStringLiteral("ppm");
}

// With bezug off the marker is empty, so a change of bezugo2 alone then does not count as mixed.
QString HistoryRowSource::BezugMarker(int row) const {
    const HistorySample& s = Row(row);
    return s.bezug ? FormatFixed(0, 2, s.bezugo2) : QString();
}

// --- Saving ----------------------------------------------------------------------------------

HistorySaveResult SaveHistoryTable(const LiveHistory& history, int first, int count,
                                   const QString& path, const HistorySaveOptions& options) {
    return SaveHistorySamples(history.Copy(first, count), path, options);
}

namespace {
// The folder of a renamed file on the disk too, so that the new name survives a power cut.
void SyncFolder(const QString& folder) {
    // A folder that cannot be opened is skipped; by then the rename has already been made.
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}
} // namespace

HistorySaveResult SaveHistorySamples(const std::vector<HistorySample>& samples, const QString& path,
                                     const HistorySaveOptions& options,
                                     const std::function<bool(int done)>& progress) {
    const QFileInfo target(path);
    // Both the path as given and its resolved table path are checked.
    if (target.exists() || QFileInfo::exists(ResolveTablePath(path)))
        throw TableError(path + ": the file exists; the history is saved into a new table only",
                         tmHistoryFileExists, {path});
    // Written beside the target under another name and renamed when complete: a crash leaves
    // no half table under the name asked for.
    const QString part = target.absolutePath() + "/~" + target.completeBaseName() + ".part.dbf";
    // Removes a leftover from an earlier run that ended before its rename.
    QFile::remove(part);
    HistorySaveResult result;
    try {
        CreateTableFromTemplate(part);
        DbfTable table;
        const int version = OpenMeasurementTable(table, part);
        // One sync at the end instead of two for every row: until the rename the file is
        // nobody's table.
        table.BeginBulk();
        IntervalRows rows;
        rows.Restart(options.intervalSeconds);
        // Set before each Add, so rows closed by that sample take their ZEIT and units from it.
        const HistorySample* closing = nullptr; // the sample whose tick closes rows
        const auto close = [&](const IntervalRows::Row& row) {
            // Lost seconds and averaged samples are counted for every closed row, including those
            // that onlyFiring leaves out.
            result.lost += row.lost;
            if (row.average) result.samples += row.average->Samples();
            if (options.onlyFiring && !(row.average && row.average->Firing())) return;
            const QDateTime zeit = QDateTime::fromMSecsSinceEpoch(closing->zeit);
            const QString unit = closing->mg ? QStringLiteral("mg/m3") : QStringLiteral("ppm");
            if (row.average)
                row.average->WriteRow(table, version, result.rows + 1, zeit, unit, closing->bezug,
                                      closing->bezugo2, row.seconds);
            else
                IntervalAverage::WriteEmptyRow(table, version, result.rows + 1, zeit, unit,
                                               closing->bezug, closing->bezugo2, row.seconds);
            ++result.rows;
        };
        const int n = int(samples.size());
        for (int i = 0; i < n; ++i) {
            closing = &samples[size_t(i)];
            rows.Add(closing->Second(), closing->Record(), options.aktivO2, close);
            // Progress is reported every 1024 samples and after the last: 3000 samples give calls
            // at 1024, 2048 and 3000.
            if (progress && (i % 1024 == 1023 || i == n - 1) && !progress(i + 1)) {
                result.cancelled = true;
                break;
            }
        }
        table.EndBulk(!result.cancelled);
        // Samples of the unfinished last interval; they are not written.
        result.leftOver = rows.Samples();
        table.Close();
    } catch (TableError& e) {
        // Any failure removes the partial file before the error goes on.
        QFile::remove(part);
        // The user knows the table by the name chosen, not by the file written before the rename.
        for (QString& a : e.args)
            a.replace(part, path);
        throw;
    } catch (...) {
        QFile::remove(part);
        throw;
    }
    // A cancelled save leaves no file, and its counts are reset to zero.
    if (result.cancelled) {
        QFile::remove(part);
        result.rows = result.samples = result.leftOver = result.lost = 0;
        return result;
    }
    // QFile::rename never replaces a file (an atomic no-replace rename where the file system
    // has one, else a hard link or a check): a table that appeared meanwhile is kept.
    if (!QFile::rename(part, path)) {
        // Tells a name taken in the meantime apart from a rename that failed for another reason.
        const bool exists = QFileInfo::exists(path);
        QFile::remove(part);
        throw TableError(path + (exists ? QStringLiteral(": the file exists; the history is saved "
                                                         "into a new table only")
                                        : QStringLiteral(": the table cannot be written")),
                         exists ? tmHistoryFileExists : tmCannotCreate, {path});
    }
    SyncFolder(target.absolutePath());
    return result;
}
