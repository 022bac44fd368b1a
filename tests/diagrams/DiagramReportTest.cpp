// The diagram report: header and warning, the scales, the grid with the time axis and the
// curves in tenths of a millimetre, and `kurim-cli diagram-report`.
#include "app/Ansi.h"
#include "diagrams/DiagramReport.h"
#include "diagrams/DiagramTestTables.h"
#include "language/QtPrint.h"
#include "output/PrintScript.h"
#include "support/TestSupport.h"
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

namespace {

class DiagramReportTest : public ::testing::Test {
protected:
    TempProgramFolder folder{false};
    QString tablePath = folder.file("MESSUNG.DBF");

    void SetUp() override { CreateProfileTable(folder.file("Profile.ADT")); }
    void AddEntries(const QString& profile, const std::vector<ProfileEntry>& entries) {
        DbfTable profiles;
        OpenProfileTable(profiles);
        for (const ProfileEntry& e : entries)
            AppendProfileEntry(profiles, profile, e);
    }
    // The report's lines for a page of the test table.
    QStringList Report(const QString& profile, int timeScale, int page, bool mixed = false) {
        DbfTable table;
        table.SetReadOnly(true);
        table.OpenPath(tablePath);
        QStringList lines;
        WriteDiagramReport(table, {"MESSUNG.DBF", profile, timeScale, page, mixed},
                           [&lines](const QString& l) { lines << l; });
        return lines;
    }
    static QStringList After(const QStringList& lines, const QString& start, int count) {
        const int at = int(lines.indexOf(start));
        return at < 0 ? QStringList() : lines.mid(at, count);
    }
};

const ProfileEntry kO2 = DiagramTestEntry(1, "O2", 0, 25, 255, "Vol%");
const ProfileEntry kTgas = DiagramTestEntry(9, "TGAS", 0, 300, 16711680, "°C");
constexpr int k60min = 2, k5h = 4;

TEST_F(DiagramReportTest, HeaderScalesAndGridOfTwoEntries) {
    AddEntries("KESSEL", {kO2, kTgas});
    WriteDiagramTestTable(tablePath, {});
    const QStringList lines = Report("KESSEL", k60min, 1);

    QStringList o2{"ORL",           "YY 10",         "ZE012   Arial",
                   "T+MESSUNG.DBF", "ZE008   Arial", "LW005       255"};
    const char* const values[] = {"0,00",  "2,50",  "5,00",  "7,50",  "10,00", "12,50",
                                  "15,00", "17,50", "20,00", "22,50", "25,00"};
    for (int k = 0; k <= 10; ++k) {
        const QString y = QString::number(1300 - 100 * k).rightJustified(4);
        const QString label = QString::number(1260 - 100 * k).rightJustified(4);
        o2 << "XY   0" + y << "LH010"
           << "XY   0" + label << QString("TR010") + values[k];
    }
    o2 << "XY   0 180"
       << "TR010O2"
       << "XY   0 220"
       << "TR010Vol%"
       << "ZE008   Arial"
       << "LW005  16711680"
       << "XY 1001300"
       << "LH010"
       << "XY 1001260"
       << "TR0100,0";
    EXPECT_EQ(lines.mid(0, o2.size()), o2);
    EXPECT_TRUE(lines.contains("TR010300,0"));
    EXPECT_TRUE(lines.contains("TR010°C"));

    // Grid: silver pen, the first vertical line at the plot's left edge, 20 columns of 12 mm.
    EXPECT_EQ(After(lines, "LW002  12632256", 5),
              (QStringList{"LW002  12632256", "XY 200 300", "LV100", "XY 320 300", "LV100"}));
    EXPECT_TRUE(lines.contains("XY2600 300"));
    EXPECT_EQ(After(lines, "XY 2001300", 2), (QStringList{"XY 2001300", "LH240,000"}));
    // Time labels 0 to 60 minutes, every 3.
    EXPECT_EQ(After(lines, "LW001", 6),
              (QStringList{"LW001", "ZE008   Arial", "XY 2001310", "T+0", "XY 3201310", "T+3"}));
    EXPECT_TRUE(lines.contains("T+60"));
    EXPECT_FALSE(lines.contains("T+63"));
    // An empty table: the two curves are pens without points.
    EXPECT_EQ(lines.mid(lines.size() - 4),
              (QStringList{"XY25001370", "T+min", "LW005       255", "LW005  16711680"}));
}

TEST_F(DiagramReportTest, TimeAxisOfEightScalesInHours) {
    std::vector<ProfileEntry> eight;
    for (int m = 1; m <= 8; ++m)
        eight.push_back(DiagramTestEntry(m, QString("E%1").arg(m), 0, 10));
    AddEntries("ACHT", eight);
    WriteDiagramTestTable(tablePath, {});
    const struct {
        int page;
        QStringList first, last;
    } cases[] = {
        {1, {"XY 8001310", "T+0,0", "XY 9801310", "T+0,5"}, {"XY26001310", "T+5,0"}},
        {2, {"XY 8001310", "T+5,0"}, {"XY26001310", "T+10,0"}},
    };
    for (const auto& c : cases) {
        const QStringList lines = Report("ACHT", k5h, c.page);
        const int at = int(lines.indexOf("LW001")) + 2;
        EXPECT_EQ(lines.mid(at, c.first.size()), c.first) << "page " << c.page;
        const int end = int(lines.indexOf("XY25001370"));
        EXPECT_EQ(lines.mid(end - 2, 4), (c.last + QStringList{"XY25001370", "T+Std"}));
        EXPECT_EQ(end - at, 22); // eleven labels of two lines
    }
    // Far pages of "24 h": five-digit hours (7.9 mm) in 7.5-mm columns would touch; every
    // second label is left out with its XY line.
    const QStringList lines = Report("ACHT", 6, 420);
    const int at = int(lines.indexOf("LW001")) + 2;
    const int end = int(lines.indexOf("XY25001370"));
    EXPECT_EQ(lines.mid(at, 4), (QStringList{"XY 8001310", "T+10056", "XY 9501310", "T+10058"}));
    EXPECT_EQ(end - at, 26); // 13 of 25 labels
    EXPECT_FALSE(lines.contains("T+10057"));
}

TEST_F(DiagramReportTest, AProfileWithoutEntriesPrintsHeaderGridAndTimeAxis) {
    WriteDiagramTestTable(tablePath, DiagramTestRamp(5, 60));
    const QStringList lines = Report("NIEMAND", k60min, 1);
    EXPECT_EQ(lines.mid(0, 7), (QStringList{"ORL", "YY 10", "ZE012   Arial", "T+MESSUNG.DBF",
                                            "LW002  12632256", "XY   0 300", "LV100"}));
    EXPECT_TRUE(lines.contains("LH260,000"));
    EXPECT_EQ(lines.mid(lines.size() - 4),
              (QStringList{"XY26001310", "T+60", "XY25001370", "T+min"}));
    for (const QString& l : lines)
        EXPECT_FALSE(l.startsWith("LW005") || l.startsWith("LL")) << l.toStdString();
}

// Whatever the interface language, the warning is the German one, right after the title.
TEST_F(DiagramReportTest, MixedUnitsFromTheWindowsDrawingGiveTheGermanWarning) {
    AddEntries("KESSEL", {kO2});
    WriteDiagramTestTable(tablePath, DiagramTestRamp(3, 60));
    EXPECT_EQ(Report("KESSEL", k60min, 1, true).mid(3, 4),
              (QStringList{"T+MESSUNG.DBF", "ZE012b  ",
                           "T+     ACHTUNG : In der Datei befinden sich ppm und mg - "
                           "Konzentrationen",
                           "ZE008   Arial"}));
    EXPECT_EQ(Report("KESSEL", k60min, 1, false).mid(3, 2),
              (QStringList{"T+MESSUNG.DBF", "ZE008   Arial"}));
}

// 60 min: 180 s per 12 mm column behind two scales; O2 0..25 over 100 mm.
TEST_F(DiagramReportTest, CurvesInTenthsOfAMillimetre) {
    AddEntries("KESSEL", {kO2, kTgas});
    std::vector<DiagramTestRow> ramp = DiagramTestRamp(25, 180);
    WriteDiagramTestTable(tablePath, ramp);
    QStringList lines = Report("KESSEL", k60min, 1);
    // Rows 0..20 lie on page 1 (row 20 at its right edge ends the pass); row i at 20 + 12 i mm.
    QStringList o2{"LW005       255", "XY 2001300"};
    for (int i = 1; i <= 20; ++i)
        o2 << "LL" + QString::number(200 + 120 * i).rightJustified(4) +
                  QString::number(1300 - 40 * i).rightJustified(4);
    const int at = int(lines.lastIndexOf("LW005       255"));
    EXPECT_EQ(lines.mid(at, o2.size()), o2);
    // TG is empty in every row: no line at all.
    EXPECT_EQ(lines.mid(at + o2.size()), (QStringList{"LW005  16711680"}));

    // A row up to 1 mm (15 s) before page 2 belongs to it; one 20 s before does not.
    std::vector<DiagramTestRow> edge(4);
    const double dauer[] = {0, 3580, 10, 10};
    for (size_t i = 0; i < edge.size(); ++i) {
        edge[i].dauer = dauer[i];
        edge[i].o2 = 5 * double(i);
    }
    WriteDiagramTestTable(tablePath, edge);
    lines = Report("KESSEL", k60min, 2);
    const int p2 = int(lines.lastIndexOf("LW005       255"));
    EXPECT_EQ(lines.mid(p2, 4),
              (QStringList{"LW005       255", "XY 193 900", "LL 200 700", "LW005  16711680"}));
}

QString Pen(int colour);

TEST_F(DiagramReportTest, EmptyCellsStartNewSegmentsAndAMissingFieldIsNamedUnderTheTitle) {
    // O2 empty in rows 2 and 4, so rows 3 and 5 stand alone; the table has no SO2.
    AddEntries("KESSEL", {kO2, DiagramTestEntry(7, "SO2", 0, 500, 77, "ppm")});
    std::vector<DbfField> fields;
    for (const DbfField& f : DiagramTestFields(4))
        if (f.name != "SO2") fields.push_back(f);
    WriteDiagramTestTable(tablePath, DiagramTestRamp(6, 180), 4, fields);
    {
        DbfTable t;
        t.OpenPath(tablePath);
        for (int p : {2, 4}) {
            t.GoToPosition(p);
            t.Edit();
            t.SetNull("O2");
            t.Post();
        }
    }
    const QStringList lines = Report("KESSEL", k60min, 1);
    // Under the title, right of the two scales: "ZE008   Arial", its place, the names.
    EXPECT_EQ(lines.mid(4, 3),
              (QStringList{"ZE008   Arial", "XY 200 160", "T+Nicht in der Tabelle: SO2"}));
    // Columns of 12 mm; O2 rises by 4 mm a row. A value alone is a line to its own point,
    // which the page renderer draws as a dot.
    const int at = int(lines.lastIndexOf("LW005       255"));
    EXPECT_EQ(lines.mid(at),
              (QStringList{"LW005       255", "XY 2001300", "LL 3201260", "XY 5601180",
                           "LL 5601180", "XY 8001100", "LL 8001100", Pen(77)}));
}

TEST_F(DiagramReportTest, LabelsTooWideForTheirCellAreSetSmaller) {
    // "Lambda" needs 6 pt in its 10-mm cell; the pressure scale's "-10,00" fits at 8 pt and its
    // lines stay as they were. (A scale whose values do not fit at 8 pt: see the next test.)
    AddEntries("DRUCK", {DiagramTestEntry(12, "P", -10, 10, 5, "hPa"),
                         DiagramTestEntry(10, "Lambda", 0, 10, 6, "")});
    WriteDiagramTestTable(tablePath, {});
    const QStringList lines = Report("DRUCK", k60min, 1);
    EXPECT_EQ(After(lines, "XY   0 180", 4),
              (QStringList{"XY   0 180", "ZE006   Arial", "TR010Lambda", "ZE008   Arial"}));
    EXPECT_EQ(After(lines, "XY   0 220", 2), (QStringList{"XY   0 220", "TR010"}));
    EXPECT_EQ(After(lines, "XY 1001260", 2), (QStringList{"XY 1001260", "TR010-10,00"}));
    EXPECT_EQ(After(lines, "XY 100 180", 2), (QStringList{"XY 100 180", "TR010P"}));
}

QString Pen(int colour) {
    return "LW005 " + QString::number(colour).rightJustified(9);
}

// A scale without height is drawn as Von..Von + 1, an unlabelled entry takes no room but keeps
// its curve, a negative upper end becomes 1.
TEST_F(DiagramReportTest, EffectiveScalesAsTheWindowDrawsThem) {
    AddEntries("SONDER", {DiagramTestEntry(1, "", 0, 25, 1), DiagramTestEntry(2, "CO2", 5, 5, 2),
                          DiagramTestEntry(3, "CO", -10, -5, 3)});
    DiagramTestRow row;
    row.o2 = 5.5;
    row.co2 = 5.5;
    WriteDiagramTestTable(tablePath, {row});
    const QStringList lines = Report("SONDER", k60min, 1);
    // The unlabelled entry: font and pen, nothing else; the CO2 scale stands at 0 mm.
    EXPECT_EQ(lines.mid(4, 5),
              (QStringList{"ZE008   Arial", Pen(1), "ZE008   Arial", Pen(2), "XY   01300"}));
    EXPECT_EQ(After(lines, "XY   01260", 2), (QStringList{"XY   01260", "TR0105,000"}));
    EXPECT_TRUE(lines.contains("TR0106,000"));
    // "-10,000" is too wide for its cell at 8 pt: it is written at 7 pt.
    EXPECT_EQ(After(lines, "XY 1001260", 4),
              (QStringList{"XY 1001260", "ZE007   Arial", "TR010-10,000", "ZE008   Arial"}));
    EXPECT_TRUE(lines.contains("TR0101,000")); // -10..1
    // Curves of the one row: O2 5.5 of 0..25, CO2 5.5 of 5..6 (each a dot); CO is empty: none.
    const int curves = int(lines.indexOf("T+min")) + 1;
    EXPECT_EQ(lines.mid(curves), (QStringList{Pen(1), "XY 2001080", "LL 2001080", Pen(2),
                                              "XY 200 800", "LL 200 800", Pen(3)}));
}

TEST_F(DiagramReportTest, DrawingMixedUnitsLooksAsFarAsThePage) {
    AddEntries("KESSEL", {kO2});
    std::vector<DiagramTestRow> rows = DiagramTestRamp(40, 180);
    rows[30].unit = "mg/m3"; // at 5400 s: on page 2 of "60 min"
    WriteDiagramTestTable(tablePath, rows, 3);
    DbfTable table;
    table.SetReadOnly(true);
    table.OpenPath(tablePath);
    EXPECT_FALSE(DrawingMixedUnits(table, {"MESSUNG.DBF", "KESSEL", k60min, 1, false}));
    EXPECT_TRUE(DrawingMixedUnits(table, {"MESSUNG.DBF", "KESSEL", k60min, 2, false}));
}

TEST_F(DiagramReportTest, PrintDiagramFillsTheOutputDocument) {
    AddEntries("KESSEL", {kO2});
    WriteDiagramTestTable(tablePath, DiagramTestRamp(3, 60));
    DbfTable table;
    table.SetReadOnly(true);
    table.OpenPath(tablePath);
    bool shown = false;
    SetShowOutputHook([&] { shown = true; });
    PrintDiagram(table, {"MESSUNG.DBF", "KESSEL", k60min, 1, false});
    SetShowOutputHook({});
    EXPECT_TRUE(shown);
    const OutputDocument& doc = CurrentOutput();
    EXPECT_TRUE(doc.Landscape);
    EXPECT_EQ(doc.PageCount(), 1);
    EXPECT_TRUE(doc.BodyOf(0).contains("T+MESSUNG.DBF"));
    EXPECT_EQ(doc.BodyOf(0).last(), "LL 1831220");
}

class DiagramReportCli : public DiagramReportTest {
protected:
    struct Run {
        int exitCode = -1;
        QByteArray out, err;
    };
    Run Cli(const QStringList& args) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("KURIM_HOME", folder.path());
        p.setProcessEnvironment(env);
        p.start(BinDir() + "kurim-cli", QStringList{"diagram-report"} + args);
        p.waitForFinished(30000);
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                p.readAllStandardOutput(), p.readAllStandardError()};
    }
};

