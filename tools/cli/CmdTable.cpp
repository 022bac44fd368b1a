// kurim-cli table: prints a measurement table as the program reads it: the version, the row
// count, then one line per row (fields separated by tabs, numbers with their field's decimals and
// a decimal comma). Deleted rows are not printed.
#include "Cli.h"
#include "tables/MeasurementTable.h"
#include "tables/TableText.h"
#include <cstdio>

namespace {

int RunTable(const QStringList& args) {
    if (args.size() != 1 || args[0].startsWith("--")) {
        std::fprintf(stderr, "kurim-cli table: one table path is needed\n");
        return 2;
    }
    try {
        DbfTable table;
        table.SetReadOnly(true);
        table.OpenPath(ResolveTablePath(args[0]));
        if (!table.Damage().isEmpty())
            std::fprintf(stderr, "kurim-cli table: warning: %s\n", qPrintable(table.Damage()));
        std::printf("Version\t%d\nRows\t%d\n", MeasurementTableVersion(table), table.RecordCount());
        for (table.First(); !table.Eof(); table.Next())
            std::printf("%s\n", RowLine(table).toUtf8().constData());
    } catch (const TableError& e) {
        std::fprintf(stderr, "kurim-cli table: %s\n", e.what());
        return 1;
    }
    return 0;
}

CliRegistrar tableCommand({"table", "table TABLE   print a table's version, row count and rows",
                           RunTable});

} // namespace
