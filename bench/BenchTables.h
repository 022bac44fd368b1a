#pragma once
// Measurement tables for the benchmarks, at the sizes a long recording reaches: the template's
// header with the row count set, then the rows written in one stream (posting a million rows one
// by one would take longer than the benchmarks). A table of the asked size already there is kept.
#include "tables/MeasurementTable.h"
#include <QByteArray>
#include <QFile>
#include <QString>

struct BenchTable {
    int rows = 0;
    int dauer = 10;      // DAUER of every row, seconds
    double first = 20.0; // the measured values run first + (row % 997) * step
    double step = 0.01;
};

inline void MakeBenchTable(const QString& path, const BenchTable& table) {
    if (QFile::exists(path)) {
        DbfTable t;
        t.SetReadOnly(true);
        t.OpenPath(path);
        if (t.RecordCount() == table.rows) return;
    }
    const QString empty = path + ".empty";
    CreateMeasurementTemplate(empty);
    QFile in(empty);
    in.open(QIODevice::ReadOnly);
    QByteArray header = in.readAll();
    in.close();
    QFile::remove(empty);
    header.chop(1); // the end-of-file mark
    for (int i = 0; i < 4; ++i)
        header[4 + i] = char(table.rows >> (8 * i));
    const auto fields = MeasurementTemplateFields();
    QFile out(path);
    out.open(QIODevice::WriteOnly);
    out.write(header);
    QByteArray block;
    for (int r = 0; r < table.rows; ++r) {
        block += ' ';
        for (const DbfField& f : fields) {
            QByteArray cell;
            if (f.name == "NUMMER")
                cell = QByteArray::number(r + 1);
            else if (f.name == "ZEIT")
                cell = "07.03.2008 09:05:03";
            else if (f.name == "EinheitTox")
                cell = "ppm"; // the toxic gases in ppm, not referred to O2: BezugO2 stays empty
            else if (f.name == "BezugO2")
                cell = "";
            else if (f.name == "DAUER")
                cell = QByteArray::number(table.dauer);
            else
                cell = QByteArray::number(table.first + (r % 997) * table.step, 'f', f.decimals);
            block += f.kind == 'C' ? cell.leftJustified(f.width, ' ', true)
                                   : cell.rightJustified(f.width, ' ', true);
        }
        if (block.size() > (1 << 20)) {
            out.write(block);
            block.clear();
        }
    }
    block += '\x1a';
    out.write(block);
}
