// kurim-cli profiles: prints a profile table (the one of the program folder unless a path is
// given) in the text form of ProfileText.h; with --create it builds a table from that form.
#include "Cli.h"
#include "diagrams/ProfileText.h"
#include <QFile>
#include <cstdio>

namespace {

// Create is reached only when args[0] is "--create", so exactly two more arguments are needed:
// args[1] is the table to write and args[2] the text to read, e.g. "--create P.ADT p.txt" gives
// size 3.
int Create(const QStringList& args) {
    if (args.size() != 3) {
        std::fprintf(stderr, "kurim-cli profiles --create: TABLE and TEXT are needed\n");
        return 2;
    }
    QFile source(args[2]);
    if (!source.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "kurim-cli profiles: %s: %s\n", qPrintable(args[2]),
                     qPrintable(source.errorString()));
        return 1;
    }
    try {
        // The text is read as UTF-8; if parsing throws a TableError, WriteProfileTable is never
        // reached and the catch below reports it with exit code 1.
        const auto rows = ParseProfileText(QString::fromUtf8(source.readAll()));
        WriteProfileTable(args[1], rows);
        // Rounding notes are only warnings: the table is already written and the exit code stays
        // 0.
        for (const QString& note : ProfileRoundingNotes(rows))
            std::fprintf(stderr, "kurim-cli profiles: warning: %s\n", note.toUtf8().constData());
        std::printf("%s: %d entries written\n", qPrintable(args[1]), int(rows.size()));
    } catch (const TableError& e) {
        std::fprintf(stderr, "kurim-cli profiles: %s: %s\n", qPrintable(args[2]), e.what());
        return 1;
    }
    return 0;
}

int RunProfiles(const QStringList& args) {
    if (!args.isEmpty() && args[0] == QLatin1String("--create")) return Create(args);
    // Any other flag, or a second path, is a usage error with exit code 2 rather than a table
    // error.
    if (args.size() > 1 || (!args.isEmpty() && args[0].startsWith("--"))) {
        std::fprintf(stderr, "kurim-cli profiles: at most one table path\n");
        return 2;
    }
    try {
        DbfTable table;
        table.SetReadOnly(true);
        // With no argument an empty path is passed, which leaves the choice of table to
        // OpenProfileTable.
        OpenProfileTable(table, QStringLiteral("PRIMARY"), args.isEmpty() ? QString() : args[0]);
        std::fputs(ProfileTableText(table).toUtf8().constData(), stdout);
    } catch (const TableError& e) {
        std::fprintf(stderr, "kurim-cli profiles: %s\n", e.what());
        return 1;
    }
    return 0;
}

CliRegistrar profilesCommand(
    {"profiles",
     "profiles [TABLE]   print the diagram profiles (default: Profile.ADT of the program "
     "folder)\n  profiles --create TABLE TEXT   write a profile table from that text form",
     RunProfiles});

} // namespace
