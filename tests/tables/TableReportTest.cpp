// The table report: the script lines of heading and rows, the mixed-units warning, the table
// left on its first row, long tables over many pages, and `kurim-cli report`.
#include "app/Ansi.h"
#include "bench/BenchTables.h"
#include "language/QtPrint.h"
#include "output/PrintScript.h"
#include "support/TestSupport.h"
#include "tables/MeasurementTable.h"
#include "tables/TableReport.h"
#include <QFile>
#include <QProcess>
#include <QTimer>
#include <QVariant>
#include <gtest/gtest.h>

namespace {

using Row = QList<QPair<QString, QVariant>>; // field, value (a number, a text, or null)

// The fields of a table of the given version: version 1 has the values up to ETA and P, 2 adds
// QA, 3 EinheitTox, 4 BezugO2.
std::vector<DbfField> FieldsOfVersion(int version) {
    std::vector<DbfField> fields;
    for (const DbfField& f : MeasurementTemplateFields()) {
        const bool later = (f.name == "QA" && version < 2) ||
                           (f.name == "EinheitTox" && version < 3) ||
                           (f.name == "BezugO2" && version < 4);
        if (!later) fields.push_back(f);
    }
    return fields;
}

void WriteTable(const QString& path, int version, const QList<Row>& rows) {
    CreateDbfFile(path, FieldsOfVersion(version));
    DbfTable t;
    t.OpenPath(path);
    for (const Row& row : rows) {
        t.Append();
        for (const auto& [field, value] : row) {
            if (value.isNull())
                t.SetNull(field);
            else if (value.typeId() == QMetaType::QString)
                t.SetText(field, value.toString());
            else
                t.SetDouble(field, value.toDouble());
        }
        t.Post();
    }
}

struct Collected {
    QStringList lines;
    bool mixed = false;
};

Collected Report(const QString& path, const QString& title = "MESSUNG.DBF") {
    DbfTable t;
    t.SetReadOnly(true);
    t.OpenPath(path);
    Collected c;
    c.mixed = WriteTableReport(t, MeasurementTableVersion(t), title, {},
                               [&c](const QString& l) { c.lines << l; });
    return c;
}

// The heading as the report writes it, with the toxic-gas unit of the first row.
QStringList Heading(const QString& title, const QString& unit) {
    QStringList h{
        "ORL",           "ML020",    "H+",          "ZE012   Arial", "T+" + title, "NL",
        "ZE008i  Arial", "TR007Nr.", "TL030Zeit",   "TR015Dauer",    "TR015O2",    "TR015CO2",
        "TR015CO",       "TR015NO",  "TR015SO2",    "TR015NO2",      "TR015NOx",   "TR015TLuft",
        "TR015TGas",     "TR015P",   "TR015Lambda", "TR015Eta",      "TR015Qa",    "NL",
        "TR007",         "TL030",    "TR015/s",     "TR015/Vol%",    "TR015/Vol%"};
    for (int i = 0; i < 5; ++i)
        h << "TR015/" + unit;
    h << "TR015/°C"
      << "TR015/°C"
      << "TR015/hPa"
      << "TR015"
      << "TR015/%"
      << "TR015/%"
      << "NL"
      << "H-"
      << "ZE008   Arial"
      << "TDLROU";
    return h;
}

class TableReportTest : public ::testing::Test {
protected:
    TempProgramFolder folder{false};
    QString path = folder.file("MESSUNG.DBF");
};

// The heading names the first row's unit: "ppm" below version 3, else the first row's
// EinheitTox, which an empty table does not have.
TEST_F(TableReportTest, HeadingCarriesTheUnitOfTheFirstRow) {
    const struct {
        int version;
        QList<Row> rows;
        QString unit;
    } cases[] = {
        {1, {}, "ppm"},
        {2, {}, "ppm"},
        {3, {}, ""},
        {4, {}, ""},
        {3, {{{"NUMMER", 1}, {"EinheitTox", "mg/m3"}}}, "mg/m3"},
        {4, {{{"NUMMER", 1}, {"EinheitTox", "ppm"}}}, "ppm"},
    };
    for (const auto& c : cases) {
        WriteTable(path, c.version, c.rows);
        const Collected r = Report(path);
        const QStringList heading = Heading("MESSUNG.DBF", c.unit);
        EXPECT_EQ(r.lines.mid(0, heading.size()), heading) << "version " << c.version;
        EXPECT_EQ(r.lines.size(), heading.size() + 17 * c.rows.size());
        EXPECT_FALSE(r.mixed);
    }
}

// A row number too wide for the 7-mm cell at 8 pt is written at the largest size at which it
// fits, over the empty framed cell, so that the cell keeps its frame of the body's line height.
TEST_F(TableReportTest, RowNumbersTooWideForTheirCellAreWrittenSmaller) {
    const struct {
        double number;
        QStringList lines; // the lines of the number's cell
    } cases[] = {
        {999, {"TR007999"}},
        {1000, {"TR007", "X-7", "TD", "ZE007   Arial", "TR0071000", "ZE008   Arial", "TDLROU"}},
        {99999, {"TR007", "X-7", "TD", "ZE006   Arial", "TR00799999", "ZE008   Arial", "TDLROU"}},
        {100000, {"TR007", "X-7", "TD", "ZE005   Arial", "TR007100000", "ZE008   Arial", "TDLROU"}},
        {1234567,
         {"TR007", "X-7", "TD", "ZE004   Arial", "TR0071234567", "ZE008   Arial", "TDLROU"}},
    };
    for (const auto& c : cases) {
        WriteTable(path, 4, {{{"NUMMER", c.number}, {"ZEIT", "07.03.2008 09:05:03"}}});
        const Collected r = Report(path);
        const qsizetype body = Heading("MESSUNG.DBF", "").size();
        EXPECT_EQ(r.lines.mid(body, c.lines.size()), c.lines) << c.number;
        EXPECT_EQ(r.lines.value(body + c.lines.size()), "TL03007.03.2008 09:05:03") << c.number;
    }
}

TEST_F(TableReportTest, OneLineOfCellsPerRowWithTheirDecimals) {
    WriteTable(path, 1,
               {{{"NUMMER", 1},
                 {"ZEIT", "07.03.2008 09:05:03"},
                 {"DAUER", 10},
                 {"O2", 20.94},
                 {"CO2", QVariant()},
                 {"CO", 12.6},
                 {"NO", 0.4},
                 {"SO2", QVariant()},
                 {"NO2", 3},
                 {"NOX", 1004.5},
                 {"TL", 21.3},
                 {"TG", 180.1},
                 {"P", -0.12},
                 {"LAMBDA", 1.35},
                 {"ETA", 92.1}},
                {{"NUMMER", 2}, {"ZEIT", "07.03.2008 09:05:13"}, {"DAUER", 10}}});
    const Collected r = Report(path);
    const int start = Heading("MESSUNG.DBF", "ppm").size();
    // Version 1 has no QA: its cell is bare, though the heading lists Qa.
    // clang-format off
    const QStringList first{"TR0071", "TL03007.03.2008 09:05:03", "TR01510",
                            "TR01520,9", "TR015", "TR01513", "TR0150", "TR015", "TR0153",
                            "TR0151005", "TR01521,3", "TR015180,1", "TR015-0,12", "TR0151,4",
                            "TR01592,1", "TR015", "NL"};
    // clang-format on
    const QStringList second = QStringList{"TR0072", "TL03007.03.2008 09:05:13", "TR01510"} +
                               QStringList(13, "TR015") + QStringList{"NL"};
    EXPECT_EQ(r.lines.mid(start), first + second);
}

TEST_F(TableReportTest, MixedUnitsAreFoundInAnyRow) {
    auto unitRow = [](int n, const QString& unit, const QVariant& bezug) {
        return Row{{"NUMMER", n}, {"EinheitTox", unit}, {"BezugO2", bezug}};
    };
    auto unitOnly = [](int n, const QString& unit) {
        return Row{{"NUMMER", n}, {"EinheitTox", unit}};
    };
    const struct {
        const char* name;
        int version;
        QList<Row> rows;
        bool mixed;
    } cases[] = {
        {"v3 ppm, ppm", 3, {unitOnly(1, "ppm"), unitOnly(2, "ppm")}, false},
        {"v3 ppm, then mg/m3 in the last row",
         3,
         {unitOnly(1, "ppm"), unitOnly(2, "ppm"), unitOnly(3, "mg/m3")},
         true},
        {"v4 BezugO2 empty, then 3",
         4,
         {unitRow(1, "mg/m3", QVariant()), unitRow(2, "mg/m3", 3)},
         true},
        {"v4 same unit and reference", 4, {unitRow(1, "mg/m3", 3), unitRow(2, "mg/m3", 3)}, false},
        {"v2 has no unit markers", 2, {{{"NUMMER", 1}}, {{"NUMMER", 2}}}, false},
    };
    for (const auto& c : cases) {
        WriteTable(path, c.version, c.rows);
        EXPECT_EQ(Report(path).mixed, c.mixed) << c.name;
    }
}

// The print button's path: the warning comes once, after all rows, before the preview; the table
// stands on its first row with its grid resumed.
TEST_F(TableReportTest, WarningOnceBeforeThePreviewInTheInterfaceLanguage) {
    WriteTable(path, 3,
               {{{"NUMMER", 1}, {"EinheitTox", "ppm"}},
                {{"NUMMER", 2}, {"EinheitTox", "mg/m3"}},
                {{"NUMMER", 3}, {"EinheitTox", "ppm"}}});
    for (const bool german : {true, false}) {
        DialogRecorder dialogs;
        QList<int> shown; // requests seen when the preview was asked for
        SetShowOutputHook([&] { shown << int(dialogs.requests.size()); });
        DbfTable t;
        t.OpenPath(path);
        t.Last();
        bool afterReading = false;
        PrintTableReport(t, 3, "MESSUNG.DBF", {}, german, [&] {
            afterReading = true;
            EXPECT_TRUE(dialogs.requests.empty());
            EXPECT_EQ(t.Position(), 0);
            EXPECT_EQ(t.ControlsDisabled(), 0);
        });
        SetShowOutputHook({});
        EXPECT_TRUE(afterReading);
        EXPECT_EQ(dialogs.texts(), QStringList{TableMixedUnitsMessage(german)});
        EXPECT_EQ(dialogs.requests[0].kind, DialogKind::InfoBox);
        EXPECT_EQ(shown, QList<int>{1});
        EXPECT_TRUE(CurrentOutput().BodyOf(0).contains("TR0073"));
        EXPECT_TRUE(CurrentOutput().HeaderLines.contains("TR015/ppm"));
    }
    EXPECT_EQ(TableMixedUnitsMessage(true),
              "ACHTUNG : In der Datei befinden sich gemischte Einheiten ppm,mg, mg bezogen");
    EXPECT_EQ(TableMixedUnitsMessage(false),
              "ATTENTION : Mixed Units in file, ppm,mg, mg referenced");
}

TEST_F(TableReportTest, ATableThatIsNotOpenEndsTheReportWithTheLayersError) {
    DbfTable t;
    QStringList lines;
    EXPECT_THROW(WriteTableReport(t, 1, "X.DBF", {}, [&](const QString& l) { lines << l; }),
                 TableError);
    EXPECT_TRUE(lines.isEmpty());
    EXPECT_EQ(t.ControlsDisabled(), 0);
}

// No page limit: every row of a long recording is in the output, in order, under the repeated
// heading.
TEST_F(TableReportTest, ThreeThousandRowsAllReachTheDocument) {
    const int rows = 3000;
    QList<Row> all;
    for (int n = 1; n <= rows; ++n)
        all << Row{{"NUMMER", n}, {"ZEIT", "07.03.2008 09:05:03"}, {"DAUER", 1}, {"O2", 20.9}};
    WriteTable(path, 4, all);
    DbfTable t;
    t.OpenPath(path);
    PrintTableReport(t, 4, "MESSUNG.DBF", {}, true);
    const OutputDocument& doc = CurrentOutput();
    ASSERT_GT(doc.PageCount(), 1);
    QList<int> numbers;
    for (int p = 0; p < doc.PageCount(); ++p) {
        EXPECT_TRUE(doc.HeaderFor(p).contains("T+MESSUNG.DBF")) << "page " << p;
        for (const QString& l : doc.BodyOf(p))
            if (l.startsWith("TR007") && l.size() > 5) numbers << l.mid(5).toInt();
    }
    QList<int> expected;
    for (int n = 1; n <= rows; ++n)
        expected << n;
    EXPECT_EQ(numbers, expected);
}

// A long table is read on a worker thread: the window thread's timers go on meanwhile, and
// every row still reaches the document in order.
TEST_F(TableReportTest, ALongTableIsReadWhileTheWindowThreadGoesOn) {
    const int rows = 20000;
    MakeBenchTable(path, {rows});
    DbfTable t;
    t.OpenPath(path);
    t.Last();
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&ticks] { ++ticks; });
    tick.start(1);
    PrintTableReport(t, MeasurementTableVersion(t), "MESSUNG.DBF", {}, true);
    EXPECT_GT(ticks, 0);
    EXPECT_EQ(t.Position(), 0);
    EXPECT_EQ(t.ControlsDisabled(), 0);
    const OutputDocument& doc = CurrentOutput();
    int expected = 1;
    bool inOrder = true;
    for (int p = 0; p < doc.PageCount(); ++p)
        for (const QString& l : doc.BodyOf(p))
            // A number too wide for its cell follows an empty framed cell and a smaller font.
            if (l.startsWith("TR007") && l.size() > 5)
                inOrder = inOrder && l.mid(5).toInt() == expected++;
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(expected - 1, rows);
}

