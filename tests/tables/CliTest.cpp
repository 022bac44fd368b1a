// kurim-cli record, table and export-csv, run as the programs they are. The recording runs against
// the analyser simulator on a pseudo-terminal.
#include "TableTestSupport.h"
#include "support/DeviceTestSupport.h"
#include "tables/MeasurementTable.h"
#include "tables/TableText.h"
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <csignal>
#include <memory>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct CliRun {
    int exitCode = -1;
    QByteArray out, err;
};

CliRun Cli(const QStringList& args, int timeoutMs = 10000) {
    QProcess p;
    p.start(BinDir() + "kurim-cli", args);
    p.waitForFinished(timeoutMs);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            p.readAllStandardError()};
}

// Reads the lines a running process printed until `count` lines came or the time is up.
QList<QByteArray> Lines(QProcess& p, int count, int timeoutMs) {
    QByteArray got;
    WaitFor(
        [&] {
            got += p.readAllStandardOutput();
            return got.count('\n') >= count || p.state() != QProcess::Running;
        },
        timeoutMs);
    QList<QByteArray> lines = got.split('\n');
    lines.removeLast(); // the part after the last line end
    return lines;
}

QList<QByteArray> TableRows(const QString& path) {
    DbfTable t;
    t.SetReadOnly(true);
    t.OpenPath(path);
    QList<QByteArray> rows;
    for (t.First(); !t.Eof(); t.Next())
        rows << RowLine(t).toUtf8();
    return rows;
}

// A short run at "1 s" (about 12 rows instead of a minute's 60: the behaviour is the same for
// every row), ended by kill -9: the table holds every row the command printed.
TEST(RecordCommand, RowsPrintedSurviveKill9) {
    TempProgramFolder folder;
    SimProcess sim({"--pty", "--type", "3", "--seed", "7"});
    ASSERT_TRUE(sim.started());
    const QString table = folder.file("MESSUNG.DBF");
    QProcess rec;
    rec.start(BinDir() + "kurim-cli", {"record", "--port", sim.firstLine, "--type", "3",
                                       "--interval", "1 s", "--mg", table});
    ASSERT_TRUE(rec.waitForStarted(5000));
    const QList<QByteArray> printed = Lines(rec, 12, 20000);
    rec.kill(); // SIGKILL: no chance to close the table
    rec.waitForFinished(5000);
    ASSERT_GE(printed.size(), 10) << rec.readAllStandardError().constData();

    const QList<QByteArray> rows = TableRows(table);
    ASSERT_GE(rows.size(), printed.size());
    for (int i = 0; i < printed.size(); ++i) {
        EXPECT_EQ(rows[i], printed[i]) << "row " << i + 1;
        EXPECT_TRUE(printed[i].startsWith(QByteArray::number(i + 1) + "\t"));
    }
    EXPECT_TRUE(printed.last().contains("mg/m3"));

    // A second run continues the numbering and stops by itself at the maximum.
    const int last = rows.size();
    const CliRun r = Cli({"record", "--port", sim.firstLine, "--type", "3", "--interval", "1",
                          "--max", QString::number(last + 2), table},
                         15000);
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_TRUE(r.err.contains("Maximale Datensatzzahl erreicht !"));
    const QList<QByteArray> lines = r.out.split('\n');
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith(QByteArray::number(last + 1) + "\t"));
    EXPECT_TRUE(lines[1].startsWith(QByteArray::number(last + 2) + "\t"));
    EXPECT_EQ(TableRows(table).size(), last + 2);
}

