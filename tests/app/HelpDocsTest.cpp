// The help documents that the windows open, and the renderer that makes them from their sources.
#include "support/TestSupport.h"
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QByteArray ReadAll(const QString& path) {
    // Gives an empty array when the file cannot be opened, so the checks that follow fail instead
    // of throwing.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool IsPdf(const QByteArray& bytes) {
    // The trailer is checked after trimming, since a PDF may end with a line break after "%%EOF".
    return bytes.startsWith("%PDF") && bytes.trimmed().endsWith("%%EOF");
}

int PageCount(const QByteArray& pdf) {
    // "/Type /Pages" also contains "/Type /Page", so page-tree nodes are counted twice and
    // subtracted once: 3 pages under one tree node give 4 - 1 = 3.
    return pdf.count("/Type /Page") - pdf.count("/Type /Pages");
}

struct RunResult {
    // exitCode stays -1 when the renderer timed out or crashed, so a crash can be told apart from
    // an error exit.
    int exitCode = -1;
    QString errors;
};

RunResult Render(const QString& source, const QString& pdf) {
    QProcess p;
    p.setProgram(BinDir() + "kurim-helpdoc");
    p.setArguments({source, pdf});
    p.start();
    RunResult r;
    // A renderer that is still running after 60 s is killed and reaped, and its output is not
    // read.
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        r.errors = "renderer did not finish";
        return r;
    }
    // exitCode is only meaningful after a normal exit; a crash is turned into -1.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.errors = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

} // namespace

TEST(HelpDocs, EveryTopicExistsInBothLanguages) {
    // The topics the windows open, then the documents of windows without a help button.
    for (const char* topic :
         {"kurim", "Konfiguration", "Tabelle", "Diagramm", "Profil", "Schnittstelle", "Anzeige",
          "Ausgabe", "Mail", "Sprachverwaltung", "TCP"}) {
        for (const char* suffix : {"", "_GB"}) {
            // Each topic is checked in both languages: the file without suffix and the one with
            // "_GB".
            const QString path = BinDir() + "Hilfe/" + topic + suffix + ".pdf";
            const QByteArray pdf = ReadAll(path);
            EXPECT_TRUE(IsPdf(pdf)) << path.toStdString();
            EXPECT_GE(PageCount(pdf), 1) << path.toStdString();
        }
    }
}

// A help source added without its other language, or without its place in the build, would
// leave a document missing in one language.
TEST(HelpDocs, EverySourceIsDeliveredInBothLanguages) {
    const QStringList sources =
        QDir(SourceDir() + "data-src/help").entryList({"*.txt"}, QDir::Files, QDir::Name);
    ASSERT_FALSE(sources.isEmpty());
    for (const QString& source : sources) {
        // chopped(4) drops ".txt"; a trailing "_GB" is dropped too, so both languages of a topic
        // map to the same name.
        QString topic = source.chopped(4);
        if (topic.endsWith("_GB")) topic.chop(3);
        for (const char* suffix : {"", "_GB"}) {
            EXPECT_TRUE(sources.contains(topic + suffix + ".txt"))
                << "no source " << (topic + suffix).toStdString();
            // Every source must also have a rendered, valid PDF in the help folder.
            EXPECT_TRUE(IsPdf(ReadAll(BinDir() + "Hilfe/" + topic + suffix + ".pdf")))
                << "not rendered: " << (topic + suffix).toStdString();
        }
    }
}

TEST(HelpDocs, LongSourceBreaksIntoNumberedPages) {
    QTemporaryDir dir;
    QByteArray src = "= Lange Hilfe\n";
    // 40 sections, each with a heading, a paragraph and a list, are enough for at least three
    // pages.
    for (int i = 0; i < 40; ++i)
        src += "== Abschnitt " + QByteArray::number(i) +
               "\nEin Absatz mit etwas Text, der auf die Zeile umbrochen wird, damit "
               "die Seite sich füllt.\n- Punkt eins\n- Punkt zwei\n  weiter\n\n";
    const QString in = dir.filePath("lang.txt"), out = dir.filePath("lang.pdf");
    QFile f(in);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(src);
    f.close();

    const RunResult r = Render(in, out);
    ASSERT_EQ(r.exitCode, 0) << r.errors.toStdString();
    const QByteArray pdf = ReadAll(out);
    EXPECT_TRUE(IsPdf(pdf));
    EXPECT_GE(PageCount(pdf), 3);
}

