/*
 * Builds small dBASE III files byte by byte and reads them back without the table layer. RawDbf
 * lays out a 32-byte header, one 32-byte descriptor per field, the 0x0D end mark, fixed-width rows
 * and the 0x1A end byte, and WithHeaderGap widens such a header afterwards. ReadForeign parses the
 * bytes twice: once trusting the header's record count and once scanning records up to the end
 * byte. Tests can then compare what each kind of reader sees. VelaFields and VelaRow give an
 * analyser layout whose row pieces match the descriptor widths.
 */
#include "TableTestSupport.h"
#include <QFile>

QByteArray RawDbf(const std::vector<RawField>& fields, const std::vector<QByteArray>& rows,
                  char version) {
    // One byte per record is the deletion flag, so the record length is 1 plus the field widths;
    // for the 16 Vela fields this is 1 + 102 = 103.
    int recordLength = 1;
    for (const auto& f : fields)
        recordLength += f.width;
    // 32 header bytes, 32 per descriptor and 1 for the 0x0D mark: 16 fields give 32 + 512 + 1 =
    // 545.
    const int headerLength = 32 + 32 * int(fields.size()) + 1;
    QByteArray out(32, '\0');
    out[0] = version;
    out[1] = 126;
    out[2] = 1;
    out[3] = 1;
    // The row count goes into bytes 4 to 7, least significant byte first.
    const quint32 n = quint32(rows.size());
    for (int i = 0; i < 4; ++i)
        out[4 + i] = char(n >> (8 * i));
    // Header and record lengths are 16-bit little-endian values in bytes 8 to 11.
    out[8] = char(headerLength & 0xff);
    out[9] = char(headerLength >> 8);
    out[10] = char(recordLength & 0xff);
    out[11] = char(recordLength >> 8);
    for (const auto& f : fields) {
        QByteArray d(32, '\0');
        const QByteArray name(f.name);
        d.replace(0, name.size(), name);
        d[11] = f.kind;
        d[16] = char(f.width & 0xff);
        d[17] = char(f.decimals);
        out += d;
    }
    out += '\x0d';
    for (const QByteArray& row : rows) {
        // A row without a leading '*' gets a space as its flag, so it counts as a live record.
        QByteArray r = row.startsWith('*') ? row : " " + row;
        // With truncation on, every record is exactly recordLength bytes, so later records stay
        // aligned even when a given row is too long or too short.
        r = r.leftJustified(recordLength, ' ', true);
        out += r;
    }
    out += '\x1a';
    return out;
}

void WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write(bytes);
}

QByteArray ReadBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

ForeignRead ReadForeign(const QString& path) {
    const QByteArray b = ReadBytes(path);
    ForeignRead r;
    // The comma expression sets the error and returns the partly filled result.
    if (b.size() < 32) return r.error = "shorter than a header", r;
    const auto* u = reinterpret_cast<const uchar*>(b.constData());
    r.counted = qint64(u[4]) | qint64(u[5]) << 8 | qint64(u[6]) << 16 | qint64(u[7]) << 24;
    r.headerLength = u[8] | u[9] << 8;
    const int record = u[10] | u[11] << 8;
    int fields = 0;
    int at = 32;
    // Descriptors are stepped over 32 bytes at a time until one starts with 0x0D.
    while (at < b.size() && u[at] != 0x0d) {
        ++fields;
        at += 32;
    }
    if (at >= b.size()) return r.error = "no end of the field descriptors", r;
    // Only zeros may lie between the descriptors and the rows.
    for (int i = at + 1; i < r.headerLength && i < b.size(); ++i)
        if (u[i] != 0) return r.error = "header length does not fit the fields", r;
    if (record <= 0 || r.headerLength > b.size()) return r.error = "header beyond the file", r;
    // Each counted record must lie whole inside the file and begin with a flag byte.
    for (qint64 i = 0; i < r.counted; ++i) {
        const qint64 from = r.headerLength + i * record;
        if (from + record > b.size()) return r.error = "count beyond the rows", r;
        if (b[from] != ' ' && b[from] != '*') return r.error = "a counted record is no row", r;
        r.byCount << b.mid(from, record);
    }
    for (qint64 from = r.headerLength; from < b.size() && b[from] != '\x1a'; from += record) {
        if (from + record > b.size()) return r.error = "a record cut off", r;
        if (b[from] != ' ' && b[from] != '*') return r.error = "a record that is no row", r;
        r.byStream << b.mid(from, record);
    }
    // For one Vela row this means 545 + 103 + 1 = 649 bytes ending in 0x1A.
    r.exact = b.size() == r.headerLength + r.counted * record + 1 && b.endsWith('\x1a');
    return r;
}

QList<QByteArray> ForeignRead::FirstFields(int width) const {
    QList<QByteArray> out;
    for (const QByteArray& row : byCount)
        out << (row.startsWith('*') ? "*" : "") + row.mid(1, width).trimmed();
    return out;
}

std::vector<RawField> VelaFields() {
    return {{"TIME", 'C', 20},     {"TG", 'N', 6, 1},    {"TR", 'N', 6, 1}, {"O2", 'N', 5, 1},
            {"CO", 'N', 6},        {"NO", 'N', 6},       {"P", 'N', 6, 2},  {"CO2", 'N', 5, 1},
            {"SO2", 'N', 6},       {"NO2", 'N', 6},      {"NOX", 'N', 6},   {"FUELID", 'N', 2},
            {"CO2MAX", 'N', 5, 1}, {"O2REF", 'N', 5, 1}, {"A2", 'N', 6, 3}, {"B", 'N', 6, 3}};
}

// The pieces follow the descriptor order with the same widths, 102 bytes in all; co must be six
// bytes wide.
QByteArray VelaRow(const char* time, const char* co) {
    return QByteArray(time).leftJustified(20) + " 180.5" + "  21.0" + "  3.2" + co + "    40" +
           " -0.12" + " 14.1" + "     5" + "     2" + "    44" + " 1" + " 15.4" + "  3.0" +
           " 0.660" + " 0.009";
}

QByteArray WithHeaderGap(QByteArray b, const QByteArray& gap, char version) {
    // The gap goes in at the old header length, right after the 0x0D mark, and the length grows by
    // it: 545 + 263 = 808.
    const int header = uchar(b[8]) | uchar(b[9]) << 8;
    b.insert(header, gap);
    b[8] = char((header + gap.size()) & 0xff);
    b[9] = char((header + gap.size()) >> 8);
    b[0] = version;
    return b;
}
