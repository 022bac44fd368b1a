#pragma once
// A table as text: one line per row for kurim-cli (tabs between the fields) and the CSV export a
// spreadsheet opens with the right columns and umlauts (UTF-8 with BOM, semicolons, CR LF).
#include "tables/DbfTable.h"
#include <QIODevice>

// The current row: NUMMER first (when the table has it), then the other fields in file order;
// numbers with their field's decimals and a decimal comma, empty fields empty.
QString RowLine(const DbfTable& table);
// The field names in the order of RowLine.
QString FieldNamesLine(const DbfTable& table);

// Every visible row, after a header line with the field names (in file order). Texts holding a
// semicolon, a quote or a line break are quoted. False when the device refused to write.
bool WriteCsv(DbfTable& table, QIODevice& out);
