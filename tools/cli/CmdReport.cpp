// kurim-cli report: the table report of a measurement table, as the table window's print button
// makes it. Without --pdf the script lines go to standard output in Windows-1252, each ended by
// LF; with --pdf they are collected and drawn into a PDF as on the printer. The mixed-units
// warning goes to standard error in the interface language.
#include "Cli.h"
#include "app/Ansi.h"
#include "app/Utils.h"
#include "language/Language.h"
#include "output/OutputExport.h"
#include "output/PageRenderer.h"
#include "output/PrintScript.h"
#include "tables/MeasurementTable.h"
#include "tables/TableReport.h"
#include <QFileInfo>
#include <cstdio>

namespace {

int Usage() {
    std::fprintf(stderr, "usage: kurim-cli report TABLE [--pdf OUT]\n");
    return 2;
}

int RunReport(const QStringList& args) {
    QString path, pdf;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--pdf")) {
            if (i + 1 >= args.size()) return Usage();
            pdf = args[++i];
        } else if (args[i].startsWith(QLatin1String("--")) || !path.isEmpty()) {
            return Usage();
        } else {
            path = args[i];
        }
    }
    if (path.isEmpty()) return Usage();

    DbfTable table;
    table.SetReadOnly(true);
    OutputDocument document;
    bool mixed = false;
    try {
        table.OpenPath(ResolveTablePath(path));
        const int version = MeasurementTableVersion(table);
        // The title as the table window shows the file name.
        const QString title = CapitalizeSpelled(QFileInfo(path).fileName());
        if (pdf.isEmpty()) {
            QByteArray out;
            mixed = WriteTableReport(table, version, title, {}, [&out](const QString& line) {
                out += ToAnsi(line);
                out += '\n';
            });
            std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
        } else {
            mixed = WriteTableReport(table, version, title, {},
                                     [&document](const QString& line) { document.AddLine(line); });
        }
    } catch (const TableError& e) {
        std::fprintf(stderr, "kurim-cli report: %s\n", e.what());
        return 1;
    }
    if (mixed)
        std::fprintf(stderr, "%s\n", TableMixedUnitsMessage(GermanLanguage).toLocal8Bit().data());
    if (pdf.isEmpty()) return std::fflush(stdout) == 0 ? 0 : 1;

    PageRenderer renderer;
    renderer.Landscape = document.Landscape;
    QString error;
    if (!WritePdf(document, renderer, pdf, &error)) {
        std::fprintf(stderr, "kurim-cli report: %s\n", error.toLocal8Bit().constData());
        return 1;
    }
    return 0;
}

CliRegistrar reportCommand({"report", "report TABLE [--pdf OUT]   the table report of a table",
                            RunReport, true});

} // namespace
