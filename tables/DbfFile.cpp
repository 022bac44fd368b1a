/*
 * Wraps one POSIX descriptor under a dBASE table: opening refuses anything but a regular file, and
 * reads and writes loop over pread and pwrite until every byte is done or an errno says why not.
 * Sync, lock and no-replace rename go through replaceable function pointers that default to
 * fdatasync, a non-blocking exclusive flock and renameat2. The calls that return an int give 0 or
 * the errno they met, which FaultOfErrno sorts into write faults. LockHolderOf reads /proc/locks
 * to name the program holding a write lock on a path.
 */
#include "tables/DbfFile.h"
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

// Only an interrupting signal is retried; any other failure returns its errno.
int SyncByFdatasync(int fd) {
    while (fdatasync(fd) != 0)
        if (errno != EINTR) return errno;
    return 0;
}
int LockByFlock(int fd) {
    // With LOCK_NB a lock held elsewhere fails at once with EWOULDBLOCK instead of waiting.
    while (flock(fd, LOCK_EX | LOCK_NB) != 0)
        if (errno != EINTR) return errno;
    return 0;
}
int RenameNoReplace(const char* from, const char* to) {
    return renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0 ? 0 : errno;
}
// The setters below put these back to the real calls when given nullptr.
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
    // The first error other than EINTR is kept and the loop left, so the descriptor is still
    // closed.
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
    // link() also fails with EEXIST on an existing name, so the fallback never replaces a file
    // either; the temporary name is removed only after the link succeeded.
    if (e == EINVAL || e == ENOSYS) { // the file system knows no such flag (NFS, ...)
        e = ::link(from.constData(), to.constData()) == 0 ? 0 : errno;
        if (e == 0) ::unlink(from.constData());
    }
    if (e != 0) return e;
    // Its result is ignored: the file is already in place under its name.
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
    // When fstat fails, st stays zeroed, S_ISDIR is false and ENODEV is returned.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int error = S_ISDIR(st.st_mode) ? EISDIR : ENODEV;
        ::close(fd);
        return error;
    }
    // Blocking again once the file is known to be regular, so later reads and writes wait
    // normally.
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
        // End of file before `length` bytes arrived.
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
        // A write that stores nothing and names no error is taken as a full disk.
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
    // The year is clamped to 0..255 to fit its byte; date and count are adjacent (offsets 1 to 7),
    // so one write puts both.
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
    // Taking the lock twice is 0 without another flock call.
    if (locked_) return 0;
    const int e = lockFunction(fd_);
    if (e == 0) locked_ = true;
    // EAGAIN is reported as EWOULDBLOCK, so callers test a single value.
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
    // No link left means the open file was removed from every name.
    if (fstat(fd_, &mine) != 0 || mine.st_nlink == 0) return false;
    if (stat(QFile::encodeName(path).constData(), &there) != 0) return false;
    // Same device and inode: the very file, not another one placed under the name later.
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
        // Field 3 is the access, field 4 the process number, field 5 the device and inode.
        if (parts[3] != "WRITE" || QString::fromLatin1(parts[5]) != inode) continue;
        QFile comm(QString("/proc/%1/comm").arg(QString::fromLatin1(parts[4])));
        // Only the first held write lock on the file is looked at; an unreadable comm gives an
        // empty name.
        if (!comm.open(QIODevice::ReadOnly)) return {};
        // The name is another program's text: only printable characters are passed on.
        QString name = QString::fromUtf8(comm.readAll().left(64)).trimmed();
        name.removeIf([](QChar c) { return !c.isPrint(); });
        return name;
    }
    return {};
}

// Any errno not listed here gives Other.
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