TEST_F(DiagramReportCli, WritesTheReportOfTheNamedPage) {
    AddEntries("KESSEL SUED", {kO2, kTgas});
    std::vector<DiagramTestRow> rows = DiagramTestRamp(40, 180);
    rows[25].unit = "mg/m3";
    WriteDiagramTestTable(tablePath, rows, 3);

    const Run r = Cli({tablePath, "--profile", "Kessel Süd", "--scale", "60 min", "--page", "2"});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    DbfTable table;
    table.SetReadOnly(true);
    table.OpenPath(tablePath);
    QByteArray expected;
    WriteDiagramReport(table, {"MESSUNG.DBF", "KESSEL SUED", k60min, 2, true},
                       [&](const QString& l) { expected += ToAnsi(l) + '\n'; });
    EXPECT_EQ(r.out, expected);
    EXPECT_TRUE(r.out.contains("\nTR010\xB0"
                               "C\n"));
    EXPECT_TRUE(r.out.contains("\nZE012b  \n"));

    const QString pdf = folder.file("diagramm.pdf");
    const Run drawn = Cli({tablePath, "--profile", "KESSEL SUED", "--scale", "5 h", "--pdf", pdf});
    EXPECT_EQ(drawn.exitCode, 0) << drawn.err.constData();
    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.read(5) == "%PDF-");

    for (const QStringList& bad :
         {QStringList{tablePath, "--profile", "NIEMAND", "--scale", "60 min"},
          QStringList{tablePath, "--profile", "KESSEL SUED", "--scale", "7 min"},
          QStringList{folder.file("FEHLT.DBF"), "--profile", "KESSEL SUED", "--scale", "60 min"},
          QStringList{tablePath, "--scale", "60 min"}}) {
        const Run b = Cli(bad);
        EXPECT_NE(b.exitCode, 0) << bad.join(' ').toStdString();
        EXPECT_TRUE(b.out.isEmpty());
        EXPECT_FALSE(b.err.isEmpty());
    }
}

} // namespace
