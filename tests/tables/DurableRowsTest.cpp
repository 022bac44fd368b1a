// Rows reported written survive what happens around the table: a full file system, a second
// writer, a removed or replaced file, a writer killed while it held the lock, damaged tables.
// The file is checked byte by byte and through shapelib, a reader independent of the layer.
#include "TableTestSupport.h"
#include "app/DialogHook.h"
#include "app/Values.h"
#include "support/TestSupport.h"
#include "tables/DbfFile.h"
#include "tables/MeasurementTable.h"
#include "tables/Recorder.h"
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <csignal>
#include <gtest/gtest.h>
#include <shapefil.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The header's count, and whether the file is exactly header + rows + end byte.
struct OnDisk {
    int counted = 0;
    bool exact = false;
};
OnDisk Inspect(const QString& path) {
    const QByteArray b = ReadBytes(path);
    OnDisk d;
    if (b.size() < 12) return d;
    const auto* u = reinterpret_cast<const uchar*>(b.constData());
    d.counted = int(u[4] | u[5] << 8 | u[6] << 16 | u[7] << 24);
    const int header = u[8] | u[9] << 8, record = u[10] | u[11] << 8;
    d.exact = b.size() == header + qint64(d.counted) * record + 1 && b.endsWith('\x1a');
    return d;
}

// NUMMER of every row as shapelib reads the file.
QList<int> NumbersByShapelib(const QString& path) {
    QList<int> numbers;
    DBFHandle h = DBFOpen(QFile::encodeName(path).constData(), "rb");
    if (!h) return {-1};
    const int field = DBFGetFieldIndex(h, "NUMMER");
    for (int i = 0; i < DBFGetRecordCount(h); ++i)
        numbers << DBFReadIntegerAttribute(h, i, field);
    DBFClose(h);
    return numbers;
}

class DurableRows : public RecordingTest {
protected:
    int RecordRows(Recorder& r, int rows) {
        int written = 0;
        for (int i = 0; i < rows; ++i)
            written += Tick(r) == Recorder::TickOutcome::RowWritten;
        return written;
    }
};

// A file-size limit stands for the full disk: the write of a row stops part way, as it does on
// a full file system, and the process is not killed (SIGXFSZ ignored).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old_);
        old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lim = old_;
        lim.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lim);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, old_handler_);
    }

private:
    rlimit old_{};
    void (*old_handler_)(int) = nullptr;
};

TEST_F(DurableRows, FullDiskKeepsEveryReportedRowAndStartGoesOnInTheSameTable) {
    DbfTable table;
    table.OpenPath(path);
    Recorder recorder(table);
    recorder.Start(1, 0);
    ASSERT_EQ(RecordRows(recorder, 3), 3);
    const qint64 size = QFileInfo(path).size();
    int reported = 3;
    {
        // Room for two more rows and half of the third.
        FileSizeLimit limit(rlim_t(size + 2 * 214 + 100));
        try {
            for (int i = 0; i < 10; ++i)
                reported += Tick(recorder) == Recorder::TickOutcome::RowWritten;
            ADD_FAILURE() << "the full disk went unnoticed";
        } catch (const TableError& e) {
            EXPECT_EQ(e.message, tmFileTooLarge) << e.what();
            EXPECT_TRUE(e.args.value(0).endsWith("MESSUNG.DBF"));
        }
    }
    EXPECT_FALSE(recorder.Recording());
    EXPECT_EQ(reported, 5);
    EXPECT_EQ(table.RecordCount(), 5); // the layer knows what the file holds
    const OnDisk disk = Inspect(path);
    EXPECT_EQ(disk.counted, 5);
    EXPECT_TRUE(disk.exact); // the part of the failed row is cut off, the end byte is back
    EXPECT_EQ(NumbersByShapelib(path), (QList<int>{1, 2, 3, 4, 5}));

    // Space freed: START goes on in the same table, with the next number.
    recorder.Start(1, 0);
    EXPECT_EQ(RecordRows(recorder, 2), 2);
    recorder.Stop();
    EXPECT_EQ(NumbersByShapelib(path), (QList<int>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_TRUE(Inspect(path).exact);
}

TEST_F(DurableRows, SecondWriterIsRefusedAndALateWriterAppendsAfterTheOthers) {
    DbfTable first, second, idle;
    first.OpenPath(path);
    second.OpenPath(path);
    idle.OpenPath(path); // a window opened before the others wrote
    Recorder one(first), two(second);
    one.Start(1, 0);
    try {
        two.Start(1, 0);
        ADD_FAILURE() << "two writers at once";
    } catch (const TableError& e) {
        EXPECT_EQ(e.message, tmLocked);
        // The holder is named by its command where /proc/locks tells it.
        EXPECT_EQ(e.args.value(1),
                  "\"" + QFileInfo("/proc/self/exe").canonicalFilePath().section('/', -1).left(15) +
                      "\"");
    }
    EXPECT_FALSE(two.Recording());
    idle.Append(); // a grid edit while a recording writes
    idle.SetInt("NUMMER", 99);
    EXPECT_THROW(idle.Post(), TableError);
    EXPECT_EQ(RecordRows(one, 3), 3); // the first goes on
    one.Stop();

    // The idle table still believes the table is empty; its recording appends after row 3.
    EXPECT_EQ(idle.RecordCount(), 0);
    Recorder late(idle);
    late.Start(1, 0);
    EXPECT_EQ(late.RowNumber(), 3);
    EXPECT_EQ(RecordRows(late, 2), 2);
    late.Stop();
    EXPECT_EQ(NumbersByShapelib(path), (QList<int>{1, 2, 3, 4, 5}));

    // A reader that never writes sees the new rows on its next look at the header.
    EXPECT_EQ(second.Refresh(), 5);
}

TEST_F(DurableRows, LockOfAKilledWriterIsFreeAtOnce) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const QByteArray name = QFile::encodeName(path);
    const pid_t child = fork();
    if (child == 0) {
        const int fd = open(name.constData(), O_RDWR);
        const char ok = fd >= 0 && flock(fd, LOCK_EX) == 0 ? '1' : '0';
        (void)!write(ready[1], &ok, 1);
        pause();
        _exit(0);
    }
    char ok = 0;
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, '1');
    DbfTable table;
    table.OpenPath(path);
    EXPECT_THROW(table.BeginWrite(), TableError);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    EXPECT_NO_THROW(table.BeginWrite());
    table.EndWrite();
    close(ready[0]);
    close(ready[1]);
}

