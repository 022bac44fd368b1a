/*
 * Writes a table as text. RowLine and FieldNamesLine share one field order, so names and values
 * line up. WriteCsv keeps the file's field order.
 */
#include "tables/TableText.h"

namespace {

std::vector<int> LineOrder(const DbfTable& table) {
    std::vector<int> order;
    // NUMMER goes first and is skipped in the loop; without it, -1 matches no index and the file
    // order stays.
    const int nummer = table.FindField("NUMMER");
    if (nummer >= 0) order.push_back(nummer);
    for (int i = 0; i < table.FieldCount(); ++i)
        if (i != nummer) order.push_back(i);
    return order;
}

QString CsvCell(const QString& text) {
    // Only texts holding a separator, quote or line break are quoted, with inner quotes doubled:
    // a"b becomes "a""b".
    if (!text.contains(';') && !text.contains('"') && !text.contains('\n') && !text.contains('\r'))
        return text;
    QString quoted = text;
    quoted.replace('"', "\"\"");
    return '"' + quoted + '"';
}

} // namespace

QString RowLine(const DbfTable& table) {
    QStringList cells;
    for (int f : LineOrder(table))
        cells << table.DisplayText(f);
    return cells.join('\t');
}

QString FieldNamesLine(const DbfTable& table) {
    QStringList names;
    for (int f : LineOrder(table))
        names << table.Field(f).name;
    return names.join('\t');
}

bool WriteCsv(DbfTable& table, QIODevice& out) {
    QStringList names;
    for (int f = 0; f < table.FieldCount(); ++f)
        names << CsvCell(table.Field(f).name);
    // The byte order mark comes before the header line.
    QByteArray block = "\xEF\xBB\xBF" + names.join(';').toUtf8() + "\r\n";
    table.DisableControls();
    bool ok = true;
    for (table.First(); !table.Eof() && ok; table.Next()) {
        QStringList cells;
        for (int f = 0; f < table.FieldCount(); ++f)
            cells << CsvCell(table.DisplayText(f));
        block += cells.join(';').toUtf8() + "\r\n";
        // The block is written once it passes 64 KiB. A short write ends the loop, and the final
        // block is then not written.
        if (block.size() > (1 << 16)) {
            ok = out.write(block) == block.size();
            block.clear();
        }
    }
    table.EnableControls();
    return ok && out.write(block) == block.size();
}
