// Writing a table: the writer lock, rows appended and edited, rows deleted, bulk writes, and what
// happens when a write fails. Every write goes through DbfFile; a row is synced before its count,
// the count before Post returns.
#include "tables/DbfTable.h"
#include <QDate>
#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// Gives back one writer's hold on the table however the write ends, a throw included.
class WriterRelease {
public:
    explicit WriterRelease(DbfTable& table) : table_(table) {}
    WriterRelease(const WriterRelease&) = delete;
    WriterRelease& operator=(const WriterRelease&) = delete;
    ~WriterRelease() { table_.EndWrite(); }

private:
    DbfTable& table_;
};

} // namespace

void DbfTable::BeginWrite() {
    RequireOpen();
    if (ReadOnly()) throw WriteRefusal();
    if (writers_ > 0) {
        ++writers_;
        return;
    }
    if (const int e = file_.TryLock(); e == ENOLCK || e == EOPNOTSUPP) {
        // Network and some FUSE file systems cannot lock: only the user can decide to go on.
        if (!withoutLock_)
            throw TableError(path_ + ": this file system cannot lock the table (" +
                                 QString::fromLocal8Bit(strerror(e)) + ")",
                             tmNoLocks, {path_});
    } else if (e == EWOULDBLOCK) {
        const QString holder = LockHolderOf(path_);
        throw TableError(path_ + ": the table is being written by " +
                             (holder.isEmpty() ? QString("another program") : holder),
                         tmLocked, {path_, holder.isEmpty() ? QString() : "\"" + holder + "\""});
    } else if (e != 0) {
        throw TableWriteError(path_, e);
    }
    writers_ = 1;
    try {
        CheckStillAt();
        CatchUp(true);
    } catch (...) {
        writers_ = 0;
        file_.Unlock();
        throw;
    }
}

void DbfTable::EndWrite() {
    if (writers_ == 0) return;
    if (--writers_ == 0) file_.Unlock();
}

void DbfTable::BeginBulk() {
    if (bulkHeld_) return;
    BeginWrite();
    bulk_ = bulkHeld_ = true;
}

void DbfTable::EndBulk(bool keep) {
    if (!bulkHeld_) return;
    bulkHeld_ = false;
    const WriterRelease release(*this);
    if (!bulk_) return; // a failed write has already cut the file back
    bulk_ = false;
    if (!keep) {
        if (const int e = RestoreDurable(); e != 0) {
            const QString system = QString::fromLocal8Bit(strerror(e));
            SetDamage(path_ + ": the rows of a write that was given up cannot be cut off (" +
                          system + "); nothing more is written",
                      tmCutBackFailed, {path_, system});
        }
        const int before = records_;
        records_ = durable_;
        deleted_.erase(std::lower_bound(deleted_.begin(), deleted_.end(), records_),
                       deleted_.end());
        cacheRows_ = 0;
        if (before != records_) {
            pos_ = std::min(pos_, VisibleCount() - 1);
            emit reset();
        }
        return;
    }
    const QDate today = QDate::currentDate();
    int e = file_.Sync();
    if (e == 0 && records_ != durable_) {
        countWritten_ = records_;
        e = file_.WriteCount(quint32(records_), today.year(), today.month(), today.day());
    }
    if (e == 0) e = file_.Sync();
    if (e != 0) WriteFailed(e);
    durable_ = ownRows_ = records_;
    StampSeen();
}

// The file goes back to the rows its count holds on disk (durable_): the count first, so that
// it never exceeds the rows, then the rows after it cut off and the end byte written again.
int DbfTable::RestoreDurable() {
    const QDate today = QDate::currentDate();
    int e = 0;
    if (countWritten_ != durable_) {
        e = file_.WriteCount(quint32(durable_), today.year(), today.month(), today.day());
        if (e == 0) e = file_.Sync();
        if (e != 0) return e;
        countWritten_ = durable_;
    }
    e = file_.CutBack(off_t(headerLength_) + off_t(durable_) * recordLength_, true);
    if (e == 0) e = file_.Sync();
    return e;
}

void DbfTable::Broken(const QString& text, int message, const QStringList& args) {
    SetDamage(text, message, args);
    throw DamageWarning();
}

void DbfTable::CheckStillAt() {
    if (!file_.StillAt(path_))
        throw TableError(path_ + ": the table was removed, renamed or replaced; nothing more is "
                                 "written into it",
                         tmGone, {path_});
}

// The file goes back to the rows its count holds on disk: a row whose write failed is cut off,
// the count written back if it was changed, the end byte written again where there is room.
// Every row reported written stays. When that fails as well, the table is not written again.
void DbfTable::WriteFailed(int error) {
    const TableError failure = TableWriteError(path_, error);
    // In a bulk write the rows before the failing one are whole: they are kept and counted.
    if (bulk_ && records_ > durable_) {
        const QDate today = QDate::currentDate();
        if (file_.CutBack(off_t(headerLength_) + off_t(records_) * recordLength_, true) == 0 &&
            file_.Sync() == 0) {
            countWritten_ = records_;
            if (file_.WriteCount(quint32(records_), today.year(), today.month(), today.day()) ==
                    0 &&
                file_.Sync() == 0)
                durable_ = ownRows_ = records_;
        }
    }
    const int restore = RestoreDurable();
    bulk_ = false;
    const int before = records_;
    records_ = durable_;
    deleted_.erase(std::lower_bound(deleted_.begin(), deleted_.end(), records_), deleted_.end());
    cacheRows_ = 0;
    StampSeen();
    if (before != records_) {
        pos_ = std::min(pos_, VisibleCount() - 1);
        emit reset();
    }
    if (restore != 0) {
        const QString system = QString::fromLocal8Bit(strerror(restore));
        Broken(path_ + ": after a failed write (" + QString::fromLocal8Bit(strerror(error)) +
                   ") the table cannot be set back to its reported rows (" + system +
                   "); nothing more is written into it. Check the disk, then: kurim-cli repair " +
                   path_,
               tmCutBackFailed, {path_, system});
    }
    throw failure;
}

