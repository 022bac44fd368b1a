// The table layer: the header is read and checked by DbfHeader.cpp, rows are read with pread and
// written through DbfFile, and the fields are read and written from the raw record here (the
// FoxPro kinds included; a number too wide for its field is never stored with cut digits).
#include "tables/DbfTable.h"
#include "app/Ansi.h"
#include "app/Utils.h"
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QtDebug>
#include <QtEndian>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct StandardIndex {
    QString file, name, fields;
};
std::vector<StandardIndex>& StandardIndexes() {
    static std::vector<StandardIndex> list{{"Profile.ADT", "PRIMARY", "PROFIL;MESSWERT"}};
    return list;
}

// The blank-trimmed slice of a field.
std::string_view Slice(const DbfField& f, const char* raw) {
    std::string_view s(raw + f.offset, size_t(f.width));
    while (!s.empty() && (s.front() == ' ' || s.front() == '\0'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0'))
        s.remove_suffix(1);
    return s;
}

// Reads a field as a number; false when it is empty (blank, or '*' as shapelib writes NULL).
bool ReadFieldNumber(const DbfField& f, const char* raw, double& out) {
    out = 0;
    switch (f.kind) {
    case 'I': {
        uint32_t u;
        std::memcpy(&u, raw + f.offset, 4);
        out = double(int32_t(qFromLittleEndian(u)));
        return true;
    }
    case 'B': {
        uint64_t u;
        std::memcpy(&u, raw + f.offset, 8);
        u = qFromLittleEndian(u);
        std::memcpy(&out, &u, 8);
        if (!std::isfinite(out)) out = 0;
        return true;
    }
    case 'Y': {
        uint64_t u;
        std::memcpy(&u, raw + f.offset, 8);
        out = double(int64_t(qFromLittleEndian(u))) / 10000.0;
        return true;
    }
    case 'L': {
        const char c = raw[f.offset];
        if (c == 'T' || c == 't' || c == 'Y' || c == 'y') return out = 1, true;
        return c == 'F' || c == 'f' || c == 'N' || c == 'n';
    }
    default: {
        std::string_view s = Slice(f, raw);
        if (s.empty() || s.front() == '*') return false;
        if (f.kind != 'N' && f.kind != 'F') {
            out = ReadNumberAscii(s);
            return true;
        }
        if (s.front() == '+') s.remove_prefix(1);
        double v = 0;
        auto r = std::from_chars(s.data(), s.data() + s.size(), v);
        out = r.ec == std::errc() && std::isfinite(v) ? v : 0;
        return true;
    }
    }
}

QString ReadFieldText(const DbfField& f, const char* raw) {
    if (f.IsNumeric() || f.kind == 'L') {
        double v;
        if (!ReadFieldNumber(f, raw, v)) return {};
        if (f.kind == 'L') return v != 0 ? "T" : "F";
        return f.kind == 'I' ? QString::number(qint64(v)) : QString::number(v, 'g', 15);
    }
    QByteArray bytes(raw + f.offset, f.width);
    int n = int(bytes.size());
    while (n > 0 && (bytes[n - 1] == ' ' || bytes[n - 1] == '\0'))
        --n;
    bytes.truncate(n);
    return FromAnsi(bytes);
}

QString DisplayOf(const DbfField& f, const char* raw) {
    if (!f.IsNumeric()) return ReadFieldText(f, raw);
    double v;
    if (!ReadFieldNumber(f, raw, v)) return {};
    return FormatFixed(0, f.kind == 'I' ? 0 : f.decimals, v);
}

// Formats a number for an N/F field; false when it needs more characters than the field has.
bool FormatNumberField(const DbfField& f, double value, QByteArray& out) {
    if (!std::isfinite(value)) return false;
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, f.decimals);
    if (r.ec != std::errc()) return false;
    std::string_view s(buf, size_t(r.ptr - buf));
    if (s.front() == '-' && s.find_first_not_of("-0.") == std::string_view::npos)
        s.remove_prefix(1); // no "-0.0"
    if (int(s.size()) > f.width) return false;
    out = QByteArray(f.width - int(s.size()), ' ') + QByteArray(s.data(), qsizetype(s.size()));
    return true;
}

} // namespace

