// kurim-cli diagram-report: the diagram report of one page of a measurement table, as the
// diagram window's print button makes it for the same profile, time scale and page. Profiles come
// from Profile.ADT in the program folder (KURIM_HOME). Without --pdf the script lines go to
// standard output in Windows-1252, each ended by LF; with --pdf they are drawn into a PDF as on
// the printer. The mixed-units warning is the one a drawing of that page sets in the window.
#include "Cli.h"
#include "DiagramOptions.h"
#include "app/Ansi.h"
#include "app/Utils.h"
#include "diagrams/DiagramReport.h"
#include "output/OutputExport.h"
#include "output/PageRenderer.h"
#include "output/PrintScript.h"
#include "tables/MeasurementTable.h"
#include <QFileInfo>
#include <cstdio>

namespace {

constexpr const char* kUsage =
    "diagram-report TABLE --profile NAME --scale \"60 min\" [--page N] [--pdf OUT]";

// The window's page field runs from 1 to 99.
const DiagramCommandForm kForm{"diagram-report", kUsage, "--pdf", false, 99, false};

int Run(const QStringList& args) {
    DiagramPageOptions o;
    if (const int code = ParseDiagramOptions(args, kForm, o); code != 0) return code;
    DiagramReportPage report;
    report.title = CapitalizeSpelled(QFileInfo(o.table).fileName());
    report.profile = CapitalizeSpelled(o.profile); // profile names are stored this way
    report.timeScale = o.scale;
    report.page = o.page;

    QByteArray out;
    OutputDocument document;
    try {
        DbfTable profiles;
        OpenProfileTable(profiles);
        if (!ProfileNames(profiles).contains(report.profile))
            return DiagramFail(
                kForm,
                QString("unknown profile '%1' in %2").arg(report.profile, profiles.FilePath()));
        DbfTable table;
        table.SetReadOnly(true);
        table.OpenPath(ResolveTablePath(o.table));
        report.mixedUnits = DrawingMixedUnits(table, report);
        if (o.output.isEmpty())
            WriteDiagramReport(table, report, [&out](const QString& line) {
                out += ToAnsi(line);
                out += '\n';
            });
        else
            WriteDiagramReport(table, report,
                               [&document](const QString& line) { document.AddLine(line); });
    } catch (const TableError& e) {
        return DiagramFail(kForm, e.text());
    }
    if (o.output.isEmpty()) {
        std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    PageRenderer renderer;
    renderer.Landscape = document.Landscape;
    QString error;
    if (!WritePdf(document, renderer, o.output, &error)) return DiagramFail(kForm, error);
    return 0;
}

CliRegistrar diagramReportCommand({"diagram-report", kUsage, &Run, true});

} // namespace
