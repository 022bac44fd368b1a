// kurim-cli render on the sample output file: PDF, text image and page pictures, and its
// answers to bad calls.
#include "support/TestSupport.h"
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

namespace {

struct CliRun {
    int code;
    QString err;
};

CliRun Cli(const QStringList& args) {
    QProcess p;
    p.start(BinDir() + "kurim-cli", QStringList{"render"} + args);
    if (!p.waitForFinished(60000)) return {-1, "timeout"};
    return {p.exitCode(), QString::fromLocal8Bit(p.readAllStandardError())};
}

// The preview picture of a portrait page at zoom 100 on a 96-dpi screen.
int RoundedA4(double mm) {
    return int(std::nearbyint(mm * 96 / 25.4)) + 6;
}

} // namespace

TEST(CliRender, WritesPdfTextAndPictures) {
    QTemporaryDir dir;
    const QString sample = SourceDir() + "tests/fixtures/output/sample.pmt";
    const CliRun r = Cli({sample, "--pdf", dir.filePath("s.pdf"), "--text", dir.filePath("s.txt"),
                          "--png", dir.filePath("s-%d.png")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();

    QProcess info;
    info.start("pdfinfo", {dir.filePath("s.pdf")});
    ASSERT_TRUE(info.waitForFinished(20000));
    EXPECT_TRUE(QString::fromLocal8Bit(info.readAllStandardOutput())
                    .contains(QRegularExpression("Pages:\\s+3")));

    QFile text(dir.filePath("s.txt"));
    ASSERT_TRUE(text.open(QIODevice::ReadOnly));
    const QByteArray body = text.readAll();
    EXPECT_TRUE(body.contains("Messbericht Heizkessel 3\r\n"));
    EXPECT_TRUE(body.contains("/\xB0"
                              "C")); // Windows-1252
    EXPECT_TRUE(body.contains("Seite   3"));
    EXPECT_EQ(body.count("\n"), body.count("\r\n"));

    for (int p = 1; p <= 3; ++p) {
        const QImage page(dir.filePath(QString("s-%1.png").arg(p)));
        EXPECT_EQ(page.size(), QSize(RoundedA4(210), RoundedA4(297))) << p;
    }
    EXPECT_FALSE(QFile::exists(dir.filePath("s-4.png")));
}

TEST(CliRender, BadCalls) {
    QTemporaryDir dir;
    struct Case {
        QStringList args;
        int code;
        const char* message;
    };
    const Case cases[] = {
        {{}, 2, "usage"},
        {{"a.pmt", "--pdf"}, 2, "usage"},
        {{"a.pmt", "--bogus"}, 2, "usage"},
        {{dir.filePath("missing.pmt")}, 1, "nicht gefunden"},
        {{dir.path()}, 1, "keine Druckdatei"},
        {{SourceDir() + "tests/fixtures/output/sample.pmt", "--pdf", "/nonexistent-kurim/x.pdf"},
         1,
         "x.pdf"},
    };
    for (const Case& c : cases) {
        const CliRun r = Cli(c.args);
        EXPECT_EQ(r.code, c.code) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.message))) << r.err.toStdString();
    }
}