// Steps of a procedure stay steps: each numbered line is an item of its own, its number before
// its text, also right after a paragraph.
TEST(HelpDocs, NumberedLinesAreItemsOfTheirOwn) {
    // Reading the text back needs pdftotext; without it the test is skipped instead of failing.
    const QString pdftotext = QStandardPaths::findExecutable("pdftotext");
    if (pdftotext.isEmpty()) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    QTemporaryDir dir;
    const QString in = dir.filePath("steps.txt"), out = dir.filePath("steps.pdf");
    QFile f(in);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The list follows a paragraph, "2." has a continuation line, "10." has two digits, and
    // "2024." is also checked to come out with its text.
    f.write("= Schritte\nSo geht es:\n1. Erster Schritt\n2. Zweiter Schritt\n   weiter\n"
            "10. Zehnter Schritt\n2024. kein Schritt\n");
    f.close();
    const RunResult r = Render(in, out);
    ASSERT_EQ(r.exitCode, 0) << r.errors.toStdString();

    QProcess p;
    p.start(pdftotext, {"-layout", out, "-"});
    ASSERT_TRUE(p.waitForFinished(30000));
    QStringList lines;
    // Blank lines are dropped and runs of spaces from the layout mode are collapsed, so whole
    // lines can be compared.
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split('\n'))
        if (!line.trimmed().isEmpty()) lines << line.simplified();
    EXPECT_TRUE(lines.contains("So geht es:")) << lines.join('|').toStdString();
    EXPECT_TRUE(lines.contains("1. Erster Schritt")) << lines.join('|').toStdString();
    EXPECT_TRUE(lines.contains("2. Zweiter Schritt weiter")) << lines.join('|').toStdString();
    EXPECT_TRUE(lines.contains("10. Zehnter Schritt")) << lines.join('|').toStdString();
    EXPECT_TRUE(lines.contains("2024. kein Schritt")) << lines.join('|').toStdString();
}

// Sources are text files anybody may edit: whatever they hold, the renderer makes a PDF or says
// clearly why not, and an earlier PDF is never left half-written.
TEST(HelpDocs, HostileSourcesGiveAPdfOrAClearError) {
    QTemporaryDir dir;
    QByteArray binary;
    // Multiplying by 37, which is odd, steps through all 256 byte values in each run of 256.
    for (int i = 0; i < 4096; ++i)
        binary += char(i * 37 % 256);
    QByteArray allBytes;
    for (int i = 0; i < 256; ++i)
        allBytes += char(i);

    struct Case {
        const char* name;
        QByteArray content;
        bool exists;
    };
    const std::vector<Case> cases = {
        {"binary", binary, true},
        {"megabyte line without blanks", QByteArray(1 << 20, 'x'), true},
        {"megabyte line of words", QByteArray("Wort ").repeated((1 << 20) / 5), true},
        {"every byte value as heading", "== " + allBytes + "\n- " + allBytes + "\n", true},
        {"markers only", "=\n==\n===\n-\n#\n", true},
        {"empty", QByteArray(), true},
        {"missing", QByteArray(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString in = dir.filePath("source.txt"), out = dir.filePath("out.pdf");
        QFile::remove(in);
        if (c.exists) {
            QFile f(in);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.content);
        }
        // An earlier output is written first, so a failed run can be checked for leaving it
        // untouched.
        QFile old(out);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("earlier");
        old.close();

        const RunResult r = Render(in, out);
        const QByteArray pdf = ReadAll(out);
        if (r.exitCode == 0) {
            EXPECT_TRUE(IsPdf(pdf));
        } else {
            // A failure must be an exit code above 0 with the source's name in the error text, not
            // a crash, and the earlier file must be unchanged.
            EXPECT_GT(r.exitCode, 0) << "crashed: " << r.errors.toStdString();
            EXPECT_TRUE(r.errors.contains("source.txt")) << r.errors.toStdString();
            EXPECT_EQ(pdf, QByteArray("earlier"));
        }
        // Only the missing source may fail; every existing one, even an empty file, must give a
        // PDF.
        EXPECT_EQ(r.exitCode == 0, c.exists) << r.errors.toStdString();
    }
}

TEST(HelpDocs, OversizedSourceIsRefused) {
    QTemporaryDir dir;
    const QString in = dir.filePath("huge.txt"), out = dir.filePath("huge.pdf");
    QFile f(in);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    const QByteArray block(1 << 20, 'a');
    // Nine blocks of 1 MiB, 9 MiB in all, must be refused: exit code 1, "too large" in the error
    // text, and no output file.
    for (int i = 0; i < 9; ++i)
        f.write(block);
    f.close();

    const RunResult r = Render(in, out);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.errors.contains("too large")) << r.errors.toStdString();
    EXPECT_FALSE(QFile::exists(out));
}
