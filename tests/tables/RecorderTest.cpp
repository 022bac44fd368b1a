// Recording against a scripted CurrentValues and a fixed clock; the template and the ZEIT pattern.
#include "app/Global.h"
#include "app/Utils.h"
#include "app/Values.h"
#include "support/TestSupport.h"
#include "tables/MeasurementTable.h"
#include "tables/Recorder.h"
#include <gtest/gtest.h>

namespace {

// Each test gets a temporary folder, a wall clock that only moves when the fixture moves it, and a
// recorder bound to the fixture's table. The table is declared before the recorder, so it is
// already constructed when recorder{table} runs; swapping the two members would hand the recorder
// an unconstructed table.
class Recording : public ::testing::Test {
protected:
    TempProgramFolder folder;
    // Tick adds one second before each sample, so the tenth tick sees 09:05:03. That is the ZEIT
    // of the first row of a 10-s interval (09:04:53 + 10 s).
    QDateTime now{QDate(2008, 3, 7), QTime(9, 4, 53)};
    DbfTable table;
    Recorder recorder{table};

    void SetUp() override {
        // The hook reads this fixture's now, so TearDown must remove it before the fixture is
        // destroyed. ClearValues resets the global CurrentValues, so samples from an earlier test
        // cannot reach this one.
        SetClockHook([this] { return now; });
        ClearValues();
    }
    void TearDown() override { SetClockHook({}); }

    // Calling it again creates the file anew, and the table then holds no rows. The second part of
    // MaximumCountsTheRowsOfTheWholeTable relies on this.
    void OpenNew(const std::vector<DbfField>& fields = MeasurementTemplateFields()) {
        CreateDbfFile(folder.file("MESSUNG.DBF"), fields);
        table.OpenPath(folder.file("messung.dbf"));
    }
    // Every value present, O2 rising by 0.1 per sample from 20.0.
    void Sample(int i) {
        // Value number mv gets mv * 10 + i. Over samples 0..9 the mean is therefore mv * 10 + 4.5,
        // which gives CO 34.5, TL 84.5 and QA 134.5. O2 is overwritten so that its mean over
        // samples 0..9 is 20.45 and over 10..19 is 21.45.
        for (int mv = 1; mv <= MeasuredValueCount; ++mv) {
            CurrentValues.Values[size_t(mv)] = mv * 10 + i;
            CurrentValues.Present[size_t(mv)] = true;
        }
        CurrentValues.Values[mvO2] = 20.0 + 0.1 * i;
    }
    // The sampler's second count starts at 0 and rises by one per Tick. The wall clock advances in
    // step with it, so each sample is for the next second.
    qint64 second = 0; // the sampler's
    Recorder::TickOutcome Tick() {
        now = now.addSecs(1);
        return recorder.Tick(SecondSampler::Take(second++, 0));
    }
    // Appends a single row that carries only NUMMER. The recorder's next Start takes its row
    // number from such rows.
    void AddRows(int lastNummer) {
        table.Append();
        table.SetInt("NUMMER", lastNummer);
        table.Post();
    }
};

// With a 10-s interval, Clock counts 1..9 and then 0. A row is written only on the ticks where it
// wraps to 0, here i = 9 and i = 19, so 20 samples give exactly two rows.
TEST_F(Recording, TenSecondIntervalAveragesEverySample) {
    OpenNew();
    recorder.Start(IntervalSecondsOf("10 s"), 0);
    QList<int> clocks;
    for (int i = 0; i < 20; ++i) {
        Sample(i);
        const auto outcome = Tick();
        clocks << recorder.Clock();
        EXPECT_EQ(outcome,
                  i % 10 == 9 ? Recorder::TickOutcome::RowWritten : Recorder::TickOutcome::Sampled);
    }
    EXPECT_EQ(clocks.mid(0, 10), (QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 0}));
    ASSERT_EQ(table.RecordCount(), 2);
    table.First();
    EXPECT_EQ(table.AsInt("NUMMER"), 1);
    EXPECT_EQ(table.AsInt("DAUER"), 10);
    EXPECT_EQ(table.AsText("ZEIT"), "07.03.2008 09:05:03");
    EXPECT_NEAR(table.AsDouble("O2"), 20.45, 1e-9);
    EXPECT_NEAR(table.AsDouble("CO"), 34.5, 1e-9); // 30 + mean of 0..9
    EXPECT_NEAR(table.AsDouble("TL"), 84.5, 1e-9);
    EXPECT_NEAR(table.AsDouble("QA"), 134.5, 1e-9);
    EXPECT_EQ(table.AsText("EinheitTox"), "ppm");
    EXPECT_TRUE(table.IsNull("BezugO2")); // BEZUG off
    table.Next();
    EXPECT_EQ(table.AsInt("NUMMER"), 2);
    EXPECT_NEAR(table.AsDouble("O2"), 21.45, 1e-9);
}

