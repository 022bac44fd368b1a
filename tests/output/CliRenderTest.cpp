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
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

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

// Runs kurim-cli render and gives its exit code and its peak resident memory in bytes.
std::pair<int, qint64> CliPeakMemory(const QStringList& args) {
    std::vector<QByteArray> bytes{(BinDir() + "kurim-cli").toLocal8Bit(), "render"};
    for (const QString& a : args)
        bytes.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return {-1, 0};
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return {-1, 0};
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, qint64(usage.ru_maxrss) * 1024};
}

// The preview picture of a portrait page at zoom 100 on a 96-dpi screen.
int RoundedA4(double mm) {
    return int(std::nearbyint(mm * 96 / 25.4)) + 6;
}

} // namespace

// AddressSanitizer keeps freed memory in quarantine and adds shadow memory, ThreadSanitizer adds
// shadow memory too, so a program's peak says nothing about its own use there: the memory bounds
// are checked by the normal build.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kPeakMeasured = false;
#else
constexpr bool kPeakMeasured = true;
#endif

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

TEST(CliRender, CraftedFilesStayBounded) {
    // One huge font and one running text a line: every line is a page of its own, and the text
    // image would hold 70 rows for each. 4 MB of it once took the mailing 1.66 GB. Such a file
    // has too many pages to load; one of fewer pages has too many rows for a mail as text.
    QTemporaryDir dir;
    auto crafted = [&](const QString& name, qint64 bytes, int textLength) {
        QByteArray b = "ZE999   Arial\r\n";
        const QByteArray line = "T+" + QByteArray(textLength, 'x') + "\r\n";
        while (b.size() < bytes)
            b += line;
        QFile f(dir.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(b);
        return f.fileName();
    };
    const QString small = crafted("small.pmt", 1, 1);
    const auto [smallCode, smallPeak] = CliPeakMemory({small, "--text", dir.filePath("s.txt")});
    ASSERT_EQ(smallCode, 0);
    struct Case {
        QString file;
        const char* message;
    };
    const Case cases[] = {
        {crafted("4mb.pmt", 4 * 1024 * 1024, 1), "zu viele Seiten"},
        {crafted("9000.pmt", 9000 * 204, 200), "zu groß für das Textbild"},
    };
    for (const Case& c : cases) {
        const auto [code, peak] = CliPeakMemory({c.file, "--text", dir.filePath("c.txt")});
        EXPECT_EQ(code, 1) << c.message; // said so, nothing written
        EXPECT_FALSE(QFile::exists(dir.filePath("c.txt")));
        EXPECT_LT(peak - smallPeak, 100LL * 1000 * 1000) << peak << " bytes at the peak";
        const CliRun r = Cli({c.file, "--text", dir.filePath("c.txt")});
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.message))) << r.err.toStdString();
    }
}

// Output files of the largest size the loader takes go into a PDF within bounded memory: cells
// beside the sheet are not drawn, and what is on it is drawn page by page.
TEST(CliRender, LargestFilesGoIntoAPdfWithinBoundedMemory) {
    QTemporaryDir dir;
    auto file = [&](const QString& name, const QByteArray& head, const QByteArray& line) {
        QByteArray b = head;
        if (!line.isEmpty()) b += line.repeated((32 * 1024 * 1024 - b.size()) / line.size());
        QFile f(dir.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(b);
        return f.fileName();
    };
    const QString small = file("small.pmt", "T+x\r\n", {});
    const auto [smallCode, smallPeak] = CliPeakMemory({small, "--pdf", dir.filePath("s.pdf")});
    ASSERT_EQ(smallCode, 0);
    // One framed cell a line, all in one line of text running off the sheet.
    const QString cells = file("cells.pmt", "TDLROU\r\n", "TL030Messwert\r\n");
    const auto [code, peak] = CliPeakMemory({cells, "--pdf", dir.filePath("c.pdf")});
    EXPECT_EQ(code, 0);
    if (kPeakMeasured)
        EXPECT_LT(peak - smallPeak, 100LL * 1000 * 1000) << peak << " bytes at the peak";
    QFile pdf(dir.filePath("c.pdf"));
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_EQ(PdfPageCount(pdf.readAll()), 1);
}

// Progress goes to a log or a pipe as whole lines; only a terminal gets one line rewritten.
TEST(CliRender, ProgressIntoAPipeIsWholeLines) {
    QTemporaryDir dir;
    QFile f(dir.filePath("pages.pmt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray("T+Seite\r\nPG\r\n").repeated(45));
    f.close();
    const CliRun r = Cli({f.fileName(), "--pdf", dir.filePath("p.pdf")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains('\r'));
    QStringList progress;
    for (const QString& line : r.err.split('\n'))
        if (line.contains("page")) progress << line;
    EXPECT_EQ(progress, QStringList({"page 1/45", "page 21/45", "page 41/45"}));
}

TEST(CliRender, CrOnlyFilesLoadLineByLine) {
    QTemporaryDir dir;
    const QString path = dir.filePath("cr.pmt");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("T+erste\rNL\rT+zweite\rPG\rT+dritte\x1b[2J\r");
    f.close();
    const CliRun r = Cli({path, "--text", dir.filePath("cr.txt")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    QFile text(dir.filePath("cr.txt"));
    ASSERT_TRUE(text.open(QIODevice::ReadOnly));
    const QList<QByteArray> rows = text.readAll().split('\n');
    const int top = int(std::nearbyint(10.0 / 297 * 70));
    ASSERT_GT(rows.size(), 70 + top);
    EXPECT_EQ(rows[top].trimmed(), "erste");
    EXPECT_EQ(rows[top + 1].trimmed(), "zweite");
    EXPECT_EQ(rows[70 + top].trimmed(), "dritte[2J"); // the escape byte never reaches the text
}