// The cable is pulled while recording: the analyser's pseudo-terminal goes and a new one comes
// under the same link. The recording goes on by itself; rows of the gap have empty values, and
// rows after it carry values again, numbered on without a hole.
TEST(RecordCommand, RecordingGoesOnThroughAPulledCable) {
    TempProgramFolder folder;
    QTemporaryDir dir;
    const QString link = dir.path() + "/analyser";
    const QStringList simArgs = {"--pty", "--link", link, "--type", "3", "--seed", "3"};
    auto sim = std::make_unique<SimProcess>(simArgs);
    ASSERT_TRUE(sim->started());
    const QString table = folder.file("MESSUNG.DBF");
    QProcess rec;
    rec.start(BinDir() + "kurim-cli",
              {"record", "--port", link, "--type", "3", "--interval", "1 s", table});
    ASSERT_TRUE(rec.waitForStarted(5000));
    QByteArray out, err;
    const auto collect = [&] {
        out += rec.readAllStandardOutput();
        err += rec.readAllStandardError();
    };
    ASSERT_TRUE(WaitFor(
        [&] {
            collect();
            return out.count('\n') >= 3;
        },
        10000))
        << err.constData();
    sim.reset(); // the cable is pulled
    ASSERT_TRUE(WaitFor(
        [&] {
            collect();
            return err.contains("connection lost");
        },
        5000))
        << err.constData();
    const qsizetype rowsBefore = out.count('\n');
    sim = std::make_unique<SimProcess>(simArgs);
    ASSERT_TRUE(sim->started());
    ASSERT_TRUE(WaitFor(
        [&] {
            collect();
            return err.contains("reconnected") && out.count('\n') >= rowsBefore + 4;
        },
        10000))
        << err.constData();
    EXPECT_EQ(rec.state(), QProcess::Running);
    rec.terminate();
    WaitFor([&] { return rec.state() == QProcess::NotRunning; }, 5000);
    collect();

    const QList<QByteArray> rows = TableRows(table);
    ASSERT_GE(rows.size(), int(rowsBefore) + 4);
    for (int i = 0; i < rows.size(); ++i)
        EXPECT_TRUE(rows[i].startsWith(QByteArray::number(i + 1) + "\t")) << rows[i].constData();
    // O2 (the fourth column) is there again in the last row written after the reconnection.
    EXPECT_FALSE(rows.last().split('\t').value(3).isEmpty()) << rows.last().constData();
}
// Two recordings into one table: the second is refused and writes nothing; the first goes on.
TEST(RecordCommand, SecondRecordingIntoOneTableIsRefused) {
    TempProgramFolder folder;
    SimProcess sim({"--pty", "--type", "3", "--seed", "5"});
    ASSERT_TRUE(sim.started());
    const QString table = folder.file("MESSUNG.DBF");
    QProcess rec;
    rec.start(BinDir() + "kurim-cli",
              {"record", "--port", sim.firstLine, "--type", "3", "--interval", "1 s", table});
    ASSERT_TRUE(rec.waitForStarted(5000));
    ASSERT_EQ(Lines(rec, 1, 10000).size(), 1) << rec.readAllStandardError().constData();
    const CliRun second =
        Cli({"record", "--port", sim.firstLine, "--type", "3", "--interval", "1 s", table});
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_TRUE(second.err.contains("is being written by kurim-cli")) << second.err.constData();
    EXPECT_TRUE(second.out.isEmpty());
    EXPECT_GE(Lines(rec, 2, 10000).size(), 2); // the first goes on
    rec.terminate();
    rec.waitForFinished(5000);
    const QList<QByteArray> rows = TableRows(table);
    for (int i = 0; i < rows.size(); ++i)
        EXPECT_TRUE(rows[i].startsWith(QByteArray::number(i + 1) + "\t")) << rows[i].constData();
}

TEST(RecordCommand, RefusesBadOptions) {
    TempProgramFolder folder;
    const QString t = folder.file("x.dbf");
    for (const QStringList& bad : {
             QStringList{"record", "--type", "3", "--interval", "1 s", t},
             QStringList{"record", "--port", "COM1", "--type", "3", t},
             QStringList{"record", "--port", "COM1", "--type", "3", "--interval", "3 h", t},
             QStringList{"record", "--port", "COM1", "--type", "3", "--interval", "1", "--max", "x",
                         t},
             QStringList{"record", "--port", "COM1", "--type", "42", "--interval", "1", t},
             QStringList{"record", "--port", "COM1", "--type", "3", "--interval", "1"},
         })
        EXPECT_EQ(Cli(bad).exitCode, 2) << bad.join(' ').toStdString();
    // A damaged table: the reason, non-zero, and the file untouched.
    WriteBytes(t, QByteArray(10, 'x'));
    const CliRun r = Cli({"record", "--port", "COM1", "--type", "3", "--interval", "1", t});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("shorter than a dBASE header")) << r.err.constData();
    EXPECT_EQ(ReadBytes(t), QByteArray(10, 'x'));
}