// CO is missing only in sample 4, yet the whole CO value of that row is left empty rather than
// averaged over the nine samples that had it. The other columns keep their averages.
TEST_F(Recording, ValueMissingInOneSampleLeavesItsColumnEmpty) {
    OpenNew();
    recorder.Start(10, 0);
    for (int i = 0; i < 10; ++i) {
        Sample(i);
        CurrentValues.Present[mvCO] = i != 4;
        Tick();
    }
    table.Last();
    EXPECT_TRUE(table.IsNull("CO"));
    EXPECT_FALSE(table.IsNull("NO"));
    EXPECT_FALSE(table.IsNull("O2"));

    // No analyser data at all: the row still carries NUMMER, ZEIT, DAUER and the units.
    ClearValues();
    // These ten ticks follow ClearValues without any Sample call, so no value is present in any of
    // them. A row is still written as number 2.
    for (int i = 0; i < 10; ++i)
        Tick();
    table.Last();
    EXPECT_EQ(table.AsInt("NUMMER"), 2);
    EXPECT_TRUE(table.IsNull("O2"));
    EXPECT_EQ(table.AsText("EinheitTox"), "ppm");
}

// With AktivO2 = 20.0 and an interval of 5, an interval is written only if one of its O2 samples
// falls below 20.0. Ticks 0-4 and 5-9 see only 20.9 and are skipped. Tick 12 sees 19.5, so the
// interval of ticks 10-14 is written, and it gets NUMMER 1 because the skipped intervals used no
// number.
TEST_F(Recording, OnlyFiringWritesIntervalsWithALowO2Sample) {
    OpenNew();
    Settings.AktivO2 = 20.0;
    recorder.OnlyFiring = true;
    recorder.Start(5, 0);
    Sample(0);
    CurrentValues.Values[mvO2] = 20.9;
    QList<Recorder::TickOutcome> ends;
    for (int i = 0; i < 15; ++i) {
        CurrentValues.Values[mvO2] = i == 12 ? 19.5 : 20.9;
        CurrentValues.Present[mvO2] = i != 12; // compared even when not marked present
        const auto outcome = Tick();
        // Clock is 0 only on the tick that closes an interval, so ends collects one outcome per
        // interval.
        if (recorder.Clock() == 0) ends << outcome;
    }
    EXPECT_EQ(ends, (QList<Recorder::TickOutcome>{Recorder::TickOutcome::RowSkipped,
                                                  Recorder::TickOutcome::RowSkipped,
                                                  Recorder::TickOutcome::RowWritten}));
    ASSERT_EQ(table.RecordCount(), 1);
    table.First();
    EXPECT_EQ(table.AsInt("NUMMER"), 1);
    // O2 is empty because sample 12 was not marked present. By the rule of the earlier test, that
    // empties the whole O2 value of the row.
    EXPECT_TRUE(table.IsNull("O2"));
}

