#pragma once
// The table report: a whole measurement table as a print script, one line of cells per row under
// a title and a two-line column heading that repeats on every page (landscape, 20 mm left margin,
// cells of 7, 30 and fourteen times 15 mm, so a line ends 267 mm from the page's left edge).
// While it reads the rows it checks that they all use the units of the first row.
#include <QString>
#include <functional>

class DbfTable;

// The heading texts the table window keeps in its message list (its entries 6 to 10); they follow
// the interface language.
struct TableReportTexts {
    QString number = QStringLiteral("Nr.");
    QString time = QStringLiteral("Zeit");
    QString duration = QStringLiteral("Dauer");
    QString airTemperature = QStringLiteral("TLuft");
    QString gasTemperature = QStringLiteral("TGas");
};

using ScriptSink = std::function<void(const QString& line)>;

// Writes the report's lines for `table` (of table `version`, 1..4) to `sink`, in order: the
// heading with `title` (the file name as the table window shows it), then one line of cells per
// row from the first row to the end. The table's bound views are suspended while it reads, and
// the table stands on its first row afterwards, also when reading fails (the TableError passes
// on). Returns true when a row's units differ from the first row's (mixed units).
bool WriteTableReport(DbfTable& table, int version, const QString& title,
                      const TableReportTexts& texts, const ScriptSink& sink);

// The mixed-units warning in German, or in English for every other interface language.
QString TableMixedUnitsMessage(bool german);

// The report as the print button runs it: ClearOutput, the lines into the output document, then
// `afterReading` (the window puts its grid back on the first row), the mixed-units InfoBox when
// needed, and ShowOutput.
void PrintTableReport(DbfTable& table, int version, const QString& title,
                      const TableReportTexts& texts, bool german,
                      const std::function<void()>& afterReading = {});