// A device this user may not open: the recording says which group the user needs (as monitor
// does), run as that user into a table it may write.
TEST(RecordCommand, DeviceWithoutPermissionSaysWhichGroupTheUserNeeds) {
    TempProgramFolder folder(false);
    DeniedDevice device(folder);
    if (!device.denied) GTEST_SKIP() << "no permission check can be provoked here";
    QTemporaryDir tables;
    const auto everyone = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                          QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    QFile::setPermissions(tables.path(), everyone);
    // The user's own program folder holds the template of new tables: the build's folder may lie
    // where the other user cannot look (a build under /root).
    QString user = tables.path();
    for (const char* part : {"/.local", "/share", "/KURIM"}) {
        user += QLatin1String(part);
        ASSERT_TRUE(QDir().mkpath(user));
        QFile::setPermissions(user, everyone);
    }
    ASSERT_TRUE(QFile::copy(BinDir() + "file.new", user + "/file.new"));
    QFile::setPermissions(user + "/file.new", everyone);
    QStringList command = {BinDir() + "kurim-cli", "record", "--port",
                           device.pty.slave,       "--type", "3",
                           "--interval",           "1 s",    tables.filePath("t.dbf")};
    command = AsOtherUserCommand(command);
    if (command.isEmpty()) GTEST_SKIP() << "setpriv is needed to run as another user";
    QProcess record;
    auto env = QProcessEnvironment::systemEnvironment();
    env.remove("KURIM_HOME");
    env.remove("XDG_DATA_HOME");
    env.insert("HOME", tables.path());
    record.setProcessEnvironment(env);
    record.start(command.takeFirst(), command);
    ASSERT_TRUE(record.waitForFinished(10000));
    const QString err = QString::fromLocal8Bit(record.readAllStandardError());
    EXPECT_EQ(record.exitCode(), 1) << err.toStdString();
    EXPECT_TRUE(
        err.contains("no permission for " + device.pty.slave + ": add your user to the group "))
        << err.toStdString();
    EXPECT_TRUE(record.readAllStandardOutput().isEmpty());
}

