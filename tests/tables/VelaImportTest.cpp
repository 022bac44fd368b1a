// Import of Vela files: the examples of the format and its failures.
#include "TableTestSupport.h"
#include "support/TestSupport.h"
#include "tables/MeasurementTable.h"
#include "tables/VelaImport.h"
#include <ctime>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// Each test starts from a fresh measurement template opened as the target table, with the source
// written as VELA0001.DBF.
class VelaImport : public ::testing::Test {
protected:
    TempProgramFolder folder{false};
    DbfTable table;
    void SetUp() override {
        CreateMeasurementTemplate(folder.file("MESSUNG.DBF"));
        table.OpenPath(folder.file("MESSUNG.DBF"));
    }
    QString Source(const QByteArray& bytes) {
        WriteBytes(folder.file("VELA0001.DBF"), bytes);
        return folder.file("vela0001.dbf"); // found without regard to case
    }
    QStringList Column(const char* field) {
        QStringList out;
        // Walks the whole table, so afterwards the cursor is at its end; tests call First before
        // reading single fields.
        for (table.First(); !table.Eof(); table.Next())
            out << table.DisplayText(table.FieldIndex(field));
        return out;
    }
};

TEST_F(VelaImport, CopiesRowsWithNumbersDurationsAndTheRecordingPattern) {
    // The second row's CO field is six blanks, the empty source value.
    const auto r = ImportVelaFile(
        Source(RawDbf(VelaFields(),
                      {VelaRow("2008-03-07 09:05:03"), VelaRow("2008-03-07 09:05:13", "      "),
                       VelaRow("2008-03-07 09:06:13"), VelaRow("2008-03-08 00:00:00")})),
        table);
    EXPECT_EQ(r.outcome, ImportResult::Outcome::Imported) << r.error.toStdString();
    EXPECT_EQ(r.rows, 4);
    EXPECT_EQ(Column("NUMMER"), (QStringList{"1", "2", "3", "4"}));
    // DAUER is seconds since the previous row: 09:05:03 to 09:05:13 is 10, then 60, then to
    // midnight 14 h 53 min 47 s = 53627.
    EXPECT_EQ(Column("DAUER"), (QStringList{"0", "10", "60", "53627"}));
    EXPECT_EQ(Column("ZEIT"), (QStringList{"07.03.2008 09:05:03", "07.03.2008 09:05:13",
                                           "07.03.2008 09:06:13", "08.03.2008 00:00:00"}));
    // An empty source CO arrives as 0, shown with one decimal and a decimal comma.
    EXPECT_EQ(Column("CO"), (QStringList{"12,0", "0,0", "12,0", "12,0"})); // empty source: 0
    table.First();
    EXPECT_DOUBLE_EQ(table.AsDouble("TL"), 21.0); // from TR
    EXPECT_DOUBLE_EQ(table.AsDouble("TG"), 180.5);
    EXPECT_DOUBLE_EQ(table.AsDouble("P"), -0.12);
    EXPECT_DOUBLE_EQ(table.AsDouble("NOX"), 44); // carried
    EXPECT_DOUBLE_EQ(table.AsDouble("SO2"), 5);
    // Target fields with no column in the source stay null.
    EXPECT_TRUE(table.IsNull("LAMBDA"));
    EXPECT_TRUE(table.IsNull("QA"));
    EXPECT_TRUE(table.IsNull("EinheitTox"));
    EXPECT_TRUE(table.IsNull("BezugO2"));
}