void DbfConnection::SetFolder(const QString& folder) {
    if (connected_) throw TableError("the folder of a connection cannot change while connected");
    folder_ = folder;
}

void DbfConnection::Connect() {
    if (!QFileInfo(folder_).isDir())
        throw TableError(folder_ + ": folder not found", tmFolderNotFound, {folder_});
    connected_ = true;
}

DbfTable::DbfTable(QObject* parent) : QObject(parent) {}

DbfTable::~DbfTable() {
    Close();
}

void DbfTable::Open() {
    if (!connection_) throw TableError(tableName_ + ": the table has no connection");
    if (!connection_->Connected()) connection_->Connect();
    QString folder = connection_->Folder();
    if (!folder.isEmpty() && !folder.endsWith('/')) folder += '/';
    OpenPath(folder + tableName_);
}

void DbfTable::OpenPath(const QString& path) {
    Close();
    QFileInfo fi(path);
    QString real = path;
    if (!fi.exists()) real = FindFileNoCase(fi.path(), fi.fileName());
    if (!QFileInfo::exists(real))
        throw TableError(path + ": file not found", tmCannotOpen,
                         {path, QString::fromLocal8Bit(strerror(ENOENT))});
    DoOpen(real);
}

void DbfTable::DoOpen(const QString& path) {
    // Write access where it is given; a table that cannot be written is still shown.
    int error = readOnly_ ? EACCES : file_.Open(path, true);
    int refusal = 0;
    if (error == EACCES || error == EPERM || error == EROFS || error == ETXTBSY) {
        if (!readOnly_) refusal = error;
        error = file_.Open(path, false);
    }
    if (error == EISDIR)
        throw TableError(path + ": this is a folder, not a table", tmNotAFile, {path});
    if (error == ENODEV)
        throw TableError(path + ": this is not a regular file (a FIFO or a device)", tmNotAFile,
                         {path});
    if (error != 0) {
        const QString system = QString::fromLocal8Bit(strerror(error));
        throw TableError(path + ": " + system, tmCannotOpen, {path, system});
    }
    DbfHeaderInfo info;
    try {
        info = ReadDbfHeader(file_, path);
    } catch (...) {
        file_.Close();
        throw;
    }
    path_ = path;
    fields_ = std::move(info.fields);
    headerLength_ = info.headerLength;
    recordLength_ = info.recordLength;
    cacheRows_ = 0;
    damage_.clear();
    damageMessage_ = -1;
    damageArgs_.clear();
    writeRefusal_ = refusal;
    ownRows_ = 0;
    deleted_.clear();
    try {
        // The rows of the count, and the two records after it: one row there is the unreported
        // row of a write cut off before its count (the next append overwrites it), two are not.
        const qint64 counted = info.counted;
        const qint64 rows =
            ScanDbfRows(file_, info, 0, std::min(info.complete, counted + 2), &deleted_, path);
        if (rows < counted) {
            records_ = int(std::min<qint64>(rows, 0x7fffffff));
            SetDamage(QString("%1: the header counts %2 rows, the file holds only %3 complete "
                              "rows; opened read-only. Repair it with: kurim-cli repair %1")
                          .arg(path)
                          .arg(counted)
                          .arg(rows),
                      tmCountBeyondRows, {path, QString::number(counted), QString::number(rows)});
        } else {
            records_ = int(std::min<qint64>(counted, 0x7fffffff));
            if (rows >= counted + 2)
                SetDamage(QString("%1: more complete rows follow the %2 rows the header counts; "
                                  "opened read-only. Repair it with: kurim-cli repair %1")
                              .arg(path)
                              .arg(counted),
                          tmRowsBeyondCount, {path, QString::number(counted)});
        }
        deleted_.erase(std::lower_bound(deleted_.begin(), deleted_.end(), records_),
                       deleted_.end());
    } catch (...) {
        Close();
        throw;
    }
    durable_ = countWritten_ = records_;
    StampSeen();
    for (const auto& s : StandardIndexes())
        if (QFileInfo(path).fileName().compare(s.file, Qt::CaseInsensitive) == 0)
            DefineIndex(s.name, s.fields);
    First();
    emit reset();
}

