// kurim-cli diagram: draws one page of a measurement table's time diagram into a PNG picture,
// the picture the diagram window shows for the same profile, time scale, page and size. Profiles
// come from Profile.ADT in the program folder (KURIM_HOME).
#include "Cli.h"
#include "app/Ansi.h"
#include "app/Utils.h"
#include "diagrams/Diagram.h"
#include "language/Language.h"
#include "tables/MeasurementTable.h"
#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <cstdio>

namespace {

constexpr const char* kUsage = "diagram TABLE --profile NAME --scale \"60 min\" [--page N] "
                               "[--size 635x353] --png OUT";
constexpr int kMaxSide = 10000;

int Usage(const char* why) {
    if (why) std::fprintf(stderr, "kurim-cli diagram: %s\n", why);
    std::fprintf(stderr, "usage: kurim-cli %s\n", kUsage);
    return 2;
}

int Fail(const QString& text) {
    std::fprintf(stderr, "kurim-cli diagram: %s\n", text.toLocal8Bit().constData());
    return 1;
}

int Run(const QStringList& args) {
    QString tablePath, profile, scaleText, png;
    bool haveProfile = false;
    int page = 1;
    QSize size(635, 353);
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        const auto value = [&](QString& out) {
            if (i + 1 >= args.size()) return false;
            out = args[++i];
            return true;
        };
        QString v;
        if (a == QLatin1String("--profile")) {
            if (!value(profile)) return Usage("--profile needs a name");
            haveProfile = true;
        } else if (a == QLatin1String("--scale")) {
            if (!value(scaleText)) return Usage("--scale needs an item of the time-scale list");
        } else if (a == QLatin1String("--png")) {
            if (!value(png)) return Usage("--png needs a file name");
        } else if (a == QLatin1String("--page")) {
            bool ok = false;
            if (!value(v) || (page = v.toInt(&ok), !ok) || page < 1)
                return Usage("--page needs a page number from 1");
        } else if (a == QLatin1String("--size")) {
            static const QRegularExpression form(QStringLiteral("^(\\d{1,5})[xX](\\d{1,5})$"));
            const auto m = value(v) ? form.match(v) : QRegularExpressionMatch();
            if (!m.hasMatch()) return Usage("--size needs WIDTHxHEIGHT");
            size = QSize(m.captured(1).toInt(), m.captured(2).toInt());
            if (size.width() < 1 || size.height() < 1 || size.width() > kMaxSide ||
                size.height() > kMaxSide)
                return Usage("--size: width and height from 1 to 10000");
        } else if (a.startsWith(QLatin1String("--")) || !tablePath.isEmpty()) {
            return Usage(nullptr);
        } else {
            tablePath = a;
        }
    }
    if (tablePath.isEmpty() || !haveProfile || scaleText.isEmpty() || png.isEmpty())
        return Usage(nullptr);

    const int scale = FindTimeScale(scaleText);
    if (scale < 0) {
        QStringList items;
        for (const TimeScale& s : TimeScales)
            items << QString::fromLatin1(s.text);
        return Fail(QString("unknown time scale '%1' (one of: %2)")
                        .arg(scaleText, items.join(QStringLiteral(", "))));
    }
    // Profile names are stored capitalised with umlauts spelled out.
    const QString name = CapitalizeSpelled(profile);
    DiagramLayout layout;
    try {
        DbfTable profiles;
        OpenProfileTable(profiles);
        if (!ProfileNames(profiles).contains(name))
            return Fail(QString("unknown profile '%1' in %2").arg(name, profiles.FilePath()));
        SelectProfile(profiles, name);
        layout =
            LayoutDiagram(ReadProfileEntries(profiles), size.width(), size.height(), scale, page);
        DbfTable table;
        table.SetReadOnly(true);
        table.OpenPath(ResolveTablePath(tablePath));
        ReadDiagramCurves(layout, table);
    } catch (const TableError& e) {
        return Fail(e.text());
    }

    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        PaintDiagram(painter, layout, GermanLanguage);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG") || !WriteFileAtomic(png, bytes))
        return Fail(QString("cannot write %1").arg(png));
    size_t points = 0;
    for (const DiagramCurve& c : layout.curves)
        points += c.points.size();
    std::printf("%s: profile %s, %s, page %d: %zu curve(s), %zu point(s)%s\n",
                qPrintable(QFileInfo(tablePath).fileName()), qPrintable(name),
                TimeScales[size_t(scale)].text, page, layout.curves.size(), points,
                layout.mixedUnits ? ", mixed units" : "");
    if (!layout.missing.isEmpty())
        std::printf("%s\n", qPrintable(MissingFieldsMessage(layout.missing, GermanLanguage)));
    return 0;
}

CliRegistrar diagramCommand({"diagram", kUsage, &Run, true});

} // namespace
