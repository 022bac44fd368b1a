// kurim-cli diagram-report: the diagram report of one page of a measurement table, as the
// diagram window's print button makes it for the same profile, time scale and page. Profiles come
// from Profile.ADT in the program folder (KURIM_HOME). Without --pdf the script lines go to
// standard output in Windows-1252, each ended by LF; with --pdf they are drawn into a PDF as on
// the printer. The mixed-units warning is the one a drawing of that page sets in the window.
#include "Cli.h"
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

int Usage(const char* why) {
    if (why) std::fprintf(stderr, "kurim-cli diagram-report: %s\n", why);
    std::fprintf(stderr, "usage: kurim-cli %s\n", kUsage);
    return 2;
}

int Fail(const QString& text) {
    std::fprintf(stderr, "kurim-cli diagram-report: %s\n", text.toLocal8Bit().constData());
    return 1;
}

int Run(const QStringList& args) {
    QString tablePath, profile, scaleText, pdf;
    bool haveProfile = false;
    int page = 1;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        const auto value = [&](QString& out) {
            if (i + 1 >= args.size()) return false;
            out = args[++i];
            return true;
        };
        if (a == QLatin1String("--profile")) {
            if (!value(profile)) return Usage("--profile needs a name");
            haveProfile = true;
        } else if (a == QLatin1String("--scale")) {
            if (!value(scaleText)) return Usage("--scale needs an item of the time-scale list");
        } else if (a == QLatin1String("--pdf")) {
            if (!value(pdf)) return Usage("--pdf needs a file name");
        } else if (a == QLatin1String("--page")) {
            QString v;
            bool ok = false;
            // The window's page field runs from 1 to 99.
            if (!value(v) || (page = v.toInt(&ok), !ok) || page < 1 || page > 99)
                return Usage("--page needs a page number from 1 to 99");
        } else if (a.startsWith(QLatin1String("--")) || !tablePath.isEmpty()) {
            return Usage(nullptr);
        } else {
            tablePath = a;
        }
    }
    if (tablePath.isEmpty() || !haveProfile || scaleText.isEmpty()) return Usage(nullptr);

    const int scale = FindTimeScale(scaleText);
    if (scale < 0) {
        QStringList items;
        for (const TimeScale& s : TimeScales)
            items << QString::fromLatin1(s.text);
        return Fail(QString("unknown time scale '%1' (one of: %2)")
                        .arg(scaleText, items.join(QStringLiteral(", "))));
    }
    DiagramReportPage report;
    report.title = CapitalizeSpelled(QFileInfo(tablePath).fileName());
    report.profile = CapitalizeSpelled(profile); // profile names are stored this way
    report.timeScale = scale;
    report.page = page;

    QByteArray out;
    OutputDocument document;
    try {
        DbfTable profiles;
        OpenProfileTable(profiles);
        if (!ProfileNames(profiles).contains(report.profile))
            return Fail(
                QString("unknown profile '%1' in %2").arg(report.profile, profiles.FilePath()));
        DbfTable table;
        table.SetReadOnly(true);
        table.OpenPath(ResolveTablePath(tablePath));
        report.mixedUnits = DrawingMixedUnits(table, report);
        if (pdf.isEmpty())
            WriteDiagramReport(table, report, [&out](const QString& line) {
                out += ToAnsi(line);
                out += '\n';
            });
        else
            WriteDiagramReport(table, report,
                               [&document](const QString& line) { document.AddLine(line); });
    } catch (const TableError& e) {
        return Fail(e.text());
    }
    if (pdf.isEmpty()) {
        std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    PageRenderer renderer;
    renderer.Landscape = document.Landscape;
    QString error;
    if (!WritePdf(document, renderer, pdf, &error)) return Fail(error);
    return 0;
}

CliRegistrar diagramReportCommand({"diagram-report", kUsage, &Run, true});

} // namespace