void DbfTable::SetDamage(const QString& text, int message, const QStringList& args) {
    damage_ = text;
    damageMessage_ = message;
    damageArgs_ = args;
}

TableError DbfTable::DamageWarning() const {
    return TableError(damage_, damageMessage_, damageArgs_);
}

TableError DbfTable::WriteRefusal() const {
    if (!damage_.isEmpty())
        return damageMessage_ == tmCountBeyondRows || damageMessage_ == tmRowsBeyondCount
                   ? TableError(damage_, tmNeedsRepair, {path_})
                   : DamageWarning();
    if (writeRefusal_ != 0) return TableWriteError(path_, writeRefusal_);
    return TableError(path_ + ": the table is open read-only", tmReadOnly, {path_});
}

void DbfTable::Close() {
    if (!file_.IsOpen()) return;
    state_ = State::Browse;
    if (bulkHeld_) EndBulk(false);
    file_.Close(); // frees the lock too
    writers_ = 0;
    bulk_ = bulkHeld_ = false;
    fields_.clear();
    deleted_.clear();
    keyFields_.clear();
    order_.clear();
    rangeActive_ = false;
    records_ = durable_ = 0;
    cacheRows_ = 0;
    damage_.clear();
    damageMessage_ = -1;
    damageArgs_.clear();
    writeRefusal_ = 0;
    countWritten_ = ownRows_ = 0;
    pos_ = -1;
    eof_ = bof_ = true;
    emit reset();
}

// Notes the deleted rows among the records [from, to); returns the first record that is no row.
int DbfTable::ScanRows(int from, int to) {
    deleted_.erase(std::lower_bound(deleted_.begin(), deleted_.end(), from), deleted_.end());
    DbfHeaderInfo info;
    info.headerLength = headerLength_;
    info.recordLength = recordLength_;
    return int(ScanDbfRows(file_, info, from, to, &deleted_, path_));
}

