// The dBASE header is checked here before shapelib reads the file: shapelib trusts the header's
// lengths and counts, so a damaged or hostile file could make it read beyond the file or allocate
// without bound. Every failure names its reason; nothing is allocated beyond the header itself
// (at most 64 KiB, the largest header length the format can state).
#include "tables/DbfHeader.h"
#include <cerrno>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cstdio>
#include <cstring>
#include <shapefil.h>
#include <unistd.h>

namespace {

quint32 U32(const uchar* p) {
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}
int U16(const uchar* p) {
    return int(p[0]) | int(p[1]) << 8;
}

bool KnownVersion(uchar v) {
    switch (v) {
    case 0x03: // dBASE III
    case 0x83: // dBASE III with memo
    case 0x8B: // dBASE IV with memo
    case 0xCB:
    case 0x43:
    case 0x63:
    case 0xE5:
    case 0xF5: // FoxPro with memo
    case 0xFB:
    case 0x30: // Visual FoxPro
    case 0x31:
    case 0x32:
        return true;
    default:
        return false;
    }
}

bool ValidNameChar(uchar c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

} // namespace

bool DbfField::IsNumeric() const {
    return kind == 'N' || kind == 'F' || kind == 'I' || kind == 'B' || kind == 'Y';
}

TableError DbfOpenError(const QString& path, int error) {
    if (error == EISDIR)
        return TableError(path + ": this is a folder, not a table", tmNotAFile, {path});
    if (error == ENODEV)
        return TableError(path + ": this is not a regular file (a FIFO or a device)", tmNotAFile,
                          {path});
    const QString system = QString::fromLocal8Bit(strerror(error));
    return TableError(path + ": " + system, tmCannotOpen, {path, system});
}

DbfHeaderInfo ValidateDbfFile(const QString& path) {
    DbfFile file;
    if (const int e = file.Open(path, false); e != 0) throw DbfOpenError(path, e);
    return ReadDbfHeader(file, path);
}

namespace {

// The file's size, refused when it cannot hold a header.
qint64 CheckedSize(const DbfFile& file, const QString& path) {
    off_t fileSize = 0;
    if (const int e = file.Size(fileSize); e != 0)
        throw TableError(QString("%1: %2").arg(path, QString::fromLocal8Bit(strerror(e))),
                         tmCannotOpen, {path, QString::fromLocal8Bit(strerror(e))});
    const qint64 size = fileSize;
    if (size == 0) throw TableError(path + ": the file is empty (0 bytes)", tmFileEmpty, {path});
    if (size < 32)
        throw TableError(
            QString("%1: the file is shorter than a dBASE header (%2 bytes)").arg(path).arg(size),
            tmFileShort, {path, QString::number(size)});
    return size;
}

// The first 32 bytes: version, row count, header and record length, code page.
void ReadFixedPart(const DbfFile& file, const QString& path, uchar (&h)[32], DbfHeaderInfo& info) {
    if (file.Read(h, 32, 0) != 0 || !KnownVersion(h[0]))
        throw TableError(QString("%1: not a dBASE table (first byte 0x%2)")
                             .arg(path)
                             .arg(int(h[0]), 2, 16, QChar('0')),
                         tmNotDbase, {path, QString("%1").arg(int(h[0]), 2, 16, QChar('0'))});
    info.counted = U32(h + 4);
    info.headerLength = U16(h + 8);
    info.recordLength = U16(h + 10);
    info.codePage = h[29];
    if (info.headerLength < 33)
        throw TableError(
            QString("%1: header length %2 is too small").arg(path).arg(info.headerLength),
            tmHeaderTooSmall, {path, QString::number(info.headerLength)});
    if (info.headerLength > info.size)
        throw TableError(QString("%1: header length %2 lies beyond the end of the file (%3 bytes)")
                             .arg(path)
                             .arg(info.headerLength)
                             .arg(info.size),
                         tmHeaderBeyondEnd,
                         {path, QString::number(info.headerLength), QString::number(info.size)});
    if (info.recordLength == 0)
        throw TableError(path + ": record length is 0", tmRecordLengthZero, {path});
}

// One 32-byte field descriptor (number counts from 1), checked for a name, a known kind and a
// width that kind can have.
DbfField ReadDescriptor(const uchar* f, int number, const QString& path) {
    int nameLength = 0;
    while (nameLength < 11 && f[nameLength] != 0)
        ++nameLength;
    bool nameOk = nameLength > 0;
    for (int i = 0; i < nameLength && nameOk; ++i)
        nameOk = ValidNameChar(f[i]);
    if (!nameOk)
        throw TableError(QString("%1: field descriptor %2 has no valid name").arg(path).arg(number),
                         tmFieldNoName, {path, QString::number(number)});
    DbfField field;
    field.name = QString::fromLatin1(reinterpret_cast<const char*>(f), nameLength);
    field.kind = char(f[11]);
    field.width = f[16];
    field.decimals = f[17];
    if (field.kind == 'C') { // long text fields keep the high byte of the width in byte 17
        field.width = f[16] | f[17] << 8;
        field.decimals = 0;
    }
    if (!QByteArray("CNFLDIBYMTG0").contains(field.kind))
        throw TableError(
            QString("%1: field %2 has the unknown kind 0x%3")
                .arg(path, field.name)
                .arg(int(uchar(field.kind)), 2, 16, QChar('0')),
            tmFieldUnknownKind,
            {path, field.name, QString("%1").arg(int(uchar(field.kind)), 2, 16, QChar('0'))});
    if (field.width == 0)
        throw TableError(QString("%1: field %2 has width 0").arg(path, field.name),
                         tmFieldWidthZero, {path, field.name});
    if ((field.kind == 'I' && field.width != 4) ||
        ((field.kind == 'B' || field.kind == 'Y' || field.kind == 'T') && field.width != 8))
        throw TableError(
            QString("%1: field %2 of kind %3 has the wrong width %4")
                .arg(path, field.name, QChar(field.kind))
                .arg(field.width),
            tmFieldWrongWidth,
            {path, field.name, QString(QChar(field.kind)), QString::number(field.width)});
    if ((field.kind == 'N' || field.kind == 'F') && field.decimals >= field.width)
        throw TableError(
            QString("%1: field %2 has %3 decimals in a width of %4")
                .arg(path, field.name)
                .arg(field.decimals)
                .arg(field.width),
            tmFieldDecimals,
            {path, field.name, QString::number(field.decimals), QString::number(field.width)});
    return field;
}

// The field descriptors after the first 32 bytes (`rest`) into info.fields, each at its offset in
// the record; returns where their end mark 0x0D lies inside `rest`.
int ReadDescriptors(const QByteArray& rest, const QString& path, DbfHeaderInfo& info) {
    const auto* d = reinterpret_cast<const uchar*>(rest.constData());
    const int descriptorBytes = int(rest.size());
    int offset = 1; // after the deletion flag
    int endMark = -1;
    for (int at = 0; at < descriptorBytes; at += 32) {
        if (d[at] == 0x0D) {
            endMark = at;
            break;
        }
        if (at + 32 > descriptorBytes) break;
        DbfField field = ReadDescriptor(d + at, at / 32 + 1, path);
        field.offset = offset;
        offset += field.width;
        if (offset > info.recordLength)
            throw TableError(QString("%1: the fields are wider than the record length %2")
                                 .arg(path)
                                 .arg(info.recordLength),
                             tmFieldsTooWide, {path, QString::number(info.recordLength)});
        info.fields.push_back(field);
    }
    if (endMark < 0)
        throw TableError(path + ": the field descriptors have no end mark", tmNoEndMark, {path});
    if (info.fields.empty())
        throw TableError(path + ": the table has no fields", tmNoFields, {path});
    // A record length the fields do not fill would read every number shifted.
    if (offset != info.recordLength)
        throw TableError(QString("%1: the field widths add up to %2, the header's record length is "
                                 "%3: the header is damaged")
                             .arg(path)
                             .arg(offset)
                             .arg(info.recordLength),
                         tmHeaderDamaged, {path});
    return endMark;
}

// A header longer than its descriptors: some writers pad it with zeros, Visual FoxPro adds its
// 263-byte backlink. Anything else there means the header length is wrong, and every row would
// be read shifted.
void CheckHeaderGap(const DbfFile& file, const QString& path, uchar version, const QByteArray& rest,
                    int endMark, const DbfHeaderInfo& info) {
    const int extra = int(rest.size()) - endMark - 1;
    if (extra == 0) return;
    const QByteArray gap = rest.mid(endMark + 1);
    const bool padding = gap.count('\0') == gap.size();
    const bool backlink = version >= 0x30 && version <= 0x32 && extra == 263;
    bool rowsStart = true;
    for (const qint64 row : {qint64(0), info.complete - 1}) {
        uchar first = ' ';
        if (info.complete > 0 &&
            file.Read(&first, 1, off_t(info.headerLength) + off_t(row) * info.recordLength) != 0)
            first = 0;
        rowsStart = rowsStart && (first == ' ' || first == '*');
    }
    if (!(padding || backlink) || !rowsStart)
        throw TableError(
            QString("%1: the header length %2 does not fit its %3 fields: the "
                    "header is damaged")
                .arg(path)
                .arg(info.headerLength)
                .arg(info.fields.size()),
            tmHeaderLengthWrong,
            {path, QString::number(info.headerLength), QString::number(info.fields.size())});
}

} // namespace

DbfHeaderInfo ReadDbfHeader(const DbfFile& file, const QString& path) {
    DbfHeaderInfo info;
    info.size = CheckedSize(file, path);
    uchar h[32];
    ReadFixedPart(file, path, h, info);
    QByteArray rest(info.headerLength - 32, Qt::Uninitialized);
    if (file.Read(rest.data(), size_t(rest.size()), 32) != 0)
        throw TableError(path + ": the header cannot be read completely", tmHeaderUnreadable,
                         {path});
    uchar last = 0;
    if (file.Read(&last, 1, off_t(info.size - 1)) == 0) info.lastByte = char(last);
    const int endMark = ReadDescriptors(rest, path, info);
    info.complete = (info.size - info.headerLength) / info.recordLength;
    CheckHeaderGap(file, path, h[0], rest, endMark, info);
    // More rows counted than the file holds: the complete ones can still be read.
    info.records = int(std::min<qint64>(info.counted, info.complete));
    return info;
}

qint64 ScanDbfRows(const DbfFile& file, const DbfHeaderInfo& info, qint64 from, qint64 to,
                   std::vector<int>* deleted, const QString& path) {
    const int length = info.recordLength;
    const qint64 perChunk = std::max(1, (1 << 20) / length);
    QByteArray buf(qsizetype(perChunk) * length, Qt::Uninitialized);
    for (qint64 r = from; r < to;) {
        const qint64 n = std::min(perChunk, to - r);
        if (file.Read(buf.data(), size_t(n * length), off_t(info.headerLength) + off_t(r) * length))
            throw TableError(path + ": the rows cannot be read (file truncated?)", tmRowsUnreadable,
                             {path});
        for (qint64 i = 0; i < n; ++i) {
            const char first = buf[qsizetype(i * length)];
            if (first == '*' && deleted) deleted->push_back(int(r + i));
            if (first != ' ' && first != '*') return r + i;
        }
        r += n;
    }
    return std::max(from, to);
}

namespace {
thread_local QByteArray createTarget;
SAFile CreateOpen(const char* name, const char* access) {
    const size_t n = std::strlen(name);
    if (n < 4 || std::strcmp(name + n - 4, ".dbf") != 0) return nullptr;
    return reinterpret_cast<SAFile>(std::fopen(createTarget.constData(), access));
}
void CreateError(const char*) {}
} // namespace

void CreateDbfFile(const QString& path, const std::vector<DbfField>& fields) {
    const QString temp = path + ".tmp-create";
    SAHooks hooks;
    SASetupDefaultHooks(&hooks);
    hooks.FOpen = CreateOpen;
    hooks.Error = CreateError;
    createTarget = QFile::encodeName(temp);
    DBFHandle h = DBFCreateLL("table.dbf", nullptr, &hooks);
    if (!h) throw TableError(path + ": the table cannot be created", tmCannotCreate, {path});
    for (const DbfField& f : fields) {
        const QByteArray name = f.name.toLatin1();
        int r;
        if (f.kind == 'C')
            r = DBFAddField(h, name.constData(), FTString, f.width, 0);
        else if (f.kind == 'N' || f.kind == 'F')
            r = DBFAddNativeFieldType(h, name.constData(), f.kind, f.width, f.decimals);
        else
            r = DBFAddNativeFieldType(h, name.constData(), f.kind, f.width, f.decimals);
        if (r < 0) {
            DBFClose(h);
            QFile::remove(temp);
            throw TableError(QString("%1: field %2 cannot be created").arg(path, f.name),
                             tmCannotCreate, {path});
        }
    }
    const QDate today = QDate::currentDate();
    DBFSetLastModifiedDate(h, today.year() - 1900, today.month(), today.day());
    DBFClose(h);
    // shapelib writes at most 10 characters of a name; the descriptor holds 11 ("Bezeichnung").
    // It names no code page either: KURIM's tables are Windows-1252.
    QFile patch(temp);
    bool named = patch.open(QIODevice::ReadWrite) && patch.seek(DbfCodePageOffset) &&
                 patch.write(QByteArray(1, char(DbfCodePageAnsi))) == 1;
    for (size_t i = 0; named && i < fields.size(); ++i) {
        QByteArray name = fields[i].name.toLatin1().left(11);
        name.append(QByteArray(11 - name.size(), '\0'));
        named = patch.seek(qint64(32 + 32 * i)) && patch.write(name) == 11;
    }
    // On disk before it gets its name: a power cut leaves no empty table under it.
    named = named && patch.flush() && fsync(patch.handle()) == 0;
    patch.close();
    if (!named) {
        QFile::remove(temp);
        throw TableError(path + ": the table cannot be created", tmCannotCreate, {path});
    }
    if (std::rename(createTarget.constData(), QFile::encodeName(path).constData()) != 0) {
        QFile::remove(temp);
        throw TableError(path + ": the table cannot be created", tmCannotCreate, {path});
    }
    SyncFolderOf(path); // the new name survives a power cut
}
