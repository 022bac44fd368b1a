// The table layer: the header is read and checked by DbfHeader.cpp, rows are read with pread and
// written through DbfFile, the fields of a raw record by DbfFieldCodec.cpp. Here: opening, the
// cursor, reading the current row and the edit buffer.
#include "tables/DbfTable.h"
#include "app/Ansi.h"
#include "app/Utils.h"
#include "tables/DbfFieldCodec.h"
#include <QFileInfo>
#include <QtDebug>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

// The folder can only change while the connection is not connected.
void DbfConnection::SetFolder(const QString& folder) {
    if (connected_) throw TableError("the folder of a connection cannot change while connected");
    folder_ = folder;
}

void DbfConnection::Connect() {
    if (!QFileInfo(folder_).isDir())
        throw TableError(folder_ + ": folder not found", tmFolderNotFound, {folder_});
    connected_ = true;
}

DbfTable::DbfTable(QObject* parent) : QObject(parent), index_(*this) {}

DbfTable::~DbfTable() {
    Close();
}

// Connects on demand; a slash is added only to a non-empty folder, so an empty folder leaves the
// table name as it is.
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
    // When the exact path is missing, FindFileNoCase is asked in the same folder; if that gives
    // nothing existing, an ENOENT error is thrown.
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
    if (error != 0) throw DbfOpenError(path, error);
    DbfHeaderInfo info;
    // On a bad header the file is closed before rethrowing, and no member has been changed yet.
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
        // Example with a count of 10: 9 complete rows give records_ 9 and damage, 11 give records_
        // 10 with no damage, and 12 give damage. The row count is clamped to the int range.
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
        // The scan may report deleted rows beyond records_; they are cut so deleted_ stays
        // ascending and below records_, as RecordOfPosition and PositionOfRecord assume.
        deleted_.erase(std::lower_bound(deleted_.begin(), deleted_.end(), records_),
                       deleted_.end());
    } catch (...) {
        Close();
        throw;
    }
    durable_ = countWritten_ = records_;
    StampSeen();
    // Only defines names; no index is selected until SetIndex.
    index_.DefineStandardFor(path);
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

// Damage wins over an OS refusal: a count/row mismatch yields a needs-repair error, other damage
// the warning itself.
TableError DbfTable::WriteRefusal() const {
    if (!damage_.isEmpty())
        return damageMessage_ == tmCountBeyondRows || damageMessage_ == tmRowsBeyondCount
                   ? TableError(damage_, tmNeedsRepair, {path_})
                   : DamageWarning();
    if (writeRefusal_ != 0) return TableWriteError(path_, writeRefusal_);
    return TableError(path_ + ": the table is open read-only", tmReadOnly, {path_});
}

// A no-op when nothing is open, so the destructor and OpenPath can always call it. The state goes
// to Browse without Post, so an unposted edit is dropped.
void DbfTable::Close() {
    if (!file_.IsOpen()) return;
    state_ = State::Browse;
    if (bulkHeld_) EndBulk(false);
    file_.Close(); // frees the lock too
    writers_ = 0;
    bulk_ = bulkHeld_ = false;
    fields_.clear();
    deleted_.clear();
    // The definitions stay; reopening redefines standard names in place rather than duplicating
    // them.
    index_.Clear();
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
    // With an index this is the size of the key range, not the row count.
    if (index_.Active()) return index_.Count();
    return records_ - int(deleted_.size());
}

int DbfTable::RecordCount() const {
    return file_.IsOpen() ? VisibleCount() : 0;
}

int DbfTable::RecordOfPosition(int p) const {
    if (p < 0 || p >= VisibleCount()) return -1;
    if (index_.Active()) return index_.RecordAt(p);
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
    if (index_.Active()) return index_.PositionOf(record);
    // Without an index, a visible record's position is its number minus the deleted records before
    // it: with deleted {1,3}, record 4 is position 2.
    auto it = std::lower_bound(deleted_.begin(), deleted_.end(), record);
    if (it != deleted_.end() && *it == record) return -1;
    return record - int(it - deleted_.begin());
}

int DbfTable::CurrentRecord() const {
    return RecordOfPosition(pos_);
}

void DbfTable::First() {
    RequireOpen();
    // Moving the cursor posts a pending edit first.
    if (state_ != State::Browse) Post();
    // An empty table gives position -1 with both bof_ and eof_ set.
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
    // At the last row pos_ stays put and only eof_ is set.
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
    // Out-of-range positions go to the nearer end: 100 with 10 rows gives 9.
    pos_ = n == 0 ? -1 : std::clamp(position, 0, n - 1);
    bof_ = eof_ = n == 0;
}

// --- Reading --------------------------------------------------------------------------------

void DbfTable::RequireOpen() const {
    if (!file_.IsOpen())
        throw TableError(tableName_.isEmpty() ? QString("the table is not open")
                                              : tableName_ + ": the table is not open");
}