// What this object last saw of the file: a change of size or time means another writer.
void DbfTable::StampSeen() {
    struct stat st {};
    if (fstat(file_.Fd(), &st) != 0) return;
    seenSize_ = st.st_size;
    seenTime_ = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

void DbfTable::Reopen() {
    const QString path = path_;
    const auto defs = indexDefs_;
    const auto keys = keyFields_;
    const bool range = rangeActive_;
    const QStringList low = rangeLow_, high = rangeHigh_;
    const int writers = writers_;
    const int own = ownRows_;
    Close();
    DoOpen(path);
    indexDefs_ = defs;
    ownRows_ = own;
    if (writers > 0) {
        writers_ = writers;
        const int e = file_.TryLock();
        if (e != 0 && !((e == ENOLCK || e == EOPNOTSUPP) && withoutLock_)) {
            writers_ = 0;
            throw TableError(path_ + ": the table is being written by another program", tmLocked,
                             {path_, TableMessageDefaults()[tmAnotherProgram]});
        }
    }
    if (!keys.empty()) {
        keyFields_ = keys;
        rangeActive_ = range;
        rangeLow_ = low;
        rangeHigh_ = high;
        RebuildIndex();
        ApplyRange();
        emit reset();
    }
}

// Brings the rows known here up to what the file holds: rows another writer appended, rows it
// deleted (a full scan, only when the file changed behind this object's back).
void DbfTable::CatchUp(bool fullScan) {
    uchar head[8];
    struct stat st {};
    if (file_.Read(head, 8, 0) != 0 || fstat(file_.Fd(), &st) != 0)
        throw TableError(path_ + ": the header cannot be read again", tmHeaderUnreadable, {path_});
    cacheRows_ = 0;
    const qint64 claimed = qFromLittleEndian<quint32>(head + 4);
    const qint64 complete = (qint64(st.st_size) - headerLength_) / recordLength_;
    const qint64 time = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    const bool changed = st.st_size != seenSize_ || time != seenTime_;
    // A count below the rows this object wrote and synced: another program wrote an older
    // count. Appending at it would overwrite rows that were reported written.
    if (writers_ > 0 && claimed < ownRows_) {
        SetDamage(QString("%1: the row count went back to %2 though %3 rows were written; "
                          "nothing more is written. Repair it with: kurim-cli repair %1")
                      .arg(path_)
                      .arg(claimed)
                      .arg(ownRows_),
                  tmCountWentBack, {path_, QString::number(claimed), QString::number(ownRows_)});
        throw DamageWarning();
    }
    if (claimed < records_ || !file_.StillAt(path_)) { // cut or replaced: start from its header
        Reopen();
        if (writers_ > 0 && !damage_.isEmpty()) throw WriteRefusal();
        return;
    }
    // Room for two records after the count: are they rows? (A writer's own rows leave none.)
    const bool roomAfter = complete >= claimed + 2;
    if (claimed == records_ && !roomAfter && !(fullScan && changed)) return;
    const int before = RecordCount();
    const qint64 rows = ScanRows(fullScan && changed ? 0 : records_,
                                 int(std::min<qint64>({complete, claimed + 2, 0x7fffffff})));
    if (writers_ > 0 && (rows < claimed || rows >= claimed + 2)) {
        deleted_.erase(std::lower_bound(deleted_.begin(), deleted_.end(), records_),
                       deleted_.end());
        if (rows < claimed)
            SetDamage(QString("%1: the header counts %2 rows, the file holds only %3 complete "
                              "rows. Repair it with: kurim-cli repair %1")
                          .arg(path_)
                          .arg(claimed)
                          .arg(rows),
                      tmCountBeyondRows, {path_, QString::number(claimed), QString::number(rows)});
        else
            SetDamage(QString("%1: more complete rows follow the %2 rows the header counts. "
                              "Repair it with: kurim-cli repair %1")
                          .arg(path_)
                          .arg(claimed),
                      tmRowsBeyondCount, {path_, QString::number(claimed)});
        throw WriteRefusal();
    }
    // A reader shows what every reader can read; deciding damage is for opening and writing.
    const int now = int(std::clamp<qint64>(std::min(claimed, rows), 0, 0x7fffffff));
    deleted_.erase(std::lower_bound(deleted_.begin(), deleted_.end(), now), deleted_.end());
    records_ = durable_ = countWritten_ = now;
    seenSize_ = st.st_size;
    seenTime_ = time;
    if (!keyFields_.empty()) {
        const int rec = CurrentRecord();
        RebuildIndex();
        ApplyRange();
        const int p = PositionOfRecord(rec);
        if (p >= 0) pos_ = p;
        emit reset();
    } else if (fullScan && changed) {
        pos_ = std::min(std::max(pos_, 0), VisibleCount() - 1);
        emit reset();
    } else if (RecordCount() != before) {
        if (pos_ < 0 && RecordCount() > 0) pos_ = 0;
        emit rowsAppended(before);
    }
}

int DbfTable::Refresh() {
    RequireOpen();
    if (state_ != State::Browse || bulk_) return 0;
    const int before = RecordCount();
    if (!file_.StillAt(path_) && QFileInfo::exists(path_)) {
        if (writers_ == 0) Reopen(); // replaced the way an editor saves: show the new file
        return RecordCount() - before;
    }
    // A damaged table that changed (repaired meanwhile) is judged anew.
    if (!damage_.isEmpty()) {
        struct stat st {};
        if (writers_ == 0 && fstat(file_.Fd(), &st) == 0 &&
            (st.st_size != seenSize_ ||
             qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec != seenTime_))
            Reopen();
        return RecordCount() - before;
    }
    CatchUp(false);
    return RecordCount() - before;
}

// --- Fields ---------------------------------------------------------------------------------

const DbfField& DbfTable::Field(int index) const {
    if (index < 0 || size_t(index) >= fields_.size())
        throw TableError(QString("%1: no field number %2").arg(path_).arg(index + 1));
    return fields_[size_t(index)];
}

int DbfTable::FindField(const QString& name) const {
    for (size_t i = 0; i < fields_.size(); ++i)
        if (fields_[i].name.compare(name, Qt::CaseInsensitive) == 0) return int(i);
    return -1;
}

int DbfTable::FieldIndex(const QString& name) const {
    RequireOpen();
    const int i = FindField(name);
    if (i < 0)
        throw TableError(QString("%1: field %2 not found").arg(path_, name), tmFieldMissing,
                         {path_, name});
    return i;
}

// --- Navigation -----------------------------------------------------------------------------

int DbfTable::VisibleCount() const {
    if (!keyFields_.empty()) return rangeTo_ - rangeFrom_;
    return records_ - int(deleted_.size());
}

int DbfTable::RecordCount() const {
    return file_.IsOpen() ? VisibleCount() : 0;
}

int DbfTable::RecordOfPosition(int p) const {
    if (p < 0 || p >= VisibleCount()) return -1;
    if (!keyFields_.empty()) return order_[size_t(rangeFrom_ + p)];
    if (deleted_.empty()) return p;
    // The smallest record r with p + 1 visible records in 0..r.
    int lo = p, hi = p + int(deleted_.size());
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        const int visible =
            mid + 1 -
            int(std::upper_bound(deleted_.begin(), deleted_.end(), mid) - deleted_.begin());
        if (visible >= p + 1)
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

int DbfTable::PositionOfRecord(int record) const {
    if (record < 0 || record >= records_) return -1;
    if (!keyFields_.empty()) {
        for (int i = rangeFrom_; i < rangeTo_; ++i)
            if (order_[size_t(i)] == record) return i - rangeFrom_;
        return -1;
    }
    auto it = std::lower_bound(deleted_.begin(), deleted_.end(), record);
    if (it != deleted_.end() && *it == record) return -1;
    return record - int(it - deleted_.begin());
}

int DbfTable::CurrentRecord() const {
    return RecordOfPosition(pos_);
}

void DbfTable::First() {
    RequireOpen();
    if (state_ != State::Browse) Post();
    pos_ = VisibleCount() > 0 ? 0 : -1;
    bof_ = true;
    eof_ = VisibleCount() == 0;
}

void DbfTable::Last() {
    RequireOpen();
    if (state_ != State::Browse) Post();
    pos_ = VisibleCount() - 1;
    eof_ = true;
    bof_ = VisibleCount() == 0;
}

void DbfTable::Next() {
    RequireOpen();
    if (state_ != State::Browse) Post();
    if (pos_ + 1 < VisibleCount()) {
        ++pos_;
        bof_ = eof_ = false;
    } else {
        eof_ = true;
        bof_ = VisibleCount() == 0;
    }
}

void DbfTable::Prior() {
    RequireOpen();
    if (state_ != State::Browse) Post();
    if (pos_ > 0) {
        --pos_;
        bof_ = eof_ = false;
    } else {
        bof_ = true;
        eof_ = VisibleCount() == 0;
    }
}

void DbfTable::GoToPosition(int position) {
    RequireOpen();
    if (state_ != State::Browse) Post();
    const int n = VisibleCount();
    pos_ = n == 0 ? -1 : std::clamp(position, 0, n - 1);
    bof_ = eof_ = n == 0;
}

// --- Reading --------------------------------------------------------------------------------

void DbfTable::RequireOpen() const {
    if (!file_.IsOpen())
        throw TableError(tableName_.isEmpty() ? QString("the table is not open")
                                              : tableName_ + ": the table is not open");
}

const char* DbfTable::RawRecord(int record) const {
    RequireOpen();
    if (record < 0 || record >= records_)
        throw TableError(QString("%1: no row %2").arg(path_).arg(record + 1), tmNoRow,
                         {path_, QString::number(record + 1)});
    if (record >= cacheFrom_ && record < cacheFrom_ + cacheRows_)
        return cache_.constData() + qsizetype(record - cacheFrom_) * recordLength_;
    // Rows are read ahead in blocks: the grid and the reports walk a table in order.
    const int ahead = std::clamp((1 << 16) / recordLength_, 1, records_ - record);
    cache_.resize(qsizetype(ahead) * recordLength_);
    cacheRows_ = 0;
    if (const int e = file_.Read(cache_.data(), size_t(cache_.size()),
                                 off_t(headerLength_) + off_t(record) * recordLength_);
        e != 0)
        throw TableError(QString("%1: row %2 cannot be read (%3)")
                             .arg(path_)
                             .arg(record + 1)
                             .arg(QString::fromLocal8Bit(strerror(e))),
                         tmRowUnreadable,
                         {path_, QString::number(record + 1), QString::fromLocal8Bit(strerror(e))});
    cacheFrom_ = record;
    cacheRows_ = ahead;
    return cache_.constData();
}

const char* DbfTable::CurrentRaw() const {
    if (state_ != State::Browse) return edit_.constData();
    const int rec = CurrentRecord();
    if (rec < 0) return nullptr;
    return RawRecord(rec);
}

double DbfTable::AsDouble(int field) const {
    const char* raw = CurrentRaw();
    double v = 0;
    if (raw) ReadFieldNumber(Field(field), raw, v);
    return v;
}

int DbfTable::AsInt(int field) const {
    return int(std::clamp(std::round(AsDouble(field)), -2147483648.0, 2147483647.0));
}

QString DbfTable::AsText(int field) const {
    const char* raw = CurrentRaw();
    return raw ? ReadFieldText(Field(field), raw) : QString();
}

bool DbfTable::IsNull(int field) const {
    const char* raw = CurrentRaw();
    double v;
    if (!raw) return true;
    if (!Field(field).IsNumeric() && Field(field).kind != 'L')
        return ReadFieldText(Field(field), raw).isEmpty();
    return !ReadFieldNumber(Field(field), raw, v);
}

QString DbfTable::DisplayText(int field) const {
    const char* raw = CurrentRaw();
    return raw ? DisplayOf(Field(field), raw) : QString();
}

double DbfTable::DoubleAt(int record, int field) const {
    double v = 0;
    ReadFieldNumber(Field(field), RawRecord(record), v);
    return v;
}

QString DbfTable::TextAt(int record, int field) const {
    return ReadFieldText(Field(field), RawRecord(record));
}

bool DbfTable::IsNullAt(int record, int field) const {
    const char* raw = RawRecord(record);
    if (!Field(field).IsNumeric() && Field(field).kind != 'L')
        return ReadFieldText(Field(field), raw).isEmpty();
    double v;
    return !ReadFieldNumber(Field(field), raw, v);
}

bool DbfTable::NumberAt(int record, int field, double& v) const {
    double read = 0;
    if (!ReadFieldNumber(Field(field), RawRecord(record), read)) return false;
    v = read;
    return true;
}

QString DbfTable::DisplayTextAt(int record, int field) const {
    return DisplayOf(Field(field), RawRecord(record));
}

// --- Writing --------------------------------------------------------------------------------

void DbfTable::RequireEditing(int field) const {
    RequireOpen();
    if (state_ == State::Browse)
        throw TableError(path_ + ": the table is not in edit mode (Append or Edit first)");
    if (field < 0 || field >= FieldCount())
        throw TableError(QString("%1: no field %2").arg(path_).arg(field));
}

void DbfTable::StoreField(int field, const QByteArray& bytes) {
    const DbfField& f = Field(field);
    // A field can be wider than its value (a logical field of several characters, written by
    // another program): the rest is blank, and nothing is read beyond the value.
    const size_t n = size_t(std::min<qsizetype>(bytes.size(), f.width));
    std::memcpy(edit_.data() + f.offset, bytes.constData(), n);
    std::memset(edit_.data() + f.offset + n, ' ', size_t(f.width) - n);
}

void DbfTable::AddNote(WriteNote note) {
    if (OnWriteNote)
        OnWriteNote(note.text);
    else
        qWarning("%s", qPrintable(note.text));
    if (notes_.size() < 100) notes_.push_back(std::move(note));
}

QStringList DbfTable::TakeWriteNotes() {
    QStringList texts;
    for (const auto& n : std::exchange(notes_, {}))
        texts << n.text;
    return texts;
}

std::vector<DbfTable::WriteNote> DbfTable::TakeNotes() {
    return std::exchange(notes_, {});
}

void DbfTable::SetNull(int field) {
    RequireEditing(field);
    const DbfField& f = Field(field);
    if (f.kind == 'I' || f.kind == 'B' || f.kind == 'Y')
        StoreField(field, QByteArray(f.width, '\0'));
    else
        StoreField(field, QByteArray(f.width, ' '));
}

void DbfTable::SetDouble(int field, double value) {
    RequireEditing(field);
    const DbfField& f = Field(field);
    QByteArray bytes;
    bool fits = true;
    switch (f.kind) {
    case 'N':
    case 'F':
        fits = FormatNumberField(f, value, bytes);
        break;
    case 'I': {
        const double r = std::round(value);
        fits = std::isfinite(r) && r >= -2147483648.0 && r <= 2147483647.0;
        const uint32_t u = qToLittleEndian(uint32_t(int32_t(fits ? r : 0)));
        bytes = QByteArray(reinterpret_cast<const char*>(&u), 4);
        break;
    }
    case 'B': {
        fits = std::isfinite(value);
        uint64_t u;
        std::memcpy(&u, &value, 8);
        u = qToLittleEndian(u);
        bytes = QByteArray(reinterpret_cast<const char*>(&u), 8);
        break;
    }
    case 'Y': {
        const double r = std::round(value * 10000.0);
        fits = std::isfinite(r) && std::fabs(r) < 9.2e18;
        const uint64_t u = qToLittleEndian(uint64_t(int64_t(fits ? r : 0)));
        bytes = QByteArray(reinterpret_cast<const char*>(&u), 8);
        break;
    }
    case 'L':
        bytes = QByteArray(1, value != 0 ? 'T' : 'F');
        break;
    default:
        return SetText(field, QString::number(value, 'g', 15));
    }
    if (!fits) {
        SetNull(field);
        const QString shown = QString::number(value, 'g', 15);
        AddNote({field,
                 QString("%1: the value %2 does not fit field %3 (%4 %5,%6); the field is left "
                         "empty")
                     .arg(QFileInfo(path_).fileName(), shown, f.name, QChar(f.kind))
                     .arg(f.width)
                     .arg(f.decimals),
                 tmValueTooWide,
                 {shown, f.name, QString::number(f.width), QString::number(f.decimals)}});
        return;
    }
    StoreField(field, bytes);
}

void DbfTable::SetText(int field, const QString& text) {
    RequireEditing(field);
    const DbfField& f = Field(field);
    if (f.IsNumeric() || f.kind == 'L') {
        if (!HasNonBlank(text)) return SetNull(field);
        if (f.kind == 'L') {
            const QChar c = text.trimmed().at(0).toUpper();
            return SetDouble(field, c == 'T' || c == 'Y' || c == 'J' ? 1 : 0);
        }
        return SetDouble(field, ReadNumber(text));
    }
    QByteArray bytes = ToAnsi(text);
    if (bytes.size() > f.width) {
        AddNote({field,
                 QString("%1: the text '%2' is longer than field %3 (%4 characters); it is cut")
                     .arg(QFileInfo(path_).fileName(), text, f.name)
                     .arg(f.width),
                 tmTextCut,
                 {text, f.name, QString::number(f.width)}});
        bytes.truncate(f.width);
    }
    StoreField(field, bytes + QByteArray(f.width - int(bytes.size()), ' '));
}

// --- Bound views ------------------------------------------------------------------------------

void DbfTable::EnableControls() {
    if (controlsDisabled_ == 0) return;
    if (--controlsDisabled_ == 0) emit controlsEnabled();
}

void DbfTable::DefineStandardIndex(const QString& fileName, const QString& name,
                                   const QString& fieldList) {
    StandardIndexes().push_back({fileName, name, fieldList});
}
