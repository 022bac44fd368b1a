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
    while (fdatasync(fd_) != 0)
        if (errno != EINTR) return errno;
    return 0;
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

bool DbfFile::TryLock() {
    if (locked_) return true;
    while (flock(fd_, LOCK_EX | LOCK_NB) != 0)
        if (errno != EINTR) return false;
    locked_ = true;
    return true;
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

QString BackupName(const QString& path) {
    QString name = path + ".bak";
    for (int n = 1; QFileInfo::exists(name) || QFileInfo(name).isSymLink(); ++n)
        name = QString("%1.bak.%2").arg(path).arg(n);
    return name;
}

// A synced copy, made with O_EXCL so that nothing of the same name is overwritten.
QString CopySynced(const DbfFile& from, off_t size, const QString& to) {
    const int out =
        ::open(QFile::encodeName(to).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (out < 0) return QString::fromLocal8Bit(strerror(errno));
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    QString error;
    for (off_t at = 0; at < size && error.isEmpty();) {
        const size_t n = size_t(std::min<off_t>(buffer.size(), size - at));
        int e = from.Read(buffer.data(), n, at);
        for (size_t done = 0; e == 0 && done < n;) {
            const ssize_t put = ::write(out, buffer.constData() + done, n - done);
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0)
                e = put < 0 ? errno : ENOSPC;
            else
                done += size_t(put);
        }
        if (e != 0) error = QString::fromLocal8Bit(strerror(e));
        at += off_t(n);
    }
    if (error.isEmpty() && fsync(out) != 0) error = QString::fromLocal8Bit(strerror(errno));
    ::close(out);
    if (!error.isEmpty()) QFile::remove(to);
    return error;
}

} // namespace

RepairResult RepairTable(const QString& path) {
    RepairResult r;
    DbfHeaderInfo info;
    try {
        info = ValidateDbfFile(path);
    } catch (const TableError& e) {
        r.error = e.text();
        return r;
    }
    DbfFile file;
    if (const int e = file.Open(path, true); e != 0) {
        r.error = path + ": " + QString::fromLocal8Bit(strerror(e));
        return r;
    }
    if (!file.TryLock()) {
        const QString holder = LockHolderOf(path);
        r.error = path + ": the table is being written by " +
                  (holder.isEmpty() ? QString("another program") : holder);
        return r;
    }
    // Read again under the lock: a writer may have finished in between.
    info = ValidateDbfFile(path);
    off_t size = 0;
    file.Size(size);
    const off_t rowsEnd = off_t(info.headerLength) + off_t(info.complete) * info.recordLength;
    const bool countWrong = info.counted != info.complete;
    const bool tail = size > rowsEnd + 1 || (size == rowsEnd + 1 && info.lastByte != DbfEndByte);
    const bool endMissing = size == rowsEnd;
    if (!countWrong && !tail && !endMissing) {
        r.ok = true;
        return r;
    }
    r.backup = BackupName(path);
    if (const QString e = CopySynced(file, size, r.backup); !e.isEmpty()) {
        r.error = r.backup + ": the copy cannot be made (" + e + "); the table is unchanged";
        r.backup.clear();
        return r;
    }
    const QDate today = QDate::currentDate();
    int e = 0;
    if (countWrong) {
        e = file.WriteCount(quint32(info.complete), today.year(), today.month(), today.day());
        r.steps << QString("row count %1 set to the %2 complete rows")
                       .arg(info.counted)
                       .arg(info.complete);
    }
    if (e == 0 && (tail || endMissing)) {
        if (tail)
            r.steps << QString("%1 bytes of an incomplete row after the last row cut off")
                           .arg(qint64(size - rowsEnd - (info.lastByte == DbfEndByte ? 1 : 0)));
        r.steps << "end-of-file byte written";
        e = file.CutBack(rowsEnd, true);
    }
    if (e == 0) e = file.Sync();
    if (e != 0) {
        r.error = path + ": " + QString::fromLocal8Bit(strerror(e)) + "; the copy " + r.backup +
                  " holds the table as it was";
        return r;
    }
    r.ok = true;
    return r;
}
