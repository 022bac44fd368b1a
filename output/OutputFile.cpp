#include "OutputFile.h"
#include "PrintScript.h"
#include "app/Ansi.h"
#include <QFile>
#include <QFileInfo>

QByteArray OutputFileBytes(const OutputDocument& document) {
    QByteArray out;
    auto put = [&](const QString& line) {
        out += ToAnsi(line);
        out += "\r\n";
    };
    auto section = [&](const char* open, const QStringList& lines, const char* close) {
        put(QLatin1String(open));
        for (const QString& line : lines)
            put(line);
        put(QLatin1String(close));
    };
    section("H+", document.HeaderLines, "H-");
    section("S+", document.FollowHeaderLines, "S-");
    section("F+", document.FooterLines, "F-");
    for (int p = 0; p <= document.LastPage; ++p) {
        document.ForEachBodyLine(p, put);
        put(QStringLiteral("PG"));
    }
    return out;
}

bool SaveOutputFile(const OutputDocument& document, const QString& path, QString* error) {
    if (WriteFileAtomic(path, OutputFileBytes(document))) return true;
    if (error) *error = QStringLiteral("Die Datei %1 kann nicht geschrieben werden.").arg(path);
    return false;
}

bool LoadOutputFile(OutputDocument& document, const QString& path, QString* error) {
    document.Clear();
    auto fail = [&](const QString& text) {
        if (error) *error = text.arg(path);
        return false;
    };
    const QFileInfo info(path);
    if (!info.exists()) return fail(QStringLiteral("Die Datei %1 wurde nicht gefunden."));
    // A device or a pipe would block or never end; only plain files are output files.
    if (!info.isFile()) return fail(QStringLiteral("%1 ist keine Druckdatei."));
    if (info.size() > kMaxOutputFileBytes)
        return fail(QStringLiteral("Die Datei %1 ist zu groß für eine Druckdatei (über 32 MB)."));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("Die Datei %1 kann nicht gelesen werden."));
    // Read in blocks so that a file that grows while being read stays within the limit, and
    // cut every line to what the collector keeps before it is converted.
    QByteArray line;
    qint64 total = 0;
    bool afterCr = false; // a LF right after a CR ends no second line
    // A saved page begins with the lines the collector puts in front of every page; replayed,
    // the collector has put them there already, and they would double with every save and load.
    int repeated = 0, repeatedPage = -1;
    auto flush = [&] {
        const QString text = FromAnsi(line);
        if (repeatedPage != document.FillPage) {
            repeatedPage = document.FillPage;
            repeated = 0;
        }
        if (document.FreshPage && document.Capture() == CaptureMode::Body &&
            repeated < document.BodyLineCount(document.FillPage) &&
            document.BodyLine(document.FillPage, repeated) == text) {
            ++repeated;
        } else if (document.FreshAutoPage && text.size() >= 2 &&
                   text.left(2).compare(QLatin1String("PG"), Qt::CaseInsensitive) == 0) {
            // A saved page that broke by itself is followed by its "PG": replayed, the page
            // breaks by itself again, and that PG would leave an empty page behind.
        } else {
            document.AddLine(text);
        }
        line.clear();
    };
    char buffer[64 * 1024];
    for (;;) {
        const qint64 n = file.read(buffer, sizeof buffer);
        if (n < 0) return fail(QStringLiteral("Die Datei %1 kann nicht gelesen werden."));
        if (n == 0) break;
        total += n;
        if (total > kMaxOutputFileBytes)
            return fail(
                QStringLiteral("Die Datei %1 ist zu groß für eine Druckdatei (über 32 MB)."));
        for (qint64 i = 0; i < n; ++i) {
            const char c = buffer[i];
            const bool lf = c == '\n';
            if (c == '\r' || (lf && !afterCr)) {
                flush();
                // Each page costs the document its own lines; a file of a line a page must
                // not make the document grow far beyond the file.
                if (document.OpenedPages() > kMaxOutputFilePages) {
                    document.Clear();
                    return fail(QStringLiteral("Die Datei %1 hat zu viele Seiten für eine "
                                               "Druckdatei (über ") +
                                QString::number(kMaxOutputFilePages) + QStringLiteral(")."));
                }
            } else if (!lf && (quint8(c) >= 0x20 || c == '\t') && c != 0x7F &&
                       line.size() < kMaxScriptLine) {
                // Control bytes other than tab would reach the preview, the text image and
                // the mail; they have no meaning in a script.
                line.append(c);
            }
            afterCr = c == '\r';
        }
    }
    if (!line.isEmpty()) flush();
    document.Squeeze();
    return true;
}
