#pragma once
// A dBASE file's header and rows as every reader decides them: the fields, the header checks run
// before any row is read, the scan that tells where the rows end, creating an empty table and
// repairing a damaged one. Below the table object: these work on a DbfFile and a path.
#include "tables/DbfFile.h"
#include "tables/TableError.h"
#include <vector>

// One field as the file describes it. Kind is the dBASE letter: C text, N/F numbers, I FoxPro
// 32-bit integer, B FoxPro double, Y currency, L logical, D date, M memo reference.
struct DbfField {
    QString name;
    char kind = 'C';
    int width = 0;
    int decimals = 0;
    int offset = 0; // inside the raw record, after the deletion flag
    bool IsNumeric() const;
};

// What the header check found.
struct DbfHeaderInfo {
    int headerLength = 0;
    int recordLength = 0;
    int records = 0;     // rows that can be read: the count, or the complete rows if fewer
    qint64 counted = 0;  // the header's row count
    qint64 complete = 0; // complete rows in the file
    qint64 size = 0;
    char lastByte = 0;  // the file's last byte
    uchar codePage = 0; // byte 29: the language driver (0x03 Windows-1252)
    std::vector<DbfField> fields;
};
// Checks a file's dBASE header before any row is read; throws TableError with the reason.
DbfHeaderInfo ValidateDbfFile(const QString& path);
DbfHeaderInfo ReadDbfHeader(const DbfFile& file, const QString& path);
// The error for a table file DbfFile::Open refused with `error` (errno): a folder, a FIFO or a
// device is no table; anything else names the system's reason.
TableError DbfOpenError(const QString& path, int error);
// What a row is, decided once for opening, appending and repair: a complete record from the
// header on whose first byte is ' ' (a row) or '*' (a deleted row). The first record that starts
// otherwise (an end byte, anything else) ends the rows for every reader. Reads the records
// [from, to) and returns the first that is no row, or `to`; deleted rows are added to `deleted`
// when it is given. Throws TableError when the rows cannot be read.
qint64 ScanDbfRows(const DbfFile& file, const DbfHeaderInfo& info, qint64 from, qint64 to,
                   std::vector<int>* deleted, const QString& path);
// The code page byte of tables KURIM writes: Windows-1252.
constexpr uchar DbfCodePageAnsi = 0x03;
constexpr off_t DbfCodePageOffset = 29;

// Creates an empty dBASE table with these fields (name, kind, width, decimals; offsets are
// ignored). The file appears complete or not at all (a temporary file is renamed).
void CreateDbfFile(const QString& path, const std::vector<DbfField>& fields);

// The result of repairing a table (kurim-cli repair).
struct RepairResult {
    bool ok = false;
    QString error;     // why nothing was changed
    QString backup;    // the copy made before any change
    QStringList steps; // what was changed, one line each; empty: nothing needed changing
    qint64 rows = 0;   // the rows the table holds afterwards
};
// Keeps the table's rows as every reader decides them (see ScanDbfRows above): the count
// is set to them, what follows them is cut off and reported (bytes and where), the end byte
// written. First the table is copied to TABLE.bak (.bak.1, .bak.2, ... when that exists): the copy
// is written under a temporary name, synced and put in place without replacing anything, so a
// kill leaves no backup or a whole one. A header that cannot be read changes nothing.
RepairResult RepairTable(const QString& path);
