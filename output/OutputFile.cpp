#include "OutputFile.h"
#include "PrintScript.h"
#include "app/Ansi.h"
#include <QFile>
#include <QFileInfo>
#include <cctype>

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

namespace {

// The two command letters of every line the script knows.
constexpr const char* kScriptCommands[] = {
    "TI", "OR", "H+", "H-", "S+", "S-", "F+", "F-", "PG", "X+", "X-", "XX", "Y+", "Y-", "YY",
    "XY", "MP", "RP", "NL", "MT", "MB", "ML", "ZE", "TL", "TR", "TM", "T+", "PN", "TD", "TC",
    "LW", "LH", "LV", "LL", "LP", "RA", "RE", "RF", "RC", "PC", "BP", "BC", "EM"};

bool IsBlankLine(QByteArrayView line) {
    for (const char c : line)
        if (c != ' ' && c != '\t' && c != '\r') return false;
    return true;
}

} // namespace

bool IsScriptCommandLine(QByteArrayView line) {
    if (line.size() < 2) return false;
    const char a = char(std::toupper(uchar(line[0])));
    const char b = char(std::toupper(uchar(line[1])));
    for (const char* c : kScriptCommands)
        if (c[0] == a && c[1] == b) return true;
    return false;
}

bool ReadOutputFile(const QString& path, QByteArray* bytes, QString* error) {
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
    // One byte more than allowed, so that a file that grew since the size check is noticed.
    QByteArray data = file.read(kMaxOutputFileBytes + 1);
    if (file.error() != QFileDevice::NoError)
        return fail(QStringLiteral("Die Datei %1 kann nicht gelesen werden."));
    if (data.size() > kMaxOutputFileBytes)
        return fail(QStringLiteral("Die Datei %1 ist zu groß für eine Druckdatei (über 32 MB)."));
    // A picture, a table or an archive chosen by mistake would otherwise replace the output
    // with pages of garbage.
    const QString notOutput = QStringLiteral("Die Datei ist keine Ausgabedatei: %1");
    if (data.contains('\0')) return fail(notOutput);
    // An empty file is an empty output (one blank page); only a first line that is something
    // else than a command gives a file away.
    qsizetype from = 0;
    while (from < data.size()) {
        qsizetype end = from;
        while (end < data.size() && data[end] != '\n' && data[end] != '\r')
            ++end;
        const QByteArrayView line(data.constData() + from, end - from);
        if (!IsBlankLine(line)) {
            if (!IsScriptCommandLine(line)) return fail(notOutput);
            break;
        }
        from = end + 1;
    }
    if (bytes) *bytes = std::move(data);
    return true;
}

bool CollectOutputBytes(OutputDocument& document, const QByteArray& bytes, const QString& path,
                        QString* error) {
    document.Clear();
    QByteArray line;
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
    for (const char c : bytes) {
        const bool lf = c == '\n';
        if (c == '\r' || (lf && !afterCr)) {
            flush();
            // Each page costs the document its own lines; a file of a line a page must not
            // make the document grow far beyond the file.
            if (document.OpenedPages() > kMaxOutputFilePages) {
                document.Clear();
                if (error)
                    *error = (QStringLiteral("Die Datei %1 hat zu viele Seiten für eine "
                                             "Druckdatei (über ") +
                              QString::number(kMaxOutputFilePages) + QStringLiteral(")."))
                                 .arg(path);
                return false;
            }
        } else if (!lf && (quint8(c) >= 0x20 || c == '\t') && c != 0x7F &&
                   line.size() < kMaxScriptLine) {
            // Control bytes other than tab would reach the preview, the text image and the
            // mail; they have no meaning in a script.
            line.append(c);
        }
        afterCr = c == '\r';
    }
    if (!line.isEmpty()) flush();
    document.Squeeze();
    return true;
}

bool LoadOutputFile(OutputDocument& document, const QString& path, QString* error) {
    QByteArray bytes;
    OutputDocument loaded;
    if (!ReadOutputFile(path, &bytes, error) || !CollectOutputBytes(loaded, bytes, path, error))
        return false;
    document = std::move(loaded);
    return true;
}