// Serves rows from one read-ahead block; a miss refills and resizes cache_, so a returned pointer
// should not be kept across another read.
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
    // While editing, the getters read the edit buffer, so they show unposted values; with no
    // current row they fall back to 0, an empty text or null.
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
    // Rounded, then clamped before conversion: 3e9 gives 2147483647, and -2.5 rounds away from
    // zero to -3.
    return int(std::clamp(std::round(AsDouble(field)), -2147483648.0, 2147483647.0));
}

QString DbfTable::AsText(int field) const {
    const char* raw = CurrentRaw();
    return raw ? ReadFieldText(Field(field), raw) : QString();
}

bool DbfTable::IsNull(int field) const {
    const char* raw = CurrentRaw();
    return !raw || FieldIsEmpty(Field(field), raw);
}

QString DbfTable::DisplayText(int field) const {
    const char* raw = CurrentRaw();
    return raw ? FieldDisplayText(Field(field), raw) : QString();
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
    return FieldIsEmpty(Field(field), RawRecord(record));
}

// v is left untouched when the field cannot be read as a number.
bool DbfTable::NumberAt(int record, int field, double& v) const {
    double read = 0;
    if (!ReadFieldNumber(Field(field), RawRecord(record), read)) return false;
    v = read;
    return true;
}

QString DbfTable::DisplayTextAt(int record, int field) const {
    return FieldDisplayText(Field(field), RawRecord(record));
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
    // Every note is reported at once, but only the first 100 are kept for TakeNotes.
    if (notes_.size() < 100) notes_.push_back(std::move(note));
}

QStringList DbfTable::TakeWriteNotes() {
    QStringList texts;
    // std::exchange empties notes_, so each note is taken once.
    for (const auto& n : std::exchange(notes_, {}))
        texts << n.text;
    return texts;
}

std::vector<DbfTable::WriteNote> DbfTable::TakeNotes() {
    return std::exchange(notes_, {});
}

void DbfTable::SetNull(int field) {
    RequireEditing(field);
    StoreField(field, EmptyFieldBytes(Field(field)));
}

void DbfTable::SetDouble(int field, double value) {
    RequireEditing(field);
    const DbfField& f = Field(field);
    // A non-numeric, non-logical field gets the value as text with 15 significant digits.
    if (!f.IsNumeric() && f.kind != 'L') return SetText(field, QString::number(value, 'g', 15));
    QByteArray bytes;
    // A value the field cannot hold leaves the field empty and adds a note instead of throwing.
    if (!EncodeFieldNumber(f, value, bytes)) {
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
        // Blank text empties numeric and logical fields.
        if (!HasNonBlank(text)) return SetNull(field);
        if (f.kind == 'L') {
            // T, Y or J as the first non-blank character means true: "yes" gives 1 and "N" gives
            // 0.
            const QChar c = text.trimmed().at(0).toUpper();
            return SetDouble(field, c == 'T' || c == 'Y' || c == 'J' ? 1 : 0);
        }
        return SetDouble(field, ReadNumber(text));
    }
    // Length is checked in encoded bytes, so the cut happens after ToAnsi; the rest is padded with
    // spaces to the width.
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
    // Calls nest: the counter never drops below zero, and the signal comes only when it reaches
    // zero.
    if (controlsDisabled_ == 0) return;
    if (--controlsDisabled_ == 0) emit controlsEnabled();
}

// --- Index and key range --------------------------------------------------------------------

void DbfTable::SetIndex(const QString& nameOrFields) {
    RequireOpen();
    if (state_ != State::Browse) Post();
    // The current record is remembered so that the cursor stays on it when the order changes;
    // empty text goes back to physical order.
    const int rec = CurrentRecord();
    index_.Clear();
    if (!nameOrFields.trimmed().isEmpty()) {
        index_.Select(index_.FieldsOf(nameOrFields));
        index_.Rebuild(records_, deleted_);
    }
    const int p = PositionOfRecord(rec);
    // If that record is outside the new order, the cursor goes to the first row, or to -1 when
    // empty.
    pos_ = p >= 0 ? p : (RecordCount() > 0 ? 0 : -1);
    bof_ = eof_ = RecordCount() == 0;
    emit reset();
}

void DbfTable::SetRange(const QStringList& low, const QStringList& high) {
    RequireOpen();
    // A range exists only over index keys; after setting it, the cursor goes to the first row
    // inside it.
    if (!index_.Active()) throw TableError(path_ + ": a key range needs an index");
    if (state_ != State::Browse) Post();
    index_.SetRange(low, high);
    First();
    emit reset();
}

void DbfTable::CancelRange() {
    RequireOpen();
    if (!index_.RangeActive()) return;
    // Widening to the whole index keeps the cursor on the same record.
    const int rec = CurrentRecord();
    index_.CancelRange();
    const int p = PositionOfRecord(rec);
    pos_ = p >= 0 ? p : (RecordCount() > 0 ? 0 : -1);
    bof_ = eof_ = RecordCount() == 0;
    emit reset();
}