TEST_F(DurableRows, RemovedOrReplacedTableStopsTheRecording) {
    for (const bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "replaced" : "removed");
        CreateMeasurementTemplate(path);
        DbfTable table;
        table.OpenPath(path);
        Recorder recorder(table);
        recorder.Start(1, 0);
        ASSERT_EQ(RecordRows(recorder, 2), 2);
        if (replace) { // the way an editor saves: a new file renamed over the old one
            CreateMeasurementTemplate(path + ".new");
            ASSERT_EQ(std::rename(QFile::encodeName(path + ".new").constData(),
                                  QFile::encodeName(path).constData()),
                      0);
        } else {
            ASSERT_TRUE(QFile::remove(path));
        }
        try {
            Tick(recorder);
            ADD_FAILURE() << "a row was reported into a file that is gone";
        } catch (const TableError& e) {
            EXPECT_EQ(e.message, tmGone) << e.what();
        }
        EXPECT_FALSE(recorder.Recording());
        EXPECT_EQ(recorder.RowNumber(), 2);
    }
}

TEST_F(DurableRows, DamagedTablesOpenReadOnlyAndRepairRestoresThemWithABackup) {
    const std::vector<RawField> fields = {{"NUMMER", 'N', 4}, {"ZEIT", 'C', 19}};
    auto row = [](int n) { return QByteArray::number(n).rightJustified(4) + "x"; };
    const QByteArray whole = RawDbf(fields, {row(1), row(2), row(3)}); // 24-byte rows
    const QByteArray rows = whole.left(whole.size() - 1);              // without the end byte
    auto counting = [](QByteArray b, int n) {
        b[4] = char(n);
        return b;
    };
    struct Case {
        const char* name;
        QByteArray bytes;
        bool readOnly;
        int rows;     // readable rows
        bool repairs; // repair changes something
    };
    const std::vector<Case> cases = {
        {"end byte only", whole, false, 3, false},
        {"no end byte", rows, false, 3, true},
        {"partial row after the counted ones", rows + "  5 part", false, 3, true},
        {"count beyond the rows", counting(whole, 5), true, 3, true},
        {"count beyond, row cut", counting(rows.left(rows.size() - 7), 3), true, 2, true},
        {"huge count", counting(whole, 0x7f).replace(7, 1, "\x7f"), true, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString p = folder.file("D.DBF");
        QFile::remove(p + ".bak");
        QFile::remove(p + ".bak.1");
        WriteBytes(p, c.bytes);
        {
            DbfTable t;
            t.OpenPath(p);
            EXPECT_EQ(t.ReadOnly(), c.readOnly);
            EXPECT_EQ(t.RecordCount(), c.rows);
            if (c.readOnly) {
                EXPECT_TRUE(t.Damage().contains("kurim-cli repair"));
                try {
                    t.BeginWrite();
                    ADD_FAILURE() << "recording into a damaged table";
                } catch (const TableError& e) {
                    EXPECT_EQ(e.message, tmNeedsRepair);
                }
            }
        }
        if (!c.readOnly) { // a partial row is not damage: the next row overwrites it
            DbfTable t;
            t.OpenPath(p);
            t.Append();
            t.SetInt("NUMMER", 4);
            t.Post();
            EXPECT_EQ(Inspect(p).counted, 4);
            EXPECT_TRUE(Inspect(p).exact);
            WriteBytes(p, c.bytes);
        }
        const RepairResult r = RepairTable(p);
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        EXPECT_EQ(!r.steps.isEmpty(), c.repairs) << r.steps.join('|').toStdString();
        if (c.repairs) {
            EXPECT_EQ(r.backup, p + ".bak");
            EXPECT_EQ(ReadBytes(p + ".bak"), c.bytes);
        }
        EXPECT_EQ(Inspect(p).counted, c.rows);
        EXPECT_TRUE(Inspect(p).exact);
        DbfTable t;
        t.OpenPath(p);
        EXPECT_FALSE(t.ReadOnly());
        EXPECT_EQ(t.RecordCount(), c.rows);
    }
    // A second repair keeps the first copy.
    WriteBytes(folder.file("D.DBF"), counting(whole, 4));
    EXPECT_EQ(RepairTable(folder.file("D.DBF")).backup, folder.file("D.DBF.bak.1"));
    // A header that cannot be read changes nothing and makes no copy.
    const QByteArray garbage = "not a table at all, but long enough for a header........";
    WriteBytes(folder.file("G.DBF"), garbage);
    const RepairResult bad = RepairTable(folder.file("G.DBF"));
    EXPECT_FALSE(bad.ok);
    EXPECT_TRUE(bad.error.contains("not a dBASE table"));
    EXPECT_EQ(ReadBytes(folder.file("G.DBF")), garbage);
    EXPECT_FALSE(QFileInfo::exists(folder.file("G.DBF.bak")));
}

TEST_F(DurableRows, PathsThatAreNoTableFileAreRefusedWithoutWaiting) {
    const QString fifo = folder.file("FIFO.DBF");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QDir().mkdir(folder.file("FOLDER.DBF"));
    for (const QString& p : {fifo, folder.file("FOLDER.DBF"), QString("/dev/null")}) {
        SCOPED_TRACE(p.toStdString());
        DbfTable t;
        try {
            t.OpenPath(p); // a FIFO must not wait for a writer
            ADD_FAILURE() << "opened";
        } catch (const TableError& e) {
            EXPECT_EQ(e.message, tmNotAFile) << e.what();
        }
        EXPECT_THROW(CreateTableFromTemplate(p), TableError);
    }
}

// A folder that cannot be written: a read-only mount where the test may mount (root, as in CI),
// else a folder without write permission.
TEST_F(DurableRows, NewTableInAFolderThatCannotBeWrittenSaysSo) {
    const QString ro = folder.file("ro");
    QDir().mkdir(ro);
    const QByteArray name = QFile::encodeName(ro);
    const bool mounted = mount("kurim-ro", name.constData(), "tmpfs", MS_RDONLY, "size=64k") == 0;
    if (!mounted && geteuid() == 0) GTEST_SKIP() << "root without a read-only mount";
    if (!mounted) chmod(name.constData(), 0555);
    try {
        CreateTableFromTemplate(ro + "/NEU.DBF");
        ADD_FAILURE() << "created";
    } catch (const TableError& e) {
        EXPECT_EQ(e.message, tmFolderNotWritable) << e.what();
        EXPECT_FALSE(TableError(e).TextIn(TableMessageDefaults()).contains("nicht gefunden"));
    }
    if (mounted) umount(name.constData());
    chmod(name.constData(), 0755);
}

TEST_F(DurableRows, NewTablesNameWindows1252UnlessTheTemplateNamesAnother) {
    const QString templ = folder.file("file.new");
    for (const auto& [templateByte, want] :
         {std::pair{0, 3}, std::pair{3, 3}, std::pair{0x57, 0x57}}) {
        QByteArray bytes = ReadBytes(templ);
        bytes[29] = char(templateByte);
        WriteBytes(templ, bytes);
        const QString target = folder.file(QString("N%1.DBF").arg(templateByte));
        CreateTableFromTemplate(target);
        EXPECT_EQ(uchar(ReadBytes(target)[29]), want) << templateByte;
    }
    EXPECT_EQ(uchar(ReadBytes(SourceDir() + "data/file.new")[29]), 0x03);
    // The delivered profile table as well (its text has "°C"); it is written by
    // "kurim-cli profiles --create" from its source.
    EXPECT_EQ(uchar(ReadBytes(SourceDir() + "data/Profile.ADT")[29]), 0x03);
    EXPECT_EQ(uchar(ReadBytes(path)[29]), 0x03); // created by the layer itself
}

TEST_F(DurableRows, AValueTooWideIsNotedOncePerFieldAndRecording) {
    DbfTable table;
    table.OpenPath(path);
    Recorder recorder(table);
    QStringList notes;
    recorder.OnNote = [&](const DbfTable::WriteNote& n) { notes << table.Field(n.field).name; };
    CurrentValues.Values[mvCO] = 1e15; // CO is N 12,1
    recorder.Start(1, 0);
    RecordRows(recorder, 3);
    EXPECT_EQ(notes, QStringList{"CO"});
    EXPECT_TRUE(table.IsNull("CO"));
    EXPECT_FALSE(table.IsNull("O2"));
    recorder.Stop();
    recorder.Start(1, 0); // a new recording names it again
    RecordRows(recorder, 1);
    EXPECT_EQ(notes.size(), 2);
}

} // namespace