// The table holds one row with NUMMER 100, and the maximum is 100. The very first tick therefore
// stops the recording and writes nothing, and RecordCount stays at 1.
TEST_F(Recording, MaximumCountsTheRowsOfTheWholeTable) {
    OpenNew();
    AddRows(100);
    recorder.Start(1, ReadInt("100"));
    Sample(0);
    EXPECT_EQ(Tick(), Recorder::TickOutcome::MaximumReached);
    EXPECT_FALSE(recorder.Recording());
    EXPECT_TRUE(recorder.MaximumStop());
    EXPECT_EQ(table.RecordCount(), 1);

    // From an empty table with maximum 10: rows 1 to 10, then the stop on the next tick.
    OpenNew();
    recorder.Start(1, 10);
    int ticks = 0;
    // The cap of 50 ticks ends the loop even if the recorder never stops. The expected 11 ticks
    // are ten row writes plus the tick that reports the stop.
    while (recorder.Recording() && ticks < 50) {
        Tick();
        ++ticks;
    }
    EXPECT_EQ(ticks, 11);
    EXPECT_EQ(table.RecordCount(), 10);
    table.Last();
    EXPECT_EQ(table.AsInt("NUMMER"), 10);
    EXPECT_EQ(ReadInt("-"), 0); // "-": no limit
}

// The rows carry NUMMER 7 and 41 while the table holds only 2 rows. Start sets RowNumber to 41,
// not to the row count, and the next row gets 42.
TEST_F(Recording, NextRowContinuesFromTheLastNummer) {
    OpenNew();
    AddRows(7);
    AddRows(41);
    recorder.Start(1, 0);
    EXPECT_EQ(recorder.RowNumber(), 41);
    Tick();
    table.Last();
    EXPECT_EQ(table.AsInt("NUMMER"), 42);
}

// Dropping EinheitTox and BezugO2 from the template gives version 2; dropping QA as well gives
// version 1. Sample(3) makes QA 13 * 10 + 3 = 133. A version-2 row has no unit fields, yet
// UnitsOfRow still reports "ppm" and an empty reference.
TEST_F(Recording, VersionsAndUnitsOfARow) {
    // Version 2: QA but no unit fields.
    std::vector<DbfField> v2;
    for (const DbfField& f : MeasurementTemplateFields())
        if (f.name != "EinheitTox" && f.name != "BezugO2") v2.push_back(f);
    OpenNew(v2);
    EXPECT_EQ(MeasurementTableVersion(table), 2);
    recorder.Start(1, 0);
    Sample(3);
    Tick();
    table.Last();
    EXPECT_NEAR(table.AsDouble("QA"), 133, 1e-9);
    EXPECT_EQ(UnitsOfRow(table, 2), (RowUnits{"ppm", ""}));

    // Version 1 (no QA) and 4 with mg/m3 referred to 3 % O2.
    std::vector<DbfField> v1;
    for (const DbfField& f : v2)
        if (f.name != "QA") v1.push_back(f);
    CreateDbfFile(folder.file("v1.dbf"), v1);
    DbfTable t1;
    t1.OpenPath(folder.file("v1.dbf"));
    EXPECT_EQ(MeasurementTableVersion(t1), 1);

    OpenNew();
    // Version still shows the version of the previously recorded table. Only Start reads it from
    // the newly opened one.
    EXPECT_EQ(recorder.Version(), 2); // until the next Start
    Settings.MG = true;
    Settings.BEZUG = true;
    // MG together with BEZUG and 3 % O2 gives the first row "mg/m3" and "3,00". BEZUG is switched
    // off before the second tick, so the second row keeps mg/m3 but has no reference.
    Settings.Bezugo2 = 3;
    recorder.Start(1, 0);
    EXPECT_EQ(recorder.Version(), 4);
    Tick();
    Settings.BEZUG = false;
    Tick();
    table.First();
    EXPECT_EQ(UnitsOfRow(table, 4), (RowUnits{"mg/m3", "3,00"}));
    table.Next();
    EXPECT_EQ(UnitsOfRow(table, 4), (RowUnits{"mg/m3", ""}));
}

