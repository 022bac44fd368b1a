// What is a row, decided once for opening, appending and repair, and what a second fault, a second
// party or a race does to the rows: a sync that fails after the count was written, a count that
// goes back, a table replaced while its row is written, two creators of one new table, a header
// longer than its descriptors. Every result is read again by ReadForeign, a reader that knows
// nothing of the table layer.
#include "TableTestSupport.h"
#include "app/Sampler.h"
#include "app/DialogHook.h"
#include "app/Values.h"
#include "support/TestSupport.h"
#include "tables/DbfFile.h"
#include "tables/MeasurementTable.h"
#include "tables/Recorder.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The syncs of the table layer, counted from 1; the ones in `failing` fail with `error`, and
// `during` runs at the sync numbered `duringCall` (something another program does meanwhile).
struct SyncScript {
    std::set<int> failing;
    int error = EIO;
    int duringCall = 0;
    std::function<void()> during;
    int calls = 0;
};
SyncScript* script = nullptr;
int ScriptedSync(int fd) {
    const int call = ++script->calls;
    if (call == script->duringCall && script->during) script->during();
    if (script->failing.count(call)) return script->error;
    return fdatasync(fd) == 0 ? 0 : errno;
}
struct ScriptedSyncs {
    explicit ScriptedSyncs(SyncScript& s) {
        script = &s;
        SetDbfSyncFunction(ScriptedSync);
    }
    ~ScriptedSyncs() {
        SetDbfSyncFunction(nullptr);
        script = nullptr;
    }
};

QByteArray Table(int rows, qint64 count);

int lockError = 0;
int RefusingLock(int) {
    return lockError;
}

class SecondFaults : public RecordingTest {
protected:
    SecondFaults() { now = QDateTime(QDate(2026, 12, 13), QTime(16, 13, 0)); }
    bool Row(Recorder& r) { return Tick(r) == Recorder::TickOutcome::RowWritten; }
    // NUMMER of the counted rows as the foreign reader reads them; empty when it refuses.
    QList<QByteArray> Numbers() {
        const ForeignRead f = ReadForeign(path);
        if (!f.error.isEmpty()) return {f.error.toUtf8()};
        return f.FirstFields(10);
    }
};

QList<QByteArray> Seq(int from, int to) {
    QList<QByteArray> out;
    for (int i = from; i <= to; ++i)
        out << QByteArray::number(i);
    return out;
}

