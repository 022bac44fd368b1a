#pragma once
// The file under a dBASE table: one descriptor, written only with pwrite (no stdio buffers), in
// the order rows, fdatasync, row count, fdatasync, so that a power cut never leaves a count beyond
// the rows. A writer holds an flock on its own open file description: a close elsewhere in the
// process does not drop it, and it is free at once when the holder dies. Readers never lock.
//
// Every call reports the errno it met (0: done); the table layer turns it into its messages.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <sys/types.h>

// The row count field and the date of the last change, as the header holds them.
constexpr off_t DbfDateOffset = 1;
constexpr off_t DbfCountOffset = 4;
constexpr char DbfEndByte = 0x1A;

class DbfFile {
public:
    DbfFile() = default;
    DbfFile(const DbfFile&) = delete;
    DbfFile& operator=(const DbfFile&) = delete;
    ~DbfFile() { Close(); }

    // Opens a regular file (a folder, a FIFO or a device is refused with EISDIR or ENODEV before
    // anything is read from it). `write` asks for read and write access.
    int Open(const QString& path, bool write);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    bool Writable() const { return writable_; }
    int Fd() const { return fd_; }

    int Read(void* buffer, size_t length, off_t offset) const; // EIO for a short read
    // Writes all bytes (a short write is retried until an error says why it stopped).
    int Write(const void* data, size_t length, off_t offset);
    int Sync(); // through the sync function below
    // Writes the row count and today's date (year-1900, month, day) in one write.
    int WriteCount(quint32 count, int year, int month, int day);
    // Cuts the file to `length` and, where there is room, writes the end byte after it.
    int CutBack(off_t length, bool endByte);
    int Size(off_t& size) const;

    // The exclusive writer lock: 0 when taken, EWOULDBLOCK when another open file (another
    // program, or another table object in this one) holds it, ENOLCK or EOPNOTSUPP when the file
    // system cannot lock at all.
    int TryLock();
    void Unlock();

    // True while `path` still names this very file: not removed, renamed or replaced.
    bool StillAt(const QString& path) const;

private:
    int fd_ = -1;
    bool writable_ = false;
    bool locked_ = false;
};

// fdatasync, unless a test replaces it to make a sync fail; returns 0 or the errno.
using DbfSyncFunction = int (*)(int fd);
void SetDbfSyncFunction(DbfSyncFunction sync); // nullptr: fdatasync again
// flock(LOCK_EX | LOCK_NB), replaceable the same way (a file system without locks).
using DbfLockFunction = int (*)(int fd);
void SetDbfLockFunction(DbfLockFunction lock);

// Syncs the folder that holds `path`, so that a file created or renamed there stays after a
// power cut. Returns 0 or the errno.
int SyncFolderOf(const QString& path);

// Puts the complete, synced file `temp` in place as `name` without ever replacing a file of that
// name: renameat2(RENAME_NOREPLACE), or where the file system refuses the flag, link() and
// unlink(). EEXIST when the name exists; `temp` is gone afterwards unless an error is returned
// for it. The folder is synced.
int PlaceWithoutReplacing(const QString& temp, const QString& name);
// renameat2 with RENAME_NOREPLACE, replaceable the same way (a file system without the flag).
using DbfRenameFunction = int (*)(const char* from, const char* to);
void SetDbfRenameFunction(DbfRenameFunction rename);

// The command of the process holding the writer lock of the file at `path`, as /proc/locks and
// /proc/PID/comm tell it; empty when that cannot be told.
QString LockHolderOf(const QString& path);

// What went wrong with a write, for a message with a cause and a remedy.
enum class WriteFault {
    DiskFull,
    Quota,
    FileTooLarge,
    ReadOnlyFileSystem,
    NoPermission,
    IoError,
    Other
};
WriteFault FaultOfErrno(int error);
