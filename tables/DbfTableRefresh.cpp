// Following the file while other programs write it: rows they appended become visible, a file
// cut or replaced is opened again, a count that went back stops this object's writes. The reader
// calls Refresh on a timer; a writer catches up when it takes the lock.
#include "tables/DbfTable.h"
#include <QFileInfo>
#include <QtEndian>
#include <algorithm>
#include <cerrno>
#include <sys/stat.h>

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
    const DbfIndex index = index_; // its definitions, key fields and range
    const int writers = writers_;
    const int own = ownRows_;
    Close();
    DoOpen(path);
    index_ = index;
    ownRows_ = own;
    if (writers > 0) {
        writers_ = writers;
        const int e = file_.TryLock();
        if (e != 0 && !((e == ENOLCK || e == EOPNOTSUPP) && withoutLock_)) {
            writers_ = 0;
            index_.Clear(); // physical order, as opened; the definitions stay
            throw TableError(path_ + ": the table is being written by another program", tmLocked,
                             {path_, TableMessageDefaults()[tmAnotherProgram]});
        }
    }
    if (index_.Active()) {
        index_.Rebuild(records_, deleted_);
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
    if (index_.Active()) {
        const int rec = CurrentRecord();
        index_.Rebuild(records_, deleted_);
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