// --- Rows ---------------------------------------------------------------------------------

void DbfTable::Append() {
    RequireOpen();
    if (ReadOnly()) throw WriteRefusal();
    if (state_ != State::Browse) Post();
    edit_ = QByteArray(recordLength_, ' ');
    for (const DbfField& f : fields_)
        if (f.kind == 'I' || f.kind == 'B' || f.kind == 'Y')
            std::memset(edit_.data() + f.offset, 0, size_t(f.width));
    state_ = State::Insert;
    bof_ = eof_ = false;
}

void DbfTable::Edit() {
    RequireOpen();
    if (ReadOnly()) throw WriteRefusal();
    if (state_ != State::Browse) return;
    const int rec = CurrentRecord();
    if (rec < 0) throw TableError(path_ + ": no current row to edit", tmNoCurrentRow, {path_});
    edit_ = QByteArray(RawRecord(rec), recordLength_);
    state_ = State::Edit;
}

void DbfTable::Cancel() {
    state_ = State::Browse;
    edit_.clear();
}

void DbfTable::RowsChanged(int rec, int before, bool inserted) {
    if (index_.Active()) {
        index_.Rebuild(records_, deleted_);
        const int p = PositionOfRecord(rec);
        pos_ = p >= 0 ? p : std::min(pos_, VisibleCount() - 1);
        emit reset();
        return;
    }
    if (inserted) {
        pos_ = PositionOfRecord(rec);
        emit rowsAppended(before);
    } else {
        emit rowChanged(pos_);
    }
}

void DbfTable::Post() {
    RequireOpen();
    if (state_ == State::Browse) return;
    const State was = state_;
    QByteArray row = std::exchange(edit_, {});
    state_ = State::Browse; // also when the write fails: the pending row is given up
    const int editedRecord = was == State::Insert ? -1 : CurrentRecord();
    BeginWrite(); // re-reads the header when this takes the lock
    const WriterRelease release(*this);
    CheckStillAt();
    // A program that writes without the lock may have appended rows: append after them.
    if (was == State::Insert && !bulk_) CatchUp(false);
    const int before = VisibleCount();
    const int rec = was == State::Insert ? records_ : editedRecord;
    if (rec < 0) throw TableError(path_ + ": the row to write is gone", tmRowGone, {path_});
    const off_t at = off_t(headerLength_) + off_t(rec) * recordLength_;
    cacheRows_ = 0;
    if (was == State::Insert) {
        row.append(DbfEndByte); // the end byte moves behind the new row in the same write
        if (const int e = file_.Write(row.constData(), size_t(row.size()), at); e != 0)
            WriteFailed(e);
        records_ = rec + 1;
        if (!bulk_) {
            const QDate today = QDate::currentDate();
            int e = file_.Sync();
            if (e == 0) {
                countWritten_ = records_; // from here on the header may count the row
                e = file_.WriteCount(quint32(records_), today.year(), today.month(), today.day());
            }
            // A sync that failed says nothing about what reached the disk, even when a second
            // one succeeds: the row is taken back and not reported.
            if (e == 0) e = file_.Sync();
            if (e != 0) WriteFailed(e);
            durable_ = ownRows_ = records_;
            // Replaced while the row was written: the row went into the file that is gone.
            CheckStillAt();
        }
    } else {
        int e = file_.Write(row.constData(), size_t(recordLength_), at);
        if (e == 0 && !bulk_) e = file_.Sync();
        if (e != 0) throw TableWriteError(path_, e);
    }
    StampSeen();
    RowsChanged(rec, before, was == State::Insert);
}

void DbfTable::Delete() {
    RequireOpen();
    if (ReadOnly()) throw WriteRefusal();
    if (state_ == State::Insert) return Cancel();
    Cancel();
    const int rec = CurrentRecord();
    if (rec < 0) throw TableError(path_ + ": no current row to delete", tmNoCurrentRow, {path_});
    const int position = pos_;
    BeginWrite();
    const WriterRelease release(*this);
    CheckStillAt();
    // The lock re-read the file: the row must still be the one the user pointed at.
    if (RecordOfPosition(position) != rec)
        throw TableError(path_ + ": another program changed the table; the row was not deleted",
                         tmChangedNotDeleted, {path_});
    int e = file_.Write("*", 1, off_t(headerLength_) + off_t(rec) * recordLength_);
    if (e == 0) e = file_.Sync();
    if (e != 0) throw TableWriteError(path_, e);
    cacheRows_ = 0;
    StampSeen();
    deleted_.insert(std::lower_bound(deleted_.begin(), deleted_.end(), rec), rec);
    if (index_.Active()) index_.Rebuild(records_, deleted_);
    const int n = VisibleCount();
    pos_ = n == 0 ? -1 : std::min(position, n - 1);
    bof_ = n == 0;
    eof_ = n == 0;
    if (index_.Active())
        emit reset();
    else
        emit rowDeleted(position);
}
