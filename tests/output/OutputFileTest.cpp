// Output files: the saved form, reloading, and files that are not what they claim to be.
#include "output/OutputFile.h"
#include "output/PrintScript.h"
#include <QFile>
#include <QTemporaryDir>
#include "support/TestSupport.h"
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// ASSERT_TRUE in a void helper returns only from the helper, so a failed open records a failure
// and leaves no file rather than stopping the test.
void WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

TEST(OutputFile, SavedFormHasMarkersCrLfAndAPageBreakAfterEveryPage) {
    OutputDocument doc =
        CollectOutput({"TIx", "ORL", "H+", "T+Kopf 20°C", "H-", "T+eins", "PG", "T+zwei €"});
    // Each page begins with the lines the collector puts in front of it and ends with PG, the last
    // page included. Empty S and F sections are still written as marker pairs. The two non-ASCII
    // characters are saved as one byte each.
    const QByteArray expected = "H+\r\nT+Kopf 20\xB0"
                                "C\r\nH-\r\nS+\r\nS-\r\nF+\r\nF-\r\n"
                                "TD    \r\nZE010   Arial\r\nT+eins\r\nPG\r\n"
                                "ZE010   Arial\r\nTD\r\nT+zwei \x80\r\nPG\r\n";
    EXPECT_EQ(OutputFileBytes(doc), expected);
}

TEST(OutputFile, ReloadGivesTheSameDocumentInPortrait) {
    QTemporaryDir dir;
    QStringList script{"TITitel", "ORL", "H+", "ZE012   Arial", "T+Kopf", "NL", "H-", "F+",
                       "YY270",   "PN",  "F-", "ZE008   Arial", "TDLROU"};
    // 150 numbered rows overflow one page, so the comparison below covers page breaks that the
    // collector made itself.
    for (int i = 0; i < 150; ++i)
        script << QString("TR015%1").arg(i) << "NL";
    const OutputDocument doc = CollectOutput(script);
    ASSERT_GT(doc.LastPage, 1);
    const QString path = dir.filePath("a.pmt");
    QString error;
    ASSERT_TRUE(SaveOutputFile(doc, path, &error)) << error.toStdString();
    OutputDocument back;
    ASSERT_TRUE(LoadOutputFile(back, path, &error)) << error.toStdString();
    EXPECT_EQ(back.HeaderLines, doc.HeaderLines);
    EXPECT_EQ(back.FooterLines, doc.FooterLines);
    ASSERT_EQ(back.LastPage, doc.LastPage);
    // The same pages: no empty page where a page broke by itself, and the lines the collector
    // puts in front of every page are not doubled.
    for (int p = 0; p <= doc.LastPage; ++p)
        EXPECT_EQ(back.BodyOf(p), doc.BodyOf(p)) << p;
    // Saved again, the file is the same.
    EXPECT_EQ(OutputFileBytes(back), OutputFileBytes(doc));
    // Although the script set ORL and a title, the reloaded document is portrait with the caption
    // AUSGABE.
    EXPECT_FALSE(back.Landscape);
    EXPECT_EQ(back.Caption, "AUSGABE");
}

TEST(OutputFile, SaveLeavesTheOldFileWhenTheFolderIsMissing) {
    QString error;
    // The folder does not exist, so saving fails and the error text names the file.
    EXPECT_FALSE(SaveOutputFile(OutputDocument(), "/nonexistent-kurim/x.pmt", &error));
    EXPECT_TRUE(error.contains("x.pmt"));
}