// A CO value too wide for its field empties only that field. The row is still written and counted,
// and the table reports exactly one note through OnWriteNote.
TEST_F(Recording, ValueTooWideIsLeftEmptyAndTheRowWritten) {
    OpenNew();
    QStringList notes;
    table.OnWriteNote = [&](const QString& n) { notes << n; };
    recorder.Start(1, 0);
    Sample(0);
    CurrentValues.Values[mvCO] = 1e15;
    EXPECT_EQ(Tick(), Recorder::TickOutcome::RowWritten);
    table.Last();
    EXPECT_TRUE(table.IsNull("CO"));
    EXPECT_FALSE(table.IsNull("NO"));
    EXPECT_EQ(notes.size(), 1);
}

TEST_F(Recording, TablesWithWrongFieldKindsAreRefused) {
    // Replaces the named field with the given kind and width and zero decimals. Every other field
    // stays as in the template.
    auto with = [](const char* name, char kind, int width) {
        auto fields = MeasurementTemplateFields();
        for (auto& f : fields)
            if (f.name == name) f = {name, kind, width, 0, 0};
        return fields;
    };
    struct Case {
        const char* name;
        std::vector<DbfField> fields;
        const char* reason;
        int message; // the entry a window shows
        QStringList args;
    };
    const QString w = folder.file("w.dbf");
    // The expected first argument is the path as created, w.dbf, although the table is opened as
    // W.DBF.
    const std::vector<Case> cases = {
        {"CO as text",
         with("CO", 'C', 10),
         "CO (C 10) is not a number field",
         tmFieldNotNumber,
         {w, "CO", "C", "10"}},
        {"ZEIT as number",
         with("ZEIT", 'N', 19),
         "ZEIT (N 19) is not a text field",
         tmFieldNotText,
         {w, "ZEIT", "N", "19"}},
        {"ZEIT short",
         with("ZEIT", 'C', 10),
         "needs at least 19",
         tmFieldTooNarrow,
         {w, "ZEIT", "C", "10", "19"}},
        {"EinheitTox short",
         with("EinheitTox", 'C', 3),
         "needs at least 5",
         tmFieldTooNarrow,
         {w, "EinheitTox", "C", "3", "5"}},
    };
    for (const Case& c : cases) {
        CreateDbfFile(folder.file("w.dbf"), c.fields);
        try {
            OpenMeasurementTable(table, folder.file("W.DBF"));
            ADD_FAILURE() << c.name;
        } catch (const TableError& e) {
            EXPECT_TRUE(e.text().contains(c.reason)) << c.name << ": " << e.text().toStdString();
            EXPECT_EQ(e.message, c.message) << c.name;
            EXPECT_EQ(e.args, c.args) << c.name;
        }
        // A refused table is left closed, so each case starts from a closed table.
        EXPECT_FALSE(table.IsOpen());
    }
    // QA as N 12 without decimals is accepted, and the full template gives version 4.
    CreateDbfFile(folder.file("ok.dbf"), with("QA", 'N', 12));
    EXPECT_EQ(OpenMeasurementTable(table, folder.file("ok.dbf")), 4);
}

TEST(MeasurementFormat, ZeitPatternAndTheOlderMidnightForm) {
    // FormatZeit writes day.month.year with a 24-hour time, and midnight in full. ParseZeit also
    // accepts the date alone as midnight, and rejects day 32 or plain text.
    EXPECT_EQ(FormatZeit(QDateTime(QDate(2008, 3, 7), QTime(9, 5, 3))), "07.03.2008 09:05:03");
    EXPECT_EQ(FormatZeit(QDateTime(QDate(2008, 3, 7), QTime(0, 0))), "07.03.2008 00:00:00");
    EXPECT_EQ(ParseZeit("07.03.2008 09:05:03"), QDateTime(QDate(2008, 3, 7), QTime(9, 5, 3)));
    EXPECT_EQ(ParseZeit("07.03.2008"), QDateTime(QDate(2008, 3, 7), QTime(0, 0)));
    EXPECT_FALSE(ParseZeit("32.03.2008 09:05:03").isValid());
    EXPECT_FALSE(ParseZeit("gestern").isValid());
    // Interval names are given in seconds, minutes or a bare number of seconds. "3 h" yields 0.
    EXPECT_EQ(IntervalSecondsOf("1 min"), 60);
    EXPECT_EQ(IntervalSecondsOf("60 min"), 3600);
    EXPECT_EQ(IntervalSecondsOf("7"), 7);
    EXPECT_EQ(IntervalSecondsOf("3 h"), 0);
}