struct CliRun {
    int exitCode = -1;
    QByteArray out, err;
};

CliRun Cli(const QStringList& args) {
    QProcess p;
    p.start(BinDir() + "kurim-cli", args);
    p.waitForFinished(60000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            p.readAllStandardError()};
}

TEST_F(TableReportTest, CliWritesTheScriptInWindows1252) {
    const QString umlaut = folder.file("Müll.dbf");
    WriteTable(
        umlaut, 3,
        {{{"NUMMER", 1}, {"ZEIT", "07.03.2008 09:05:03"}, {"O2", 20.94}, {"EinheitTox", "ppm"}},
         {{"NUMMER", 2}, {"EinheitTox", "mg/m3"}}});
    const CliRun r = Cli({"report", umlaut});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    QByteArray expected;
    for (const QString& l : Report(umlaut, "MUELL.DBF").lines)
        expected += ToAnsi(l) + '\n';
    EXPECT_EQ(r.out, expected);
    EXPECT_TRUE(r.out.startsWith("ORL\nML020\nH+\nZE012   Arial\nT+MUELL.DBF\nNL\n"));
    EXPECT_TRUE(r.out.contains("\nTR015/\xB0"
                               "C\nTR015/\xB0"
                               "C\n"));
    EXPECT_TRUE(r.out.contains("\nTR0071\nTL03007.03.2008 09:05:03\nTR015\nTR01520,9\n"));
    EXPECT_TRUE(r.err.contains("ACHTUNG : In der Datei befinden sich gemischte Einheiten"));

    const CliRun missing = Cli({"report", folder.file("FEHLT.DBF")});
    EXPECT_NE(missing.exitCode, 0);
    EXPECT_TRUE(missing.out.isEmpty());
    EXPECT_FALSE(missing.err.isEmpty());

    const QString pdf = folder.file("report.pdf");
    const CliRun drawn = Cli({"report", umlaut, "--pdf", pdf});
    EXPECT_EQ(drawn.exitCode, 0) << drawn.err.constData();
    EXPECT_TRUE(drawn.out.isEmpty());
    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.read(5) == "%PDF-");
}

} // namespace
