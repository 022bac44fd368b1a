/*
 * ReadTextFile opens the path without blocking and checks, on the open descriptor, that it is a
 * regular file within the limit. It then reads the file into a buffer that ends one byte past the
 * limit, so growth during the read is caught. TextFileStatusText turns each outcome into the
 * German reason callers show, and ReadTextFile sends every return through it to fill `why`.
 */
#include "TextFile.h"
#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

QString TextFileStatusText(TextFileStatus status, qint64 maxBytes, int systemError) {
    switch (status) {
    case TextFileStatus::Read:
        return {};
    case TextFileStatus::Missing:
        return QStringLiteral("Datei nicht gefunden");
    case TextFileStatus::NotRegular:
        return QStringLiteral("keine gewöhnliche Datei");
    case TextFileStatus::Unreadable:
        return systemError ? QString::fromLocal8Bit(std::strerror(systemError))
                           : QStringLiteral("nicht lesbar");
    case TextFileStatus::TooLarge:
        // Whole megabytes are shown as MB: a limit of 16 MiB gives "mehr als 16 MB", and one of
        // 1000 gives "mehr als 1000 Bytes".
        if (maxBytes >= 1024 * 1024 && maxBytes % (1024 * 1024) == 0)
            return QStringLiteral("Datei zu groß (mehr als %1 MB)").arg(maxBytes / (1024 * 1024));
        return QStringLiteral("Datei zu groß (mehr als %1 Bytes)").arg(maxBytes);
    }
    return {};
}

TextFileStatus ReadTextFile(const QString& path, qint64 maxBytes, QByteArray& out, QString* why) {
    out.clear();
    auto result = [&](TextFileStatus s, int err = 0) {
        if (why) *why = TextFileStatusText(s, maxBytes, err);
        return s;
    };
    if (path.isEmpty()) return result(TextFileStatus::Missing);
    // Opening without waiting: a FIFO without a writer would otherwise block right here. What it
    // is decides fstat on the opened descriptor, so no other file can be swapped in between.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        // ENOTDIR, where a path component is a file, counts as missing too.
        return result(err == ENOENT || err == ENOTDIR ? TextFileStatus::Missing
                                                      : TextFileStatus::Unreadable,
                      err);
    }
    // Closes the descriptor on every return below.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) return result(TextFileStatus::Unreadable, errno);
    if (!S_ISREG(st.st_mode)) return result(TextFileStatus::NotRegular);
    // A negative limit lets only an empty file through.
    if (maxBytes < 0) maxBytes = 0;
    if (st.st_size > maxBytes) return result(TextFileStatus::TooLarge);
    // The file may grow while it is read: one byte beyond the limit shows that.
    QByteArray bytes(qsizetype(std::min<qint64>(st.st_size, maxBytes) + 1), Qt::Uninitialized);
    qint64 got = 0;
    for (;;) {
        // A full buffer still within the limit grows to twice its size plus 4096, capped at
        // maxBytes + 1. For example, 11 bytes for a 10-byte file that grew, at a 16 MiB limit,
        // become 4118.
        if (got == bytes.size()) {
            if (got > maxBytes) break;
            bytes.resize(qsizetype(std::min<qint64>(maxBytes + 1, got * 2 + 4096)));
        }
        const ssize_t n = ::read(fd, bytes.data() + got, size_t(bytes.size() - got));
        if (n < 0) {
            if (errno == EINTR) continue;
            return result(TextFileStatus::Unreadable, errno);
        }
        if (n == 0) break;
        got += n;
    }
    if (got > maxBytes) return result(TextFileStatus::TooLarge);
    bytes.resize(qsizetype(got));
    out = std::move(bytes);
    return result(TextFileStatus::Read);
}
