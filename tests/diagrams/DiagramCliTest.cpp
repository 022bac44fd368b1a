// kurim-cli diagram, run as the program it is, against a program folder of the test's own.
#include "diagrams/Diagram.h"
#include "diagrams/DiagramTestTables.h"
#include "support/TestSupport.h"
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

namespace {

struct CliRun {
    int exitCode = -1;
    QByteArray out, err;
};

class DiagramCli : public ::testing::Test {
protected:
    // Declared before table and png, so it is constructed before their initialisers call
    // folder.file().
    TempProgramFolder folder{false};
    QString table = folder.file("Messung.dbf");
    QString png = folder.file("out.png");

    // Two entries belong to "Kessel Süd" and one to "Other", so each profile selects its own
    // scales. The CO2 column cycles through 10 to 16. Row 70 alone carries the unit "mg/m3", which
    // is what the CLI reports as mixed units.
    void SetUp() override {
        CreateProfileTable(folder.file("Profile.ADT"));
        DbfTable profiles;
        OpenProfileTable(profiles, "PRIMARY", folder.file("Profile.ADT"));
        AppendProfileEntry(profiles, "Kessel Süd", DiagramTestEntry(1, "O2", 0, 25, 0x0000FF));
        AppendProfileEntry(profiles, "Kessel Süd", DiagramTestEntry(2, "CO2", 0, 20, 0x008000));
        AppendProfileEntry(profiles, "Other", DiagramTestEntry(9, "TGAS", 0, 300, 0xFF0000));
        std::vector<DiagramTestRow> rows = DiagramTestRamp(120, 30);
        for (size_t i = 0; i < rows.size(); ++i)
            rows[i].co2 = 10 + (i % 7);
        rows[70].unit = "mg/m3";
        WriteDiagramTestTable(table, rows);
    }

    CliRun Run(const QStringList& args) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("KURIM_HOME", folder.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        p.setProcessEnvironment(env);
        p.start(BinDir() + "kurim-cli", QStringList{"diagram"} + args);
        p.waitForFinished(20000);
        // A run that does not end normally, such as a crash, reports -1, which no expected code
        // (0, 1 or 2) matches.
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                p.readAllStandardOutput(), p.readAllStandardError()};
    }
};

} // namespace

TEST_F(DiagramCli, DrawsThePageTheWindowDraws) {
    // The name is looked up capitalised with umlauts spelled out; the scale by its item text.
    const CliRun r = Run({table, "--profile", "kessel süd", "--scale", "30 min", "--page", "2",
                          "--size", "500x300", "--png", png});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_TRUE(r.out.contains("mixed units")) << r.out.constData();

    DbfTable t;
    t.OpenPath(table);
    // The reference picture comes from the same layout, curve reading and painting calls, for page
    // 2 at 500 x 300 on a white RGB32 image. The CLI's PNG must equal it pixel for pixel.
    DiagramLayout l = LayoutDiagram(ReadProfile("KESSEL SUED"), 500, 300, 1, 2);
    ReadDiagramCurves(l, t);
    // Only the O2 and CO2 entries of "Kessel Süd" make curves; the entry of "Other" is left out.
    ASSERT_EQ(l.curves.size(), 2u);
    ASSERT_FALSE(l.curves[0].points.empty());
    QImage want(500, 300, QImage::Format_RGB32);
    want.fill(Qt::white);
    QPainter p(&want);
    PaintDiagram(p, l);
    p.end();
    // The loaded PNG is converted to the reference's format, so that QImage's equality compares
    // pixels rather than failing on a differing format.
    const QImage got = QImage(png).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(got.size(), want.size());
    EXPECT_TRUE(got == want);
}

TEST_F(DiagramCli, RefusesWhatItCannotDraw) {
    const QStringList good{"--profile", "Other", "--scale", "5 h", "--png", png};
    struct Case {
        QStringList args;
        int exitCode;
        const char* says;
    } cases[] = {
        {QStringList{table, "--profile", "Nobody", "--scale", "5 h", "--png", png}, 1, "NOBODY"},
        {QStringList{table, "--profile", "Other", "--scale", "3 h", "--png", png}, 1, "3 h"},
        {QStringList{folder.file("none.dbf")} + good, 1, "none.dbf"},
        {QStringList{table, "--profile", "Other", "--scale", "5 h"}, 2, "usage"},
        {QStringList{table, "--size", "0x10"} + good, 2, "--size"},
        {QStringList{table, "--page", "0"} + good, 2, "--page"},
    };
    // Exit code 1 covers what cannot be found: an unknown profile (named upper-cased), a scale
    // text that is not offered, and a missing table. Exit code 2 covers a malformed command line:
    // no --png, a zero size, or page 0. Each run must name the cause on stderr and write no PNG.
    for (const Case& c : cases) {
        const CliRun r = Run(c.args);
        SCOPED_TRACE(c.args.join(' ').toStdString());
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_TRUE(r.err.contains(c.says)) << r.err.constData();
        EXPECT_FALSE(QFile::exists(png));
    }
    // Without a profile table the table layer's reason is told.
    QFile::remove(folder.file("Profile.ADT"));
    // With the otherwise valid arguments, the only fault left is the missing profile table, so the
    // message must name Profile.ADT.
    const CliRun r = Run(QStringList{table} + good);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("Profile.ADT")) << r.err.constData();
}