// A row line nobody can read is no recording; a file-size limit is an error with a text, not a
// signal that ends the program without a word.
TEST(RecordCommand, AnOutputThatFailsOrAFileSizeLimitEndsWithExitCode1) {
    TempProgramFolder folder;
    SimProcess sim({"--pty", "--type", "3", "--seed", "3"});
    ASSERT_TRUE(sim.started());
    const QString table = folder.file("MESSUNG.DBF");
    const QStringList args{"record", "--port",     sim.firstLine, "--type",
                           "3",      "--interval", "1",           table};
    {
        QProcess rec;
        rec.setStandardOutputFile("/dev/full");
        rec.start(BinDir() + "kurim-cli", args);
        ASSERT_TRUE(rec.waitForFinished(15000));
        EXPECT_EQ(rec.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(rec.exitCode(), 1);
        EXPECT_TRUE(rec.readAllStandardError().contains("the row lines cannot be written"));
        EXPECT_EQ(ReadForeign(table).counted, 1); // the row is in the table, and said so
    }
    {
        const qint64 size = QFileInfo(table).size();
        QProcess rec;
        rec.setChildProcessModifier([size] {
            signal(SIGXFSZ, SIG_DFL);
            const rlimit limit{rlim_t(size + 300), rlim_t(size + 300)}; // room for one row more
            setrlimit(RLIMIT_FSIZE, &limit);
        });
        rec.start(BinDir() + "kurim-cli", args);
        ASSERT_TRUE(rec.waitForFinished(15000));
        EXPECT_EQ(rec.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(rec.exitCode(), 1);
        EXPECT_TRUE(rec.readAllStandardError().contains("largest size"));
        const ForeignRead f = ReadForeign(table);
        EXPECT_EQ(f.counted, 2);
        EXPECT_TRUE(f.exact);
    }
}

// An analyser file into a new table, headless: the rows printed once they are on disk.
TEST(ImportCommand, ImportsIntoANewOrEmptyTableAndRefusesWhatTheWindowRefuses) {
    TempProgramFolder folder;
    const QString source = folder.file("VELA0001.DBF");
    WriteBytes(source,
               RawDbf(VelaFields(), {VelaRow("2008-03-07 09:05:03"), VelaRow("2008-03-07 09:05:13"),
                                     VelaRow("2008-03-07 09:06:13")}));
    const QString table = folder.file("IMPORT.DBF");
    const CliRun r = Cli({"import", source, table});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    const QList<QByteArray> lines = r.out.split('\n');
    ASSERT_EQ(lines.size(), 4) << r.out.constData();
    EXPECT_TRUE(lines[0].startsWith("1\t07.03.2008 09:05:03\t0\t")) << lines[0].constData();
    EXPECT_TRUE(lines[2].startsWith("3\t07.03.2008 09:06:13\t60\t")) << lines[2].constData();
    EXPECT_EQ(TableRows(table), lines.mid(0, 3));
    const ForeignRead f = ReadForeign(table);
    EXPECT_TRUE(f.exact);
    EXPECT_EQ(f.FirstFields(10), (QList<QByteArray>{"1", "2", "3"}));

    // A table with rows: the window's rule.
    const CliRun again = Cli({"import", source, table});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_TRUE(again.err.contains("leere Tabelle")) << again.err.constData();
    EXPECT_EQ(TableRows(table).size(), 3);

    // Damaged or foreign files: the reason, exit code 2, and no table made for them.
    QByteArray shifted = RawDbf(VelaFields(), {VelaRow("2008-03-07 09:05:03")});
    shifted[8] = char(shifted[8] + 1);
    struct Bad {
        const char* name;
        QByteArray bytes;
        const char* reason;
    };
    for (const Bad& b : std::vector<Bad>{
             {"0 bytes", QByteArray(), "empty"},
             {"cut mid-row", RawDbf(VelaFields(), {VelaRow("2008-03-07 09:05:03")}).left(600),
              "complete rows"},
             {"no analyser fields", RawDbf({{"NAME", 'C', 10}}, {"x"}), "TIME is missing"},
             {"header length one byte too large", shifted, "header length"},
         }) {
        SCOPED_TRACE(b.name);
        WriteBytes(source, b.bytes);
        const QString fresh = folder.file("FRESH.DBF");
        const CliRun bad = Cli({"import", source, fresh});
        EXPECT_EQ(bad.exitCode, 2);
        EXPECT_TRUE(bad.err.contains(b.reason)) << bad.err.constData();
        EXPECT_TRUE(bad.out.isEmpty());
        EXPECT_FALSE(QFileInfo::exists(fresh));
    }
    EXPECT_EQ(Cli({"import", source}).exitCode, 2);
    EXPECT_TRUE(Cli({"--help"}).out.contains("Command import:"));
}

// A killed import leaves its rows after the count: the table is read-only until repair keeps
// them; a new import goes into a new table.
TEST(ImportCommand, WhatAKilledImportLeavesIsRepairedNotOverwritten) {
    TempProgramFolder folder;
    const QString table = folder.file("IMPORT.DBF");
    CreateTableFromTemplate(table);
    const pid_t child = fork();
    if (child == 0) { // the import's bulk write, ended as by kill -9
        DbfTable t;
        t.OpenPath(table);
        t.BeginBulk();
        for (int i = 1; i <= 4; ++i) {
            t.Append();
            t.SetInt("NUMMER", i);
            t.Post();
        }
        _exit(0);
    }
    waitpid(child, nullptr, 0);
    const QString source = folder.file("VELA0001.DBF");
    WriteBytes(source, RawDbf(VelaFields(), {VelaRow("2008-03-07 09:05:03")}));
    const QByteArray left = ReadBytes(table);
    const CliRun r = Cli({"import", source, table});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("kurim-cli repair")) << r.err.constData();
    EXPECT_EQ(ReadBytes(table), left);
    EXPECT_EQ(Cli({"repair", table}).exitCode, 0);
    EXPECT_EQ(ReadForeign(table).FirstFields(10), (QList<QByteArray>{"1", "2", "3", "4"}));
}

class TableCommands : public ::testing::Test {
protected:
    TempProgramFolder folder{false};
    QString path = folder.file("Kessel.dbf");
    void SetUp() override {
        CreateMeasurementTemplate(path);
        DbfTable t;
        t.OpenPath(path);
        auto add = [&](int n, double o2, const char* unit) {
            t.Append();
            t.SetInt("NUMMER", n);
            t.SetText("ZEIT", "07.03.2008 09:05:03");
            t.SetInt("DAUER", 10);
            if (o2 >= 0) t.SetDouble("O2", o2);
            t.SetText("EinheitTox", unit);
            t.Post();
        };
        add(1, 20.94, "ppm");
        add(2, -1, "mg/m3");
        add(3, 3.5, "ppm");
        t.GoToPosition(2);
        t.Delete();
    }
};

TEST_F(TableCommands, TablePrintsVersionCountAndRows) {
    const CliRun r = Cli({"table", folder.file("KESSEL.DBF")});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    const QList<QByteArray> lines = r.out.split('\n');
    ASSERT_EQ(lines.size(), 5); // version, rows, two rows, the empty rest
    EXPECT_EQ(lines[0], "Version\t4");
    EXPECT_EQ(lines[1], "Rows\t2");
    EXPECT_EQ(lines[2], "1\t07.03.2008 09:05:03\t10\t20,94\t\t\t\t\t\t\t\t\t\t\t\t\tppm\t");
    EXPECT_EQ(lines[3], "2\t07.03.2008 09:05:03\t10" + QByteArray(13, '\t') + "\tmg/m3\t");

    EXPECT_EQ(Cli({"table"}).exitCode, 2);
    const CliRun missing = Cli({"table", folder.file("none.dbf")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.err.contains("not found"));
}

TEST_F(TableCommands, DamagedTableIsReadWithAWarningAndRepairedWithABackup) {
    QByteArray bytes = ReadBytes(path);
    bytes[4] = char(bytes[4] + 2); // two rows more counted than the file holds
    WriteBytes(path, bytes);
    const CliRun read = Cli({"table", path});
    EXPECT_EQ(read.exitCode, 0);
    EXPECT_TRUE(read.err.contains("kurim-cli repair")) << read.err.constData();
    EXPECT_TRUE(read.out.contains("Rows\t2"));

    const CliRun repair = Cli({"repair", path});
    EXPECT_EQ(repair.exitCode, 0) << repair.err.constData();
    EXPECT_TRUE(repair.out.contains(".bak")) << repair.out.constData();
    EXPECT_TRUE(repair.out.contains("set to the 3 complete rows")) << repair.out.constData();
    EXPECT_EQ(ReadBytes(path + ".bak"), bytes);
    EXPECT_EQ(Cli({"table", path}).err, QByteArray());

    const QString garbage = folder.file("G.DBF");
    WriteBytes(garbage, QByteArray(100, 'x'));
    const CliRun refused = Cli({"repair", garbage});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.contains("not a dBASE table"));
    EXPECT_EQ(ReadBytes(garbage), QByteArray(100, 'x'));
}

TEST_F(TableCommands, ExportCsvOpensInASpreadsheet) {
    const CliRun r = Cli({"export-csv", path});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    const QByteArray header = "\xEF\xBB\xBFNUMMER;ZEIT;DAUER;O2;CO2;CO;NO;NO2;SO2;NOX;TL;TG;P;"
                              "LAMBDA;ETA;QA;EinheitTox;BezugO2\r\n";
    EXPECT_EQ(r.out, header + "1;07.03.2008 09:05:03;10;20,94;;;;;;;;;;;;;ppm;\r\n" +
                         "2;07.03.2008 09:05:03;10;;;;;;;;;;;;;;mg/m3;\r\n");

    const QString out = folder.file("out.csv");
    EXPECT_EQ(Cli({"export-csv", path, out}).exitCode, 0);
    EXPECT_EQ(ReadBytes(out), r.out);

    // Texts with umlauts, semicolons and quotes stay in their cell.
    const QString other = folder.file("t.dbf");
    WriteBytes(other, RawDbf({{"NAME", 'C', 12}}, {QByteArray("K\xfc;\"S\"")}));
    EXPECT_EQ(Cli({"export-csv", other}).out, "\xEF\xBB\xBFNAME\r\n\"K\xC3\xBC;\"\"S\"\"\"\r\n");

    // A damaged table: non-zero, the reason, and no output file.
    WriteBytes(other, QByteArray(40, '\x03'));
    const QString none = folder.file("none.csv");
    const CliRun bad = Cli({"export-csv", other, none});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_FALSE(bad.err.isEmpty());
    EXPECT_FALSE(QFile::exists(none));
}

} // namespace