// The analyser's clock knows no daylight saving: a row at 02:00 on the night the clocks go
// forward is 02:00, ten seconds after 01:59:50, whatever the zone of the computer.
TEST_F(VelaImport, TimesAreTakenAsWrittenAcrossADaylightSavingChange) {
    // The zone is switched to one with daylight saving; tzset makes the C runtime read the new TZ.
    const QByteArray zone = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    tzset();
    const auto r = ImportVelaFile(
        Source(RawDbf(VelaFields(), {VelaRow("2008-03-30 01:59:50"), VelaRow("2008-03-30 02:00:00"),
                                     VelaRow("2008-03-30 02:30:00"), VelaRow("2008-10-26 02:30:00"),
                                     VelaRow("2008-10-26 03:00:00")})),
        table);
    // TZ is restored before the checks, and unset again if it was absent before, so other tests
    // see the zone they started with.
    if (zone.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", zone);
    tzset();
    EXPECT_EQ(r.outcome, ImportResult::Outcome::Imported) << r.error.toStdString();
    EXPECT_EQ(Column("ZEIT"),
              (QStringList{"30.03.2008 01:59:50", "30.03.2008 02:00:00", "30.03.2008 02:30:00",
                           "26.10.2008 02:30:00", "26.10.2008 03:00:00"}));
    // From 02:30 on 30 March to 02:30 on 26 October is 210 days × 86400 = 18144000 seconds, with
    // no hour gained or lost.
    EXPECT_EQ(Column("DAUER"), (QStringList{"0", "10", "1800", "18144000", "1800"}));
}

TEST_F(VelaImport, RefusesATableWithRowsAndImportsAnEmptyFileSilently) {
    // A source with no rows still counts as imported, with zero rows and no error.
    const QString source = Source(RawDbf(VelaFields(), {}));
    auto r = ImportVelaFile(source, table);
    EXPECT_EQ(r.outcome, ImportResult::Outcome::Imported);
    EXPECT_EQ(r.rows, 0);
    EXPECT_TRUE(r.error.isEmpty());

    table.Append();
    table.SetInt("NUMMER", 1);
    table.Post();
    // A snapshot of the target's bytes, taken after one row is posted, to show the refusal writes
    // nothing.
    const QByteArray before = ReadBytes(table.FilePath());
    r = ImportVelaFile(Source(RawDbf(VelaFields(), {VelaRow("2008-03-07 09:05:03")})), table);
    EXPECT_EQ(r.outcome, ImportResult::Outcome::TableNotEmpty);
    EXPECT_EQ(ReadBytes(table.FilePath()), before);
}

TEST_F(VelaImport, InvalidTimeEndsTheImportKeepingTheRowsBefore) {
    // The second row has month 13, so it fails after the first row is stored.
    const auto r = ImportVelaFile(
        Source(RawDbf(VelaFields(), {VelaRow("2008-03-07 09:05:03"), VelaRow("2008-13-07 09:05:13"),
                                     VelaRow("2008-03-07 09:06:13")})),
        table);
    EXPECT_EQ(r.outcome, ImportResult::Outcome::Failed);
    EXPECT_TRUE(r.error.contains("2008-13-07 09:05:13")) << r.error.toStdString();
    // What the table window shows (its German list).
    EXPECT_EQ(TableError(r.error, r.message, r.args).TextIn(TableMessageDefaults()).toStdString(),
              "'2008-13-07 09:05:13' ist kein gültiges Datum mit Uhrzeit (Zeile 2 von "
              "vela0001.dbf). Der Import endet hier; die Zeilen davor sind übernommen.");
    EXPECT_EQ(r.rows, 1);
    EXPECT_EQ(table.RecordCount(), 1); // no empty row left for the failing source row
    // Reopening checks the file itself, not only the open table's count.
    DbfTable again;
    again.OpenPath(table.FilePath());
    EXPECT_EQ(again.RecordCount(), 1);
}

// Analyser files come from more than one writer: the header of a dBASE III file ends with its
// descriptors (545 bytes for the 16 fields), Visual FoxPro adds its 263-byte backlink (808),
// other writers pad with zeros.
TEST_F(VelaImport, EveryHeaderLengthOfTheAnalyserFilesIsRead) {
    const QByteArray plain = RawDbf(VelaFields(), {VelaRow("2008-03-07 09:05:03")});
    // Cases: plain 545; a 263-byte gap with version byte 0x30 gives 808; a 31-byte zero gap gives
    // 576.
    for (const auto& [bytes, length] :
         {std::pair{plain, 545}, std::pair{WithHeaderGap(plain, QByteArray(263, '\0'), 0x30), 808},
          std::pair{WithHeaderGap(plain, QByteArray(31, '\0')), 576}}) {
        SCOPED_TRACE(length);
        // Fails early if the builder did not produce the expected header length, since the import
        // result would then say nothing about that length.
        ASSERT_EQ(uchar(bytes[8]) | uchar(bytes[9]) << 8, length);
        const auto r = ImportVelaFile(Source(bytes), table);
        EXPECT_EQ(r.outcome, ImportResult::Outcome::Imported) << r.error.toStdString();
        EXPECT_EQ(Column("TG"), QStringList{"180,5"});
        // The import refuses a table with rows, so each case gets a fresh template.
        table.Close();
        CreateMeasurementTemplate(folder.file("MESSUNG.DBF"));
        table.OpenPath(folder.file("MESSUNG.DBF"));
    }
}

TEST_F(VelaImport, SourcesThatCannotBeImported) {
    // Copies the Vela layout leaving out the field of the given name.
    auto without = [](const char* name) {
        std::vector<RawField> f;
        for (const RawField& x : VelaFields())
            if (QByteArray(x.name) != name) f.push_back(x);
        return f;
    };
    auto timeAsNumber = VelaFields();
    timeAsNumber[0] = {"TIME", 'N', 20};
    auto fractionalFuel = VelaFields();
    // Index 11 is FUELID in VelaFields, here given a decimal place.
    fractionalFuel[11] = {"FUELID", 'N', 4, 1};
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* reason;
        int message; // the entry a window shows
    };
    // 600 bytes is less than the 649 of a whole one-row file, so the header counts a row that is
    // cut off.
    const std::vector<Case> cases = {
        {"no NOX", RawDbf(without("NOX"), {}), "NOX is missing", tmSourceFieldMissing},
        {"TIME a number", RawDbf(timeAsNumber, {}), "TIME is of kind N", tmSourceFieldNotText},
        {"FUELID with decimals", RawDbf(fractionalFuel, {}), "FUELID", tmSourceFieldNotWholeNumber},
        {"empty file", QByteArray(), "empty", tmFileEmpty},
        {"rows cut", RawDbf(VelaFields(), {VelaRow("2008-03-07 09:05:03")}).left(600), "holds",
         tmCountBeyondRows},
    };
    for (const Case& c : cases) {
        const QString source = Source(c.bytes);
        const auto r = ImportVelaFile(source, table);
        EXPECT_EQ(r.outcome, ImportResult::Outcome::Failed) << c.name;
        EXPECT_TRUE(r.error.contains(c.reason)) << c.name << ": " << r.error.toStdString();
        EXPECT_EQ(r.message, c.message) << c.name;
        const QString shown = TableError(r.error, r.message, r.args).TextIn(TableMessageDefaults());
        // The shown text must have every %-placeholder filled.
        EXPECT_FALSE(shown.contains(QRegularExpression("%\\d"))) << shown.toStdString();
        // A failed import leaves the source file byte for byte as it was.
        EXPECT_EQ(ReadBytes(folder.file("VELA0001.DBF")), c.bytes) << c.name;
        EXPECT_TRUE(table.IsEmpty());
    }
    // A source path that does not exist also fails.
    const auto r = ImportVelaFile(folder.file("none.dbf"), table);
    EXPECT_EQ(r.outcome, ImportResult::Outcome::Failed);
}

} // namespace