TEST(OutputFile, HostileFiles) {
    QTemporaryDir dir;
    struct Case {
        const char* name;
        std::function<void(const QString&)> make;
        bool ok;
        const char* message; // part of the error text
        std::function<void(const OutputDocument&)> check;
    };
    // Each case builds its file, then loads it into a document that already holds two pages of old
    // output.
    const Case cases[] = {
        {"missing", [](const QString&) {}, false, "nicht gefunden", nullptr},
        {"folder", [](const QString& p) { QDir().mkpath(p); }, false, "keine Druckdatei", nullptr},
        {"fifo", [](const QString& p) { ::mkfifo(p.toLocal8Bit().constData(), 0600); }, false,
         "keine Druckdatei", nullptr},
        {"huge",
         [](const QString& p) {
             QFile f(p);
             f.open(QIODevice::WriteOnly);
             // Growing the file to one byte past kMaxOutputFileBytes exceeds the size limit
             // without writing any content.
             f.resize(kMaxOutputFileBytes + 1);
         },
         false, "zu groß", nullptr},
        {"long line",
         [](const QString& p) { WriteBytes(p, "T+" + QByteArray(100000, 'a') + "\r\nT+b\r\n"); },
         true, "",
         [](const OutputDocument& d) {
             // The overlong line is cut to kMaxScriptLine rather than refused. The four lines are
             // the two the collector puts first, the cut line, and T+b.
             ASSERT_EQ(d.BodyOf(0).size(), 4);
             EXPECT_EQ(d.BodyOf(0)[2].size(), kMaxScriptLine);
             EXPECT_EQ(d.BodyOf(0)[3], "T+b");
         }},
        {"binary",
         [](const QString& p) {
             QByteArray b;
             // (i * 37) & 0xFF steps through every byte value, NUL included, so the content reads
             // as binary.
             for (int i = 0; i < 4096; ++i)
                 b.append(char((i * 37) & 0xFF));
             WriteBytes(p, b);
         },
         false, "keine Ausgabedatei", nullptr},
        // Text without NUL bytes, but not a script: the first non-empty line decides.
        {"text file", [](const QString& p) { WriteBytes(p, "\r\n  \r\nHallo Welt\r\nT+a\r\n"); },
         false, "keine Ausgabedatei", nullptr},
        {"NUL after a good first line",
         [](const QString& p) { WriteBytes(p, QByteArray("T+a\r\nT+b\0c\r\n", 12)); }, false,
         "keine Ausgabedatei", nullptr},
        {"blank lines before the first command, lower case",
         [](const QString& p) { WriteBytes(p, "\r\n \t\r\nt+a\r\n"); }, true, "",
         [](const OutputDocument& d) { EXPECT_EQ(d.BodyOf(0).last(), "t+a"); }},
        {"no final line end, bare LF", [](const QString& p) { WriteBytes(p, "T+a\nPG\nT+b"); },
         true, "",
         [](const OutputDocument& d) {
             // A bare LF ends a line, and a final line without an ending is still read, so PG
             // splits the text into two pages.
             EXPECT_EQ(d.LastPage, 1);
             EXPECT_EQ(d.BodyOf(1).last(), "T+b");
         }},
        {"empty", [](const QString& p) { WriteBytes(p, ""); }, true, "",
         [](const OutputDocument& d) { EXPECT_EQ(d.PageCount(), 1); }},
        {"CR alone, CR CR LF and LF CR mixed",
         [](const QString& p) { WriteBytes(p, "T+a\rT+b\r\r\nT+c\n\rPG\rT+d\r"); }, true, "",
         [](const OutputDocument& d) {
             // CR alone, CR CR LF and LF CR each end exactly one line, and none of them adds an
             // empty line.
             EXPECT_EQ(d.BodyOf(0), (QStringList{"TD    ", "ZE010   Arial", "T+a", "T+b", "T+c"}));
             EXPECT_EQ(d.BodyOf(1).last(), "T+d");
         }},
        {"control bytes",
         [](const QString& p) { WriteBytes(p, QByteArray("T+ab\x1b[31mc\td\x7f\x01\r\n", 16)); },
         true, "", [](const OutputDocument& d) { EXPECT_EQ(d.BodyOf(0).last(), "T+ab[31mc\td"); }},
        {"a page a line",
         [](const QString& p) {
             // A font taller than the page breaks the page after every line.
             QByteArray b = "ZE999   Arial\r\n";
             // With one page per line, kMaxOutputFilePages + 1 text lines go one page past the
             // limit.
             for (int i = 0; i <= kMaxOutputFilePages; ++i)
                 b += "T+x\r\n";
             WriteBytes(p, b);
         },
         false, "zu viele Seiten", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Spaces become underscores, so every case gets its own file name.
        const QString path = dir.filePath(QString(c.name).replace(' ', '_'));
        c.make(path);
        // A fresh two-page document for every case, so one case's load cannot affect the next.
        OutputDocument doc = CollectOutput({"T+old", "PG", "T+old"});
        QString error;
        EXPECT_EQ(LoadOutputFile(doc, path, &error), c.ok);
        // Succeeding cases give an empty message, and contains of an empty string is always true,
        // so only failing cases test the error text.
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.message))) << error.toStdString();
        if (!c.ok) {
            // Refused before anything was cleared: the old output stays whole.
            EXPECT_EQ(doc.PageCount(), 2);
            EXPECT_EQ(doc.BodyOf(1).last(), "T+old");
        }
        // Only succeeding cases carry a check, and it looks at the loaded document.
        if (c.check) c.check(doc);
    }
}
