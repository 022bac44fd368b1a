// kurim-cli diagram: draws one page of a measurement table's time diagram into a PNG picture,
// the picture the diagram window shows for the same profile, time scale, page and size. Profiles
// come from Profile.ADT in the program folder (KURIM_HOME).
#include "Cli.h"
#include "DiagramOptions.h"
#include "app/Ansi.h"
#include "app/Utils.h"
#include "diagrams/Diagram.h"
#include "language/Language.h"
#include "tables/MeasurementTable.h"
#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <cstdio>

namespace {

constexpr const char* kUsage = "diagram TABLE --profile NAME --scale \"60 min\" [--page N] "
                               "[--size 635x353] --png OUT";
const DiagramCommandForm kForm{"diagram", kUsage, "--png", true, 0, true};

// Parses the options, lays out the page from the chosen profile, reads the table's curves into
// that layout, paints it on a white image and writes the PNG. Any TableError from the profile
// table or the measurement table ends the run through DiagramFail before a file is written.
int Run(const QStringList& args) {
    DiagramPageOptions o;
    if (const int code = ParseDiagramOptions(args, kForm, o); code != 0) return code;
    // Profile names are stored capitalised with umlauts spelled out.
    const QString name = CapitalizeSpelled(o.profile);
    DiagramLayout layout;
    try {
        DbfTable profiles;
        OpenProfileTable(profiles);
        // An unknown name ends the run with the profile table's path in the message, before any
        // profile is selected.
        if (!ProfileNames(profiles).contains(name))
            return DiagramFail(
                kForm, QString("unknown profile '%1' in %2").arg(name, profiles.FilePath()));
        SelectProfile(profiles, name);
        // The layout comes from the profile entries, picture size, scale and page;
        // ReadDiagramCurves then fills that layout's curves from the table, so it must come after
        // this step.
        layout = LayoutDiagram(ReadProfileEntries(profiles), o.size.width(), o.size.height(),
                               o.scale, o.page);
        DbfTable table;
        // The command only reads the measurement table.
        table.SetReadOnly(true);
        table.OpenPath(ResolveTablePath(o.table));
        ReadDiagramCurves(layout, table);
    } catch (const TableError& e) {
        return DiagramFail(kForm, e.text());
    }

    QImage image(o.size, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        // The painter lives in its own block so that painting has ended before the image is
        // encoded.
        QPainter painter(&image);
        PaintDiagram(painter, layout, GermanLanguage);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The PNG is encoded into memory first and written in one step by WriteFileAtomic, so a failed
    // encode never reaches the output path.
    if (!image.save(&buffer, "PNG") || !WriteFileAtomic(o.output, bytes))
        return DiagramFail(kForm, QString("cannot write %1").arg(o.output));
    // The summary counts the points of all curves on this page together.
    size_t points = 0;
    for (const DiagramCurve& c : layout.curves)
        points += c.points.size();
    std::printf("%s: profile %s, %s, page %d: %zu curve(s), %zu point(s)%s\n",
                qPrintable(QFileInfo(o.table).fileName()), qPrintable(name),
                TimeScales[size_t(o.scale)].text, o.page, layout.curves.size(), points,
                layout.mixedUnits ? ", mixed units" : "");
    if (!layout.missing.isEmpty())
        std::printf("%s\n", qPrintable(MissingFieldsMessage(layout.missing, GermanLanguage)));
    return 0;
}

CliRegistrar diagramCommand({"diagram", kUsage, &Run, true});

} // namespace
