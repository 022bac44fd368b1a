#pragma once
// Small dBASE files for the table tests: built byte by byte, so the tests do not depend on the
// layer they check, and damaged on purpose for the hostile-file cases.
#include <QByteArray>
#include <QString>
#include <vector>

struct RawField {
    const char* name;
    char kind;
    int width;
    int decimals = 0;
};

// A dBASE III file: header, descriptors, end mark, the rows (each without the deletion flag,
// padded or cut to the record length; a row starting with '*' is marked deleted), 0x1A.
QByteArray RawDbf(const std::vector<RawField>& fields, const std::vector<QByteArray>& rows,
                  char version = 0x03);
void WriteBytes(const QString& path, const QByteArray& bytes);
QByteArray ReadBytes(const QString& path);