// The delivered template holds every field of version 4 and no row. KURIM_WRITE_TEMPLATE=PATH
// writes it first (how data/file.new is made).
TEST(MeasurementFormat, DeliveredTemplateHasEveryField) {
    // When KURIM_WRITE_TEMPLATE names a path, the template is first written there. The check below
    // still reads data/file.new, opened read-only so that the test never changes it.
    const QByteArray out = qgetenv("KURIM_WRITE_TEMPLATE");
    if (!out.isEmpty()) CreateMeasurementTemplate(QString::fromLocal8Bit(out));
    DbfTable t;
    t.SetReadOnly(true);
    t.OpenPath(SourceDir() + "/data/file.new");
    EXPECT_EQ(MeasurementTableVersion(t), 4);
    EXPECT_EQ(t.RecordCount(), 0);
    const auto want = MeasurementTemplateFields();
    ASSERT_EQ(t.FieldCount(), int(want.size()));
    for (int i = 0; i < t.FieldCount(); ++i) {
        EXPECT_EQ(t.Field(i).name, want[size_t(i)].name);
        EXPECT_EQ(t.Field(i).kind, want[size_t(i)].kind);
        EXPECT_EQ(t.Field(i).width, want[size_t(i)].width);
        EXPECT_EQ(t.Field(i).decimals, want[size_t(i)].decimals);
    }
    // A width of at least 5 is the minimum that TablesWithWrongFieldKindsAreRefused expects for
    // EinheitTox.
    EXPECT_GE(t.Field(t.FieldIndex("EinheitTox")).width, 5);
}

} // namespace