TEST_F(SecondFaults, AFailedSyncTakesTheRowBackAndStartGoesOnWithoutRepair) {
    struct Case {
        const char* name;
        std::set<int> failing; // 1: the row's sync, 2: the count's, 3 and 4: those of the undo
        int error;
        int message;
        bool stopsWrites; // the undo failed as well
    };
    const std::vector<Case> cases = {
        {"row's sync, EIO", {1}, EIO, tmIoError, false},
        {"count's sync, EIO", {2}, EIO, tmIoError, false},
        {"count's sync, ENOSPC", {2}, ENOSPC, tmDiskFull, false},
        {"count's sync, then the count set back", {2, 3}, EIO, tmCutBackFailed, true},
        {"count's sync, then the cut", {2, 4}, EIO, tmCutBackFailed, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CreateMeasurementTemplate(path);
        DbfTable table;
        table.OpenPath(path);
        Recorder recorder(table);
        recorder.Start(1, 0);
        ASSERT_TRUE(Row(recorder) && Row(recorder) && Row(recorder));
        {
            SyncScript s;
            s.failing = c.failing;
            s.error = c.error;
            ScriptedSyncs syncs(s);
            try {
                Row(recorder);
                ADD_FAILURE() << "a row reported although its sync failed";
            } catch (const TableError& e) {
                EXPECT_EQ(e.message, c.message) << e.what();
                EXPECT_FALSE(e.TextIn(TableMessageDefaults()).contains(QRegularExpression("%\\d")));
            }
        }
        EXPECT_FALSE(recorder.Recording());
        EXPECT_EQ(recorder.RowNumber(), 3);
        const ForeignRead f = ReadForeign(path);
        EXPECT_TRUE(f.error.isEmpty()) << f.error.toStdString();
        EXPECT_EQ(f.FirstFields(10), Seq(1, 3));
        if (c.stopsWrites) {
            EXPECT_TRUE(table.ReadOnly());
            try {
                recorder.Start(1, 0);
                ADD_FAILURE() << "a table whose failed write could not be undone is written again";
            } catch (const TableError& e) {
                EXPECT_EQ(e.message, tmCutBackFailed) << e.what();
            }
            continue;
        }
        EXPECT_TRUE(f.exact);
        EXPECT_EQ(f.byStream, f.byCount); // nothing of the row taken back is left
        // START again: the same table object and a new one go on without repair.
        recorder.Start(1, 0);
        EXPECT_TRUE(Row(recorder));
        recorder.Stop();
        DbfTable fresh;
        fresh.OpenPath(path);
        EXPECT_FALSE(fresh.ReadOnly());
        Recorder again(fresh);
        again.Start(1, 0);
        EXPECT_TRUE(Row(again));
        again.Stop();
        EXPECT_EQ(Numbers(), Seq(1, 5));
        EXPECT_TRUE(ReadForeign(path).exact);
    }
}

// A real full disk: a small tmpfs where the test may mount one (root, as in CI).
TEST_F(SecondFaults, ARealFullDiskKeepsCountAndRowsInStep) {
    const QString small = folder.file("small");
    QDir().mkdir(small);
    const QByteArray name = QFile::encodeName(small);
    if (mount("kurim-full", name.constData(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "no tmpfs can be mounted here (needs root): " << strerror(errno);
    path = small + "/MESSUNG.DBF";
    CreateMeasurementTemplate(path);
    int reported = 0;
    {
        DbfTable table;
        table.OpenPath(path);
        Recorder recorder(table);
        recorder.Start(1, 0);
        try {
            for (int i = 0; i < 1000; ++i)
                reported += Row(recorder);
            ADD_FAILURE() << "the full disk went unnoticed";
        } catch (const TableError& e) {
            EXPECT_EQ(e.message, tmDiskFull) << e.what();
        }
    }
    EXPECT_GT(reported, 100);
    const ForeignRead f = ReadForeign(path);
    EXPECT_TRUE(f.error.isEmpty()) << f.error.toStdString();
    EXPECT_EQ(f.FirstFields(10), Seq(1, reported));
    EXPECT_EQ(f.byStream, f.byCount);
    umount(name.constData());
}

// A table seen through a read-only bind mount: shown, never written, not even by repair.
TEST_F(SecondFaults, ATableOnAReadOnlyBindMountIsReadAndNeverWritten) {
    const QString rw = folder.file("rw"), ro = folder.file("ro");
    QDir().mkdir(rw);
    QDir().mkdir(ro);
    const QByteArray rwName = QFile::encodeName(rw), roName = QFile::encodeName(ro);
    if (mount("kurim-rw", rwName.constData(), "tmpfs", 0, "size=256k") != 0)
        GTEST_SKIP() << "no tmpfs can be mounted here (needs root): " << strerror(errno);
    WriteBytes(rw + "/T.DBF", Table(3, 5)); // damaged too: repair would want to change it
    const bool bound =
        mount(rwName.constData(), roName.constData(), nullptr, MS_BIND, nullptr) == 0 &&
        mount(nullptr, roName.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
    if (bound) {
        const QString p = ro + "/T.DBF";
        DbfTable t;
        t.OpenPath(p);
        EXPECT_TRUE(t.ReadOnly());
        EXPECT_EQ(t.RecordCount(), 3);
        t.Close();
        const RepairResult r = RepairTable(p);
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.error.contains("Read-only")) << r.error.toStdString();
        EXPECT_EQ(ReadBytes(p), Table(3, 5));
        EXPECT_EQ(QDir(rw).entryList(QDir::Files), QStringList{"T.DBF"});
        umount(roName.constData());
    }
    umount(rwName.constData());
    if (!bound) GTEST_SKIP() << "no read-only bind mount here";
}

TEST_F(SecondFaults, ACountThatGoesBackStopsTheRecordingWithoutOverwriting) {
    DbfTable table;
    table.OpenPath(path);
    Recorder recorder(table);
    recorder.Start(1, 0);
    ASSERT_TRUE(Row(recorder) && Row(recorder) && Row(recorder));
    // Another program, without the lock, writes its older count.
    QByteArray bytes = ReadBytes(path);
    bytes[4] = 1;
    WriteBytes(path, bytes);
    try {
        Row(recorder);
        ADD_FAILURE() << "appended at a count that went back";
    } catch (const TableError& e) {
        EXPECT_EQ(e.message, tmCountWentBack) << e.what();
        EXPECT_EQ(e.args.value(1), "1");
        EXPECT_EQ(e.args.value(2), "3");
    }
    EXPECT_FALSE(recorder.Recording());
    EXPECT_EQ(ReadBytes(path), bytes); // rows 2 and 3 are still there
    DbfTable reader;
    reader.OpenPath(path);
    EXPECT_TRUE(reader.ReadOnly()); // two rows after the count
    ASSERT_TRUE(RepairTable(path).ok);
    EXPECT_EQ(Numbers(), Seq(1, 3));
}

TEST_F(SecondFaults, ATableReplacedWhileItsRowIsWrittenGetsNoRowReported) {
    DbfTable table;
    table.OpenPath(path);
    Recorder recorder(table);
    recorder.Start(1, 0);
    ASSERT_TRUE(Row(recorder));
    const QString other = folder.file("OTHER.DBF");
    CreateMeasurementTemplate(other);
    SyncScript s;
    s.duringCall = 2; // while the count is synced, another program renames its table over it
    s.during = [&] {
        std::rename(QFile::encodeName(other).constData(), QFile::encodeName(path).constData());
    };
    {
        ScriptedSyncs syncs(s);
        try {
            Row(recorder);
            ADD_FAILURE() << "a row reported that is only in the removed file";
        } catch (const TableError& e) {
            EXPECT_EQ(e.message, tmGone) << e.what();
        }
    }
    EXPECT_EQ(recorder.RowNumber(), 1);
    EXPECT_EQ(ReadForeign(path).counted, 0); // the table there now is untouched
}

TEST_F(SecondFaults, ANewTableNeverReplacesOneMadeMeanwhile) {
    const QString target = folder.file("NEU.DBF");
    EXPECT_TRUE(CreateTableFromTemplate(target));
    DbfTable first;
    first.OpenPath(target);
    first.Append();
    first.SetInt("NUMMER", 1);
    first.Post();
    const QByteArray withRow = ReadBytes(target);
    // The second creator comes late: the first table and its row stay, and are opened.
    EXPECT_FALSE(CreateTableFromTemplate(target));
    EXPECT_EQ(ReadBytes(target), withRow);
    // Nothing is left under a temporary name.
    EXPECT_EQ(
        QDir(folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).filter("NEU"),
        QStringList{"NEU.DBF"});
    // The user agreed to overwrite it.
    EXPECT_TRUE(CreateTableFromTemplate(target, true));
    EXPECT_EQ(ReadForeign(target).counted, 0);
}

int NoReplaceFlag(const char*, const char*) {
    return EINVAL;
}

// Where the file system refuses RENAME_NOREPLACE (NFS), link and unlink put the table in place,
// still without replacing.
TEST_F(SecondFaults, WithoutTheNoReplaceFlagNewTablesAreLinkedInPlace) {
    SetDbfRenameFunction(NoReplaceFlag);
    const QString target = folder.file("NEU.DBF");
    EXPECT_TRUE(CreateTableFromTemplate(target));
    WriteBytes(path, "a table made meanwhile");
    EXPECT_FALSE(CreateTableFromTemplate(path));
    EXPECT_EQ(ReadBytes(path), "a table made meanwhile");
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).filter("-"), QStringList());
    EXPECT_EQ(ReadForeign(target).counted, 0);
    EXPECT_TRUE(ReadForeign(target).exact);
    SetDbfRenameFunction(nullptr);
}

TEST_F(SecondFaults, AFileSystemWithoutLocksIsNamedAndWrittenOnlyWhenAgreed) {
    for (const int error : {ENOLCK, EOPNOTSUPP}) {
        lockError = error;
        SetDbfLockFunction(RefusingLock);
        DbfTable table;
        table.OpenPath(path);
        Recorder recorder(table);
        try {
            recorder.Start(1, 0);
            ADD_FAILURE() << "recorded without the lock unasked";
        } catch (const TableError& e) {
            EXPECT_EQ(e.message, tmNoLocks) << e.what();
            EXPECT_TRUE(e.TextIn(TableMessageDefaults()).contains("keine Sperren setzen"));
            EXPECT_FALSE(e.TextIn(TableMessageDefaults()).contains("anderen Programm"));
        }
        table.SetWriteWithoutLock(true);
        recorder.Start(1, 0);
        EXPECT_TRUE(Row(recorder));
        recorder.Stop();
        SetDbfLockFunction(nullptr);
    }
    EXPECT_EQ(Numbers(), Seq(1, 2));
}

// --- Rows as every reader and repair see them ---------------------------------------------------

const std::vector<RawField> kFields = {{"NUMMER", 'N', 4}, {"ZEIT", 'C', 19}}; // 24-byte records

QByteArray Rec(int n) {
    return " " + QByteArray::number(n).rightJustified(4) + QByteArray("13.12.2026 16:13:0") +
           QByteArray::number(n % 10);
}
QByteArray Table(int rows, qint64 count) {
    std::vector<QByteArray> r;
    for (int i = 1; i <= rows; ++i)
        r.push_back(Rec(i).mid(1));
    QByteArray b = RawDbf(kFields, r);
    for (int i = 0; i < 4; ++i)
        b[4 + i] = char(count >> (8 * i));
    return b;
}
QByteArray WithoutEnd(QByteArray b) {
    b.chop(1);
    return b;
}

TEST(Rows, OpenAppendAndRepairAgreeOnEveryShape) {
    TempProgramFolder folder(false);
    QByteArray badFlag = Table(7, 7);
    badFlag[97 + 4 * 24] = 'X'; // the fifth record (header 97 bytes, records 24)
    struct Case {
        const char* name;
        QByteArray bytes;
        int message;         // the damage found at opening; -1: none
        int rows;            // what KURIM shows
        int kept;            // what repair keeps
        const char* leftOut; // what repair reports left out; empty: nothing
    };
    const std::vector<Case> cases = {
        {"whole", Table(7, 7), -1, 7, 7, ""},
        {"no end byte", WithoutEnd(Table(7, 7)), -1, 7, 7, ""},
        {"one row after the count", Table(7, 6), -1, 6, 7, ""},
        {"count 4 over 7 rows", Table(7, 4), tmRowsBeyondCount, 4, 7, ""},
        {"count beyond the rows", Table(7, 9), tmCountBeyondRows, 7, 7, ""},
        {"count 2^31", Table(7, qint64(1) << 31), tmCountBeyondRows, 7, 7, ""},
        {"a row after the end byte", Table(7, 7) + Rec(8), -1, 7, 7, "24 bytes after row 7"},
        {"rows after another program's end byte", Table(3, 3) + Rec(4) + Rec(5), -1, 3, 3,
         "48 bytes after row 3"},
        {"a record that is no row", badFlag, tmCountBeyondRows, 4, 4, "73 bytes after row 4"},
        {"part of a row after the count", WithoutEnd(Table(7, 7)) + " 8 13.1", -1, 7, 7,
         "7 bytes after row 7"},
        {"rows of a killed import", Table(5, 0), tmRowsBeyondCount, 0, 5, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString p = folder.file("T.DBF");
        for (const QString& f : QDir(folder.path()).entryList(QDir::Files))
            QFile::remove(folder.file(f));
        WriteBytes(p, c.bytes);
        {
            DbfTable t;
            t.OpenPath(p);
            EXPECT_EQ(t.RecordCount(), c.rows);
            EXPECT_EQ(t.ReadOnly(), c.message >= 0);
            if (c.message >= 0) {
                EXPECT_EQ(t.DamageWarning().message, c.message);
                EXPECT_THROW(t.Append(), TableError);
                try {
                    t.BeginWrite();
                    ADD_FAILURE() << "writing into a damaged table";
                } catch (const TableError& e) {
                    EXPECT_EQ(e.message, tmNeedsRepair);
                }
            }
        }
        EXPECT_EQ(ReadBytes(p), c.bytes);
        const RepairResult r = RepairTable(p);
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        EXPECT_EQ(r.rows, c.kept);
        const QString leftOut = r.steps.filter("left out").join("|");
        if (*c.leftOut)
            EXPECT_TRUE(leftOut.contains(c.leftOut)) << r.steps.join("|").toStdString();
        else
            EXPECT_TRUE(leftOut.isEmpty()) << leftOut.toStdString();
        if (!r.steps.isEmpty()) {
            EXPECT_EQ(ReadBytes(r.backup), c.bytes);
        }
        // KURIM, a reader that trusts the count and one that reads to the end byte agree.
        const ForeignRead f = ReadForeign(p);
        EXPECT_TRUE(f.error.isEmpty()) << f.error.toStdString();
        EXPECT_TRUE(f.exact);
        EXPECT_EQ(f.byStream, f.byCount);
        QList<QByteArray> want;
        for (int i = 1; i <= c.kept; ++i)
            want << Rec(i);
        EXPECT_EQ(f.byCount, want);
        DbfTable t;
        t.OpenPath(p);
        EXPECT_FALSE(t.ReadOnly());
        EXPECT_EQ(t.RecordCount(), c.kept);
        // No backup is left under a temporary name.
        EXPECT_TRUE(QDir(folder.path()).entryList(QDir::Files).filter("-").isEmpty());
    }
}

TEST(Rows, TheOneRowAfterTheCountIsOverwrittenByTheNextAppend) {
    TempProgramFolder folder(false);
    const QString p = folder.file("T.DBF");
    WriteBytes(p, Table(7, 6));
    DbfTable t;
    t.OpenPath(p);
    t.Append();
    t.SetInt("NUMMER", 77);
    t.Post();
    const ForeignRead f = ReadForeign(p);
    EXPECT_TRUE(f.exact);
    EXPECT_EQ(f.FirstFields(4), (QList<QByteArray>{"1", "2", "3", "4", "5", "6", "77"}));
}

TEST(Rows, AKilledBulkWriteLeavesDamageThatRepairKeeps) {
    TempProgramFolder folder;
    const QString p = folder.file("IMPORT.DBF");
    CreateTableFromTemplate(p);
    // What a killed import leaves: a bulk write's rows without their count (no destructor runs).
    const pid_t child = fork();
    if (child == 0) {
        DbfTable t;
        t.OpenPath(p);
        t.BeginBulk();
        for (int i = 1; i <= 5; ++i) {
            t.Append();
            t.SetInt("NUMMER", i);
            t.Post();
        }
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    DbfTable t;
    t.OpenPath(p);
    EXPECT_TRUE(t.ReadOnly());
    EXPECT_EQ(t.DamageWarning().message, tmRowsBeyondCount);
    t.Close();
    const RepairResult r = RepairTable(p);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.rows, 5);
    EXPECT_EQ(ReadForeign(p).FirstFields(10), Seq(1, 5));
}

TEST(Rows, RepairKeepsEveryBackupAndChangesNothingItCannotRead) {
    TempProgramFolder folder(false);
    const QString p = folder.file("T.DBF");
    WriteBytes(p + ".bak", "older backup");
    WriteBytes(p, Table(3, 5));
    const RepairResult r = RepairTable(p);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.backup, p + ".bak.1");
    EXPECT_EQ(ReadBytes(p + ".bak"), "older backup");
    EXPECT_EQ(ReadBytes(p + ".bak.1"), Table(3, 5));
    QByteArray shifted = Table(3, 3);
    shifted[8] = char(shifted[8] + 1); // a header length one byte too large
    WriteBytes(p, shifted);
    const RepairResult bad = RepairTable(p);
    EXPECT_FALSE(bad.ok);
    EXPECT_EQ(ReadBytes(p), shifted);
}

TEST(Rows, AHeaderLengthIsTakenOnlyWithPaddingOrABacklink) {
    TempProgramFolder folder(false);
    QByteArray oneMore = Table(3, 3);
    oneMore[8] = char(oneMore[8] + 1);
    QByteArray firstRowBad = WithHeaderGap(Table(3, 3), QByteArray(8, '\0'));
    firstRowBad[97 + 8] = 'X';
    struct Case {
        const char* name;
        QByteArray bytes;
        bool opens;
    };
    const std::vector<Case> cases = {
        {"one byte too large", oneMore, false},
        {"zeros after the end mark", WithHeaderGap(Table(3, 3), QByteArray(32, '\0')), true},
        {"Visual FoxPro backlink", WithHeaderGap(Table(3, 3), QByteArray(263, '\0'), 0x30), true},
        {"backlink holding a path",
         WithHeaderGap(Table(3, 3), QByteArray("C:\\DATA").leftJustified(263, '\0'), 0x31), true},
        {"263 bytes in a dBASE III header", WithHeaderGap(Table(3, 3), QByteArray(263, 'x')),
         false},
        {"padding, but the first row starts wrong", firstRowBad, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString p = folder.file("H.DBF");
        WriteBytes(p, c.bytes);
        DbfTable t;
        if (!c.opens) {
            try {
                t.OpenPath(p);
                ADD_FAILURE() << "read shifted";
            } catch (const TableError& e) {
                EXPECT_EQ(e.message, tmHeaderLengthWrong) << e.what();
            }
            continue;
        }
        t.OpenPath(p);
        ASSERT_EQ(t.RecordCount(), 3);
        t.Last();
        EXPECT_EQ(t.AsInt("NUMMER"), 3);
        EXPECT_EQ(t.AsText("ZEIT"), "13.12.2026 16:13:03");
    }
}

} // namespace
