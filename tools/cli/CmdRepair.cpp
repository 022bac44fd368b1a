// kurim-cli repair: makes a damaged table whole again. A copy goes to TABLE.bak first (synced
// before the table is touched); then the row count is set to the complete rows, an incomplete
// row after them is cut off and the end byte written. A header that cannot be read changes
// nothing.
#include "Cli.h"
#include "tables/DbfHeader.h"
#include "tables/MeasurementTable.h"
#include <cstdio>

namespace {

int RunRepair(const QStringList& args) {
    if (args.size() != 1 || args[0].startsWith("--")) {
        std::fprintf(stderr, "kurim-cli repair: one table path is needed\n");
        return 2;
    }
    const QString path = ResolveTablePath(args[0]);
    const RepairResult r = RepairTable(path);
    if (!r.ok) {
        std::fprintf(stderr, "kurim-cli repair: %s\n", qPrintable(r.error));
        return 1;
    }
    if (r.steps.isEmpty()) {
        std::printf("%s: the table is whole; nothing changed\n", qPrintable(path));
        return 0;
    }
    std::printf("%s: copy of the table as it was: %s\n", qPrintable(path), qPrintable(r.backup));
    for (const QString& step : r.steps)
        std::printf("%s: %s\n", qPrintable(path), qPrintable(step));
    return 0;
}

CliRegistrar repairCommand(
    {"repair",
     "repair TABLE   set a damaged table's row count to its complete rows (a copy goes to "
     "TABLE.bak first)",
     RunRepair});

} // namespace
