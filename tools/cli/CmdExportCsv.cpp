// kurim-cli export-csv: a table as a CSV file that a spreadsheet opens with the right columns,
// numbers and umlauts: UTF-8 with BOM, semicolons, decimal comma, CR LF, a header line with the
// field names, empty cells for empty fields. The output file is complete or not written at all.
#include "Cli.h"
#include "tables/MeasurementTable.h"
#include "tables/TableText.h"
#include <QFile>
#include <QSaveFile>
#include <cstdio>

namespace {

int RunExportCsv(const QStringList& args) {
    if (args.isEmpty() || args.size() > 2 || args[0].startsWith("--")) {
        std::fprintf(stderr, "kurim-cli export-csv: TABLE [OUT] is needed\n");
        return 2;
    }
    try {
        DbfTable table;
        table.SetReadOnly(true);
        table.OpenPath(ResolveTablePath(args[0]));
        if (args.size() == 1) {
            QFile out;
            if (!out.open(stdout, QIODevice::WriteOnly) || !WriteCsv(table, out)) {
                std::fprintf(stderr, "kurim-cli export-csv: cannot write standard output\n");
                return 1;
            }
            return 0;
        }
        QSaveFile out(args[1]);
        if (!out.open(QIODevice::WriteOnly) || !WriteCsv(table, out) || !out.commit()) {
            std::fprintf(stderr, "kurim-cli export-csv: cannot write %s: %s\n", qPrintable(args[1]),
                         qPrintable(out.errorString()));
            return 1;
        }
    } catch (const TableError& e) {
        std::fprintf(stderr, "kurim-cli export-csv: %s\n", e.what());
        return 1;
    }
    return 0;
}

CliRegistrar exportCommand({"export-csv",
                            "export-csv TABLE [OUT]   write a table as CSV for spreadsheets "
                            "(standard output without OUT)",
                            RunExportCsv});

} // namespace
