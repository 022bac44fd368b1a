#include "TableTestSupport.h"
#include <QFile>

QByteArray RawDbf(const std::vector<RawField>& fields, const std::vector<QByteArray>& rows,
                  char version) {
    int recordLength = 1;
    for (const auto& f : fields)
        recordLength += f.width;
    const int headerLength = 32 + 32 * int(fields.size()) + 1;
    QByteArray out(32, '\0');
    out[0] = version;
    out[1] = 126;
    out[2] = 1;
    out[3] = 1;
    const quint32 n = quint32(rows.size());
    for (int i = 0; i < 4; ++i)
        out[4 + i] = char(n >> (8 * i));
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
        QByteArray r = row.startsWith('*') ? row : " " + row;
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
