#include "tables/DbfFile.h"
#include "tables/DbfTable.h"
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/sysmacros.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int SyncByFdatasync(int fd) {
    while (fdatasync(fd) != 0)
        if (errno != EINTR) return errno;
    return 0;
}
int LockByFlock(int fd) {
    while (flock(fd, LOCK_EX | LOCK_NB) != 0)
        if (errno != EINTR) return errno;
    return 0;
}
int RenameNoReplace(const char* from, const char* to) {
    return renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0 ? 0 : errno;
}
DbfSyncFunction syncFunction = SyncByFdatasync;
DbfRenameFunction renameFunction = RenameNoReplace;
DbfLockFunction lockFunction = LockByFlock;

} // namespace

void SetDbfSyncFunction(DbfSyncFunction sync) {
    syncFunction = sync ? sync : SyncByFdatasync;
}

void SetDbfRenameFunction(DbfRenameFunction rename) {
    renameFunction = rename ? rename : RenameNoReplace;
}

void SetDbfLockFunction(DbfLockFunction lock) {
    lockFunction = lock ? lock : LockByFlock;
}

int SyncFolderOf(const QString& path) {
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    int e = 0;
    while (fsync(fd) != 0)
        if (errno != EINTR) {
            e = errno;
            break;
        }
    ::close(fd);
    // Some file systems cannot sync a folder; the file itself is synced.
    return e == EINVAL || e == EROFS ? 0 : e;
}

int PlaceWithoutReplacing(const QString& temp, const QString& name) {
    const QByteArray from = QFile::encodeName(temp), to = QFile::encodeName(name);
    int e = renameFunction(from.constData(), to.constData());
    if (e == EINVAL || e == ENOSYS) { // the file system knows no such flag (NFS, ...)
        e = ::link(from.constData(), to.constData()) == 0 ? 0 : errno;
        if (e == 0) ::unlink(from.constData());
    }
    if (e != 0) return e;
    SyncFolderOf(name);
    return 0;
}

int DbfFile::Open(const QString& path, bool write) {
    Close();
    const QByteArray name = QFile::encodeName(path);
    // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused below.
    const int fd = ::open(name.constData(), (write ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return errno;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int error = S_ISDIR(st.st_mode) ? EISDIR : ENODEV;
        ::close(fd);
        return error;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    fd_ = fd;
    writable_ = write;
    return 0;
}

void DbfFile::Close() {
    if (fd_ < 0) return;
    ::close(fd_); // also frees the lock of this open file description
    fd_ = -1;
    locked_ = false;
    writable_ = false;
}

int DbfFile::Read(void* buffer, size_t length, off_t offset) const {
    auto* p = static_cast<char*>(buffer);
    while (length > 0) {
        const ssize_t got = pread(fd_, p, length, offset);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return errno;
        if (got == 0) return EIO;
        p += got;
        length -= size_t(got);
        offset += got;
    }
    return 0;
}

int DbfFile::Write(const void* data, size_t length, off_t offset) {
    const auto* p = static_cast<const char*>(data);
    while (length > 0) {
        const ssize_t put = pwrite(fd_, p, length, offset);
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) return errno;
        if (put == 0) return ENOSPC;
        p += put;
        length -= size_t(put);
        offset += put;
    }
    return 0;
}

int DbfFile::Sync() {
    return syncFunction(fd_);
}

int DbfFile::WriteCount(quint32 count, int year, int month, int day) {
    uchar bytes[7] = {uchar(std::clamp(year - 1900, 0, 255)), uchar(month), uchar(day)};
    qToLittleEndian(count, bytes + 3);
    return Write(bytes, sizeof bytes, DbfDateOffset);
}

int DbfFile::CutBack(off_t length, bool endByte) {
    while (ftruncate(fd_, length) != 0)
        if (errno != EINTR) return errno;
    // On a full disk the end byte may find no room: a table without it is still whole.
    if (endByte && Write(&DbfEndByte, 1, length) != 0) {
        while (ftruncate(fd_, length) != 0 && errno == EINTR) {
        }
    }
    return 0;
}

int DbfFile::Size(off_t& size) const {
    struct stat st {};
    if (fstat(fd_, &st) != 0) return errno;
    size = st.st_size;
    return 0;
}

int DbfFile::TryLock() {
    if (locked_) return 0;
    const int e = lockFunction(fd_);
    if (e == 0) locked_ = true;
    return e == EAGAIN ? EWOULDBLOCK : e;
}

void DbfFile::Unlock() {
    if (!locked_) return;
    flock(fd_, LOCK_UN);
    locked_ = false;
}

bool DbfFile::StillAt(const QString& path) const {
    struct stat mine {
    }, there{};
    if (fstat(fd_, &mine) != 0 || mine.st_nlink == 0) return false;
    if (stat(QFile::encodeName(path).constData(), &there) != 0) return false;
    return mine.st_dev == there.st_dev && mine.st_ino == there.st_ino;
}

QString LockHolderOf(const QString& path) {
    struct stat st {};
    if (stat(QFile::encodeName(path).constData(), &st) != 0) return {};
    // "1: FLOCK  ADVISORY  WRITE 4242 fe:01:1234 0 EOF" (device numbers in hex)
    const QString inode = QString("%1:%2:%3")
                              .arg(major(st.st_dev), 2, 16, QChar('0'))
                              .arg(minor(st.st_dev), 2, 16, QChar('0'))
                              .arg(quint64(st.st_ino));
    QFile locks("/proc/locks");
    if (!locks.open(QIODevice::ReadOnly)) return {};
    const QList<QByteArray> lines = locks.readAll().split('\n');
    for (const QByteArray& line : lines) {
        const QList<QByteArray> parts = line.simplified().split(' ');
        // A waiting lock shows "->" after the number: only held locks count.
        if (parts.size() < 6 || parts[1] == "->") continue;
        if (parts[1] != "FLOCK" && parts[1] != "OFDLCK") continue;
        if (parts[3] != "WRITE" || QString::fromLatin1(parts[5]) != inode) continue;
        QFile comm(QString("/proc/%1/comm").arg(QString::fromLatin1(parts[4])));
        if (!comm.open(QIODevice::ReadOnly)) return {};
        // The name is another program's text: only printable characters are passed on.
        QString name = QString::fromUtf8(comm.readAll().left(64)).trimmed();
        name.removeIf([](QChar c) { return !c.isPrint(); });
        return name;
    }
    return {};
}

WriteFault FaultOfErrno(int error) {
    switch (error) {
    case ENOSPC:
        return WriteFault::DiskFull;
    case EDQUOT:
        return WriteFault::Quota;
    case EFBIG:
        return WriteFault::FileTooLarge;
    case EROFS:
        return WriteFault::ReadOnlyFileSystem;
    case EACCES:
    case EPERM:
        return WriteFault::NoPermission;
    case EIO:
        return WriteFault::IoError;
    default:
        return WriteFault::Other;
    }
}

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
