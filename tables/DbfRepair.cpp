// Repairing a table whose count and rows disagree (kurim-cli repair): beside the header checks,
// because it keeps exactly the rows they and every reader decide.
#include "tables/DbfHeader.h"
#include <QDate>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString Errno(int e) {
    return QString::fromLocal8Bit(strerror(e));
}

// A synced copy of the first `size` bytes, written under a temporary name in the table's folder
// and put in place as PATH.bak (.bak.1, ... when that exists) without replacing anything: a kill
// leaves either no backup or a whole one. Returns the error text, or empty with `name` set.
QString CopySynced(const DbfFile& from, off_t size, const QString& path, QString& name) {
    QByteArray temp = QFile::encodeName(path + ".bak-XXXXXX");
    const int out = mkostemp(temp.data(), O_CLOEXEC);
    if (out < 0) return Errno(errno);
    fchmod(out, 0644);
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    int e = 0;
    for (off_t at = 0; at < size && e == 0;) {
        const size_t n = size_t(std::min<off_t>(buffer.size(), size - at));
        e = from.Read(buffer.data(), n, at);
        for (size_t done = 0; e == 0 && done < n;) {
            const ssize_t put = ::write(out, buffer.constData() + done, n - done);
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0)
                e = put < 0 ? errno : ENOSPC;
            else
                done += size_t(put);
        }
        at += off_t(n);
    }
    if (e == 0 && fsync(out) != 0) e = errno;
    ::close(out);
    const QString tempName = QFile::decodeName(temp);
    for (int n = 0; e == 0; ++n) {
        name = n == 0 ? path + ".bak" : QString("%1.bak.%2").arg(path).arg(n);
        e = PlaceWithoutReplacing(tempName, name);
        if (e == EEXIST)
            e = 0;
        else if (e == 0)
            return {};
    }
    QFile::remove(tempName);
    name.clear();
    return Errno(e);
}

} // namespace

RepairResult RepairTable(const QString& path) {
    RepairResult r;
    try {
        ValidateDbfFile(path);
    } catch (const TableError& e) {
        r.error = e.text();
        return r;
    }
    DbfFile file;
    if (const int e = file.Open(path, true); e != 0) {
        r.error = path + ": " + Errno(e);
        return r;
    }
    if (const int e = file.TryLock(); e != 0) {
        const QString holder = LockHolderOf(path);
        r.error = e == EWOULDBLOCK ? path + ": the table is being written by " +
                                         (holder.isEmpty() ? QString("another program") : holder)
                                   : path + ": the table cannot be locked (" + Errno(e) + ")";
        return r;
    }
    // Read again under the lock, from the file that is locked: a writer may have finished in
    // between, or the name may lead elsewhere by now. What cannot be read changes nothing.
    DbfHeaderInfo info;
    off_t size = 0;
    qint64 rows = 0;
    uchar after = 0;
    try {
        info = ReadDbfHeader(file, path);
        if (const int e = file.Size(size); e != 0)
            throw TableError(path + ": the size cannot be told (" + Errno(e) + ")");
        rows = ScanDbfRows(file, info, 0, info.complete, nullptr, path);
        const off_t end = off_t(info.headerLength) + off_t(rows) * info.recordLength;
        if (end < size && file.Read(&after, 1, end) != 0)
            throw TableError(path + ": the rows cannot be read");
    } catch (const TableError& e) {
        r.error = e.text() + "; the table is unchanged";
        return r;
    }
    r.rows = rows;
    const off_t rowsEnd = off_t(info.headerLength) + off_t(rows) * info.recordLength;
    const bool countWrong = info.counted != rows;
    const bool endMissing = size == rowsEnd;
    // Everything after the rows but their end byte is left out.
    const qint64 leftOut = qint64(size - rowsEnd) - (after == uchar(DbfEndByte) ? 1 : 0);
    if (!countWrong && !endMissing && leftOut == 0) {
        r.ok = true;
        return r;
    }
    if (const QString e = CopySynced(file, size, path, r.backup); !e.isEmpty()) {
        r.error = path + ".bak: the copy cannot be made (" + e + "); the table is unchanged";
        return r;
    }
    const QDate today = QDate::currentDate();
    int e = 0;
    if (countWrong) {
        e = file.WriteCount(quint32(rows), today.year(), today.month(), today.day());
        if (e == 0) e = file.Sync();
        r.steps << QString("row count %1 set to the %2 complete rows").arg(info.counted).arg(rows);
    }
    if (e == 0 && (leftOut > 0 || endMissing)) {
        if (leftOut > 0)
            r.steps << QString("%1 bytes after row %2 (from byte %3 on) left out: %4")
                           .arg(leftOut)
                           .arg(rows)
                           .arg(qint64(rowsEnd) + (after == uchar(DbfEndByte) ? 1 : 0))
                           .arg(after == uchar(DbfEndByte)     ? "they follow the end byte"
                                : after == ' ' || after == '*' ? "an incomplete row"
                                                               : "no row starts there");
        r.steps << "end-of-file byte written";
        e = file.CutBack(rowsEnd, true);
    }
    if (e == 0) e = file.Sync();
    if (e != 0) {
        r.error = path + ": " + Errno(e) + "; the copy " + r.backup + " holds the table as it was";
        return r;
    }
    r.ok = true;
    return r;
}