namespace {

// The 1-s sampler on a stepped monotonic clock feeding a recording, as the table window does:
// late ticks, doubled ticks, stalls, the wall clock set by an hour, the machine asleep.
TEST(SamplerRecording, EverySecondOnceAndLostSecondsLeftOutOfTheRows) {
    struct Tick {
        qint64 mono;      // ms on the monotonic clock (the sampler starts at 0)
        int wallStep = 0; // seconds the wall clock is set by just before this tick
    };
    struct Case {
        const char* name;
        int interval;
        std::vector<Tick> ticks;
        QList<qint64> seconds; // the seconds sampled
        QStringList rows;      // DAUER, "-" for a row with empty values, then ZEIT's time
        QList<int> suspended;  // "Abtastung ausgesetzt" of each tick that shows it
    };
    // Produces ticks at seconds from..from+count-1, each offset ms into its second. For example,
    // every(0, 4, 900) gives 900, 1900, 2900 and 3900.
    auto every = [](qint64 from, int count, int offset) {
        std::vector<Tick> t;
        for (int i = 0; i < count; ++i)
            t.push_back({(from + i) * 1000 + offset});
        return t;
    };
    auto join = [](std::vector<Tick> a, const std::vector<Tick>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    auto withStep = [](std::vector<Tick> t, size_t at, int step) {
        t[at].wallStep = step;
        return t;
    };
    // In the stall and suspend cases, each lost stretch becomes one row with empty values and a
    // DAUER of its length, marked "-". In the 5-minute case the suspended reports 5 and 295 add up
    // to the 300 seconds 5..304 never sampled, and the DAUER values 10 + 290 + 10 add up to 310.
    const std::vector<Case> cases = {
        {"ticks 0.4 s late",
         1,
         every(0, 4, 900),
         {0, 1, 2, 3},
         {"1 10:00:00", "1 10:00:01", "1 10:00:02", "1 10:00:03"},
         {}},
        {"two ticks in one second",
         2,
         {{500}, {1500}, {1950}, {2500}, {2990}, {3400}},
         {0, 1, 2, 3},
         {"2 10:00:01", "2 10:00:03"},
         {}},
        {"3-s stall",
         1,
         join(every(0, 3, 500), every(6, 2, 500)),
         {0, 1, 2, 6, 7},
         {"1 10:00:00", "1 10:00:01", "1 10:00:02", "3- 10:00:06", "1 10:00:06", "1 10:00:07"},
         {3}},
        {"3-s stall inside a row",
         5,
         join(every(0, 2, 500), every(5, 5, 500)),
         {0, 1, 5, 6, 7, 8, 9},
         {"5 10:00:05", "5 10:00:09"},
         {3}},
        {"clock set forward 1 h",
         1,
         withStep(every(0, 3, 500), 1, 3600),
         {0, 1, 2},
         {"1 10:00:00", "1 11:00:01", "1 11:00:02"},
         {}},
        {"clock set back 1 h",
         1,
         withStep(every(0, 3, 500), 2, -3600),
         {0, 1, 2},
         {"1 10:00:00", "1 10:00:01", "1 09:00:02"},
         {}},
        {"5-minute suspend",
         10,
         join(every(0, 5, 500), every(305, 5, 500)),
         {0, 1, 2, 3, 4, 305, 306, 307, 308, 309},
         {"10 10:05:05", "290- 10:05:05", "10 10:05:09"},
         {5, 295}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempProgramFolder folder;
        QDateTime now(QDate(2026, 12, 13), QTime(10, 0, 0));
        qint64 mono = 0;
        SetClockHook([&] { return now; });
        SetMonotonicHook([&] { return mono; });
        ClearValues();
        CurrentValues.Values[mvO2] = 5;
        CurrentValues.Present[mvO2] = true;
        CreateTableFromTemplate(folder.file("M.DBF"));
        DbfTable table;
        OpenMeasurementTable(table, folder.file("M.DBF"));
        Recorder recorder(table);
        recorder.Start(c.interval, 0);
        SecondSampler sampler;
        QList<qint64> seconds;
        QList<int> suspended;
        QObject::connect(&sampler, &SecondSampler::Sampled, [&](const SecondSample& s) {
            seconds << s.second;
            recorder.Tick(s);
            if (recorder.SuspendedSeconds() > 0) suspended << recorder.SuspendedSeconds();
        });
        sampler.Start();
        // Right after Start, the sampler's first tick is due 500 ms later, in the middle of second
        // 0.
        EXPECT_EQ(sampler.NextDelayMs(), 500); // aimed at the middle of second 0
        qint64 previous = 0;
        for (const Tick& t : c.ticks) {
            // The wall clock moves by the monotonic step plus any set step. Without a set step
            // both clocks move together, so ZEIT follows the wall clock, as in the ±1 h cases.
            now = now.addSecs(t.wallStep).addMSecs(t.mono - previous);
            previous = mono = t.mono;
            sampler.Tick();
        }
        sampler.Stop();
        // The hooks capture now and mono by reference, and both end with this iteration. They are
        // cleared here so that no hook is left pointing at them.
        SetClockHook({});
        SetMonotonicHook({});
        EXPECT_EQ(seconds, c.seconds);
        EXPECT_EQ(suspended, c.suspended);
        QStringList rows;
        for (table.First(); !table.Eof(); table.Next())
            rows << QString::number(table.AsInt("DAUER")) + (table.IsNull("O2") ? "-" : "") + " " +
                        table.AsText("ZEIT").mid(11);
        EXPECT_EQ(rows, c.rows);
        // The rows cover every second up to the last row's end, none twice: the time axis.
        int covered = 0;
        for (const QString& r : rows)
            covered += r.section(' ', 0, 0).remove('-').toInt();
        EXPECT_EQ(covered, int(c.seconds.back() + 1));
    }
}

} // namespace
