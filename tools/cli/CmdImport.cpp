// kurim-cli import: the table window's import of an analyser's data file without windows. The
// rows go into a new table or an existing empty one under the table's writer lock, in one bulk
// write synced once at the end; only then are they printed.
#include "Cli.h"
#include "tables/MeasurementTable.h"
#include "tables/TableText.h"
#include "tables/VelaImport.h"
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Checks the source, opens or creates the target table, imports into it and then prints every row
// of the table. Exit code 2 marks bad arguments or a faulty source file, and 1 marks a table or
// output problem.
int RunImport(const QStringList& args) {
    if (args.size() != 2 || args[0].startsWith("--") || args[1].startsWith("--")) {
        std::fprintf(stderr, "kurim-cli import: the analyser file and the table are needed\n");
        return 2;
    }
    const QString source = ResolveTablePath(args[0]);
    // A damaged or foreign file is refused before a new table is made for it.
    try {
        CheckVelaFile(source);
    } catch (const TableError& e) {
        std::fprintf(stderr, "kurim-cli import: %s\n", e.what());
        return 2;
    }
    DbfTable table;
    try {
        const QString path = ResolveTablePath(args[1]);
        // A missing table is made from the template. When CreateTableFromTemplate returns false,
        // the open below still runs.
        if (!QFileInfo::exists(path) && CreateTableFromTemplate(path))
            std::fprintf(stderr, "kurim-cli import: %s created from the template\n",
                         qPrintable(path));
        OpenMeasurementTable(table, path);
    } catch (const TableError& e) {
        std::fprintf(stderr, "kurim-cli import: %s\n", e.what());
        return 1;
    }
    // A table that opens but reports damage is not imported into.
    if (!table.Damage().isEmpty()) {
        std::fprintf(stderr, "kurim-cli import: %s\n", qPrintable(table.Damage()));
        return 1;
    }
    // Notes raised while the table is written go to standard error, beside the command's own
    // messages.
    table.OnWriteNote = [](const QString& note) {
        std::fprintf(stderr, "kurim-cli import: %s\n", qPrintable(note));
    };
    const ImportResult r = ImportVelaFile(source, table);
    switch (r.outcome) {
    case ImportResult::Outcome::TableNotEmpty:
        std::fprintf(stderr,
                     "kurim-cli import: %s: Es kann nur in eine leere Tabelle importiert werden "
                     "(the table holds rows; import into an empty table only)\n",
                     qPrintable(table.FilePath()));
        return 1;
    case ImportResult::Outcome::Failed:
        std::fprintf(stderr, "kurim-cli import: %s\n", qPrintable(r.error));
        // A failure part way leaves the earlier rows in the table. Only a source fault with no row
        // written ends the run here with 2; in every other case the rows now in the table are
        // printed below.
        if (r.rows > 0)
            std::fprintf(stderr, "kurim-cli import: the %d rows before are in the table\n", r.rows);
        if (r.sourceFault && r.rows == 0) return 2;
        break;
    case ImportResult::Outcome::Imported:
        break;
    }
    // The loop stops at the first failed printf. The fflush and ferror checks below also catch
    // errors that buffered output only shows later.
    bool printed = true;
    try {
        for (table.First(); !table.Eof() && printed; table.Next())
            printed = std::printf("%s\n", RowLine(table).toUtf8().constData()) >= 0;
    } catch (const TableError& e) {
        std::fprintf(stderr, "kurim-cli import: %s\n", e.what());
        return 1;
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout) || !printed) {
        std::fprintf(stderr, "kurim-cli import: the rows cannot be printed (%s)\n",
                     std::strerror(errno));
        return 1;
    }
    std::fprintf(stderr, "kurim-cli import: %d rows imported from %s into %s\n", r.rows,
                 qPrintable(source), qPrintable(table.FilePath()));
    // A failed import that kept some rows has still printed them, but it exits with 2 for a source
    // fault and 1 otherwise.
    return r.outcome == ImportResult::Outcome::Imported ? 0 : r.sourceFault ? 2 : 1;
}

CliRegistrar importCommand(
    {"import",
     "import FILE TABLE   import an analyser's data file (Vela) into a new or empty table",
     RunImport});

} // namespace
