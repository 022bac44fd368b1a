// The table layer: names without regard to case, navigation flags, deleted rows, the index and
// its key range, FoxPro integers, values too wide for their field, shared readers, hostile files.
#include "TableTestSupport.h"
#include "support/TestSupport.h"
#include "tables/DbfTable.h"
#include "tables/TableModel.h"
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

// Tests for the dBASE table layer, run through DbfTable, DbfConnection, TableModel and
// CreateDbfFile. Each test writes a file into the fixture's temporary folder, built with RawDbf
// from fields and record bodies or made by CreateDbfFile. It opens the file and checks what
// navigation, reads, writes, index ranges and grid models report. Many tests then reopen the file
// through a second handle, so that only what reached the disk is seen. Refused files must leave
// the handle closed and the bytes unchanged.
const std::vector<RawField> kNumberText = {
    {"NUMMER", 'N', 6}, {"Zeit", 'C', 19}, {"O2", 'N', 6, 2}};

// Builds the 31-byte record body for kNumberText: 6 + 19 + 6 bytes, with the number and O2
// right-justified and the text left-justified. For example, Row(1, "a", "20.90") gives "     1",
// then "a" padded to 19, then " 20.90". Tests put "*" in front of a row to give a deleted row.
QByteArray Row(int n, const char* text, const char* o2) {
    return QByteArray::number(n).rightJustified(6) + QByteArray(text).leftJustified(19) +
           QByteArray(o2).rightJustified(6);
}

// Each test gets its own folder. Make writes the bytes and returns the same path it wrote, so
// tests can open it directly.
class TableLayer : public ::testing::Test {
protected:
    TempProgramFolder folder{false};
    QString Make(const QString& name, const QByteArray& bytes) {
        WriteBytes(folder.file(name), bytes);
        return folder.file(name);
    }
};

// The file on disk is "Messung.dbf" but is asked for as "MESSUNG.DBF". FilePath keeps the spelling
// found on disk. FindField answers -1 for an absent field, while FieldIndex throws. O2 has two
// decimals, so DisplayText gives "20,90" with a comma.
TEST_F(TableLayer, FindsFileAndFieldsWithoutRegardToCase) {
    Make("Messung.dbf", RawDbf(kNumberText, {Row(1, "a", "20.90")}));
    DbfConnection c;
    c.SetFolder(folder.path());
    DbfTable t;
    t.SetConnection(&c);
    t.SetTableName("MESSUNG.DBF");
    t.Open();
    EXPECT_TRUE(c.Connected());
    EXPECT_TRUE(t.FilePath().endsWith("Messung.dbf"));
    EXPECT_EQ(t.FindField("zeit"), 1);
    EXPECT_EQ(t.FindField("QA"), -1); // absent, answered without failing
    EXPECT_THROW(t.FieldIndex("QA"), TableError);
    EXPECT_DOUBLE_EQ(t.AsDouble("o2"), 20.9);
    EXPECT_EQ(t.AsText("ZEIT"), "a");
    EXPECT_EQ(t.DisplayText(2), "20,90");
    EXPECT_THROW(c.SetFolder("/tmp"), TableError); // only while not connected
}

// On an empty table Bof and Eof are both set from the start, and Last changes neither.
TEST_F(TableLayer, NavigationFlagsAndEmptyFields) {
    DbfTable t;
    t.OpenPath(Make("e.dbf", RawDbf(kNumberText, {})));
    EXPECT_TRUE(t.Bof());
    EXPECT_TRUE(t.Eof());
    t.Last();
    EXPECT_TRUE(t.Bof()); // after Last, Bof exactly when empty
    EXPECT_EQ(t.RecordCount(), 0);

    t.OpenPath(Make("f.dbf", RawDbf(kNumberText, {Row(1, "", ""), Row(2, "x", "1.5")})));
    EXPECT_TRUE(t.Bof());
    EXPECT_FALSE(t.Eof());
    // A blank numeric field counts as null and reads as 0. A blank text field reads empty and also
    // counts as null.
    EXPECT_TRUE(t.IsNull("O2"));
    EXPECT_EQ(t.AsDouble("O2"), 0);
    EXPECT_TRUE(t.AsText("ZEIT").isEmpty());
    EXPECT_TRUE(t.IsNull("ZEIT"));
    // With two rows, Last sets Eof and stays on row 2. A further Next keeps row 2 readable instead
    // of leaving the record.
    t.Last();
    EXPECT_TRUE(t.Eof());
    EXPECT_FALSE(t.Bof());
    EXPECT_EQ(t.AsInt("NUMMER"), 2);
    t.Next();
    EXPECT_TRUE(t.Eof());
    EXPECT_EQ(t.AsInt("NUMMER"), 2);
    // The first Prior reaches row 1. The second sets Bof and stays on row 1.
    t.Prior();
    t.Prior();
    EXPECT_TRUE(t.Bof());
    EXPECT_EQ(t.AsInt("NUMMER"), 1);
}

TEST_F(TableLayer, DeletedRowsAreSkippedByReadersCountAndGrid) {
    DbfTable t;
    // Rows 1 and 3 carry the deletion flag, so only 2 and 4 are counted, walked and shown.
    t.OpenPath(Make("d.dbf", RawDbf(kNumberText, {"*" + Row(1, "", "").mid(0), Row(2, "", ""),
                                                  "*" + Row(3, "", ""), Row(4, "", "")})));
    EXPECT_EQ(t.RecordCount(), 2);
    QList<int> seen;
    for (t.First(); !t.Eof(); t.Next())
        seen << t.AsInt("NUMMER");
    EXPECT_EQ(seen, (QList<int>{2, 4}));
    // Columns are chosen by field name. QA does not exist, so its column gives an invalid QVariant
    // instead of failing.
    TableModel model(&t, {{"NUMMER", "Nr."}, {"QA", "QA"}});
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.data(model.index(1, 0)).toString(), "4");
    EXPECT_FALSE(model.data(model.index(1, 1)).isValid()); // absent field: empty column
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "Nr.");

    t.First();
    t.Delete(); // row 2 goes; row 4 becomes current
    EXPECT_EQ(t.AsInt("NUMMER"), 4);
    // The model follows the deletion without being reset by the test. The second handle shows that
    // the flag reached the file.
    EXPECT_EQ(model.rowCount(), 1);
    DbfTable again;
    again.OpenPath(t.FilePath());
    EXPECT_EQ(again.RecordCount(), 1);
}

TEST_F(TableLayer, AppendPostEditCancelAndSharedReader) {
    DbfTable w;
    w.OpenPath(Make("w.dbf", RawDbf(kNumberText, {})));
    DbfTable r;
    // The reader is opened before any row exists. Its count stays at its opening value until
    // Refresh.
    r.SetReadOnly(true);
    r.OpenPath(w.FilePath());
    TableModel model(&r, {{"NUMMER", "Nr."}});
    for (int i = 1; i <= 3; ++i) {
        w.Append();
        w.SetInt("NUMMER", i);
        w.SetText("ZEIT", "07.03.2008 09:05:03");
        w.SetDouble("O2", 20.94);
        w.Post();
    }
    w.Append();
    w.SetInt("NUMMER", 99);
    w.Cancel(); // never written
    EXPECT_EQ(w.RecordCount(), 3);

    EXPECT_EQ(r.RecordCount(), 0);
    EXPECT_EQ(r.Refresh(), 3); // the header already counts every posted row
    EXPECT_EQ(model.rowCount(), 3);
    r.Last();
    EXPECT_EQ(r.AsInt("NUMMER"), 3);
    EXPECT_DOUBLE_EQ(r.AsDouble("O2"), 20.94);
    // A handle opened read-only refuses Append.
    EXPECT_THROW(r.Append(), TableError);

    w.First();
    w.Edit();
    w.SetNull("O2");
    EXPECT_TRUE(w.IsNull("O2")); // the pending value is read while editing
    w.Post();
    r.Refresh();
    r.First();
    EXPECT_TRUE(r.IsNull("O2"));

    // Edits through the grid model.
    TableModel grid(&w, {{"O2", "O2"}});
    // Grid row 1 is the second visible row. The comma text "19,5" is parsed as 19.5, which
    // GoToPosition(1) then confirms through the table.
    EXPECT_TRUE(grid.setData(grid.index(1, 0), "19,5"));
    w.GoToPosition(1);
    EXPECT_DOUBLE_EQ(w.AsDouble("O2"), 19.5);
}

TEST_F(TableLayer, ValueTooWideForItsFieldIsLeftEmptyAndReported) {
    DbfTable t;
    t.OpenPath(Make("n.dbf", RawDbf({{"CO", 'N', 5}, {"O2", 'N', 5, 1}, {"T", 'C', 3}}, {})));
    QStringList notes;
    t.OnWriteNote = [&](const QString& n) { notes << n; };
    t.Append();
    t.SetDouble("CO", 123456); // six digits into five
    t.SetDouble("O2", -0.04);  // rounds to 0.0: no "-0.0"
    t.SetText("T", "abcd");
    t.Post();
    EXPECT_TRUE(t.IsNull("CO"));
    EXPECT_EQ(t.AsText("O2"), "0");
    // The record starts after the 32-byte header, three 32-byte descriptors and the end mark, at
    // offset 129. Skipping the deletion flag gives 130. The expected bytes are CO left blank (5
    // spaces), O2 as "  0.0", and T cut to "abc".
    EXPECT_EQ(ReadBytes(t.FilePath()).mid(32 * 4 + 1 + 1, 13), QByteArray("       0.0abc"));
    ASSERT_EQ(notes.size(), 2);
    // Two notes are expected; only the first is checked to name both the value and the field.
    EXPECT_TRUE(notes[0].contains("123456") && notes[0].contains("CO")) << notes[0].toStdString();
}

// FoxPro 'I' and 'B' fields hold binary values. The row is built by copying the host's bytes, so
// the test relies on the host's byte order matching the file's.
TEST_F(TableLayer, FoxProIntegerAndDoubleAreReadFromTheRawRecord) {
    QByteArray row;
    const qint32 farbe = 0x00FF8000;
    row.append(reinterpret_cast<const char*>(&farbe), 4);
    const double von = -12.5;
    row.append(reinterpret_cast<const char*>(&von), 8);
    row.append(QByteArray("KESSEL").leftJustified(10));
    DbfTable t;
    t.OpenPath(Make(
        "p.dbf", RawDbf({{"FARBE", 'I', 4}, {"VON", 'B', 8}, {"PROFIL", 'C', 10}}, {row}, 0x30)));
    EXPECT_EQ(t.AsInt("Farbe"), 0x00FF8000);
    EXPECT_DOUBLE_EQ(t.AsDouble("von"), -12.5);
    t.Edit();
    t.SetInt("FARBE", -5);
    // Writing -5 in binary must leave the neighbouring PROFIL bytes intact, which the new handle
    // checks.
    t.Post();
    DbfTable again;
    again.OpenPath(t.FilePath());
    EXPECT_EQ(again.AsInt("FARBE"), -5);
    EXPECT_EQ(again.AsText("PROFIL"), "KESSEL");
}

TEST_F(TableLayer, IndexByNameOrFieldListWithKeyRange) {
    auto row = [](const char* p, int m) {
        return QByteArray(p).leftJustified(10) + QByteArray::number(m).rightJustified(4);
    };
    Make("Profile.ADT", RawDbf({{"PROFIL", 'C', 10}, {"MESSWERT", 'N', 4}},
                               {row("B", 9), row("A", 3), row("B", 1), row("A", 1), row("C", 2)}));
    DbfTable t;
    // The file is opened under a lowercase name, so case-insensitive lookup applies to paths as
    // well.
    t.OpenPath(folder.file("profile.adt"));
    auto walk = [&] {
        QStringList out;
        for (t.First(); !t.Eof(); t.Next())
            out << t.AsText("PROFIL") + QString::number(t.AsInt("MESSWERT"));
        return out;
    };
    t.SetIndex("PRIMARY");
    // PRIMARY orders by PROFIL, then MESSWERT. The range {"B"}..{"B"} keeps only key B, and
    // RecordCount follows the range.
    EXPECT_EQ(walk(), (QStringList{"A1", "A3", "B1", "B9", "C2"}));
    t.SetRange({"B"}, {"B"});
    EXPECT_EQ(walk(), (QStringList{"B1", "B9"}));
    EXPECT_EQ(t.RecordCount(), 2);

    // A new entry of the profile appears in key order inside the range.
    t.Append();
    t.SetText("PROFIL", "B");
    t.SetInt("MESSWERT", 4);
    t.Post();
    // After Post the cursor is on the new row, which sorts between B1 and B9.
    EXPECT_EQ(t.AsInt("MESSWERT"), 4);
    EXPECT_EQ(walk(), (QStringList{"B1", "B4", "B9"}));
    t.First();
    t.Delete();
    EXPECT_EQ(walk(), (QStringList{"B4", "B9"}));

    // A key matching no row empties the view, with Eof and Bof both set.
    t.SetRange({"::"}, {"::"});
    EXPECT_TRUE(t.IsEmpty());
    EXPECT_TRUE(t.Eof() && t.Bof());
    t.CancelRange();
    // An index can also be a ";"-separated field list, matched without regard to case. An unknown
    // name throws, and an empty name returns to physical order.
    t.SetIndex("profil;messwert");
    EXPECT_EQ(walk(), (QStringList{"A1", "A3", "B4", "B9", "C2"}));
    EXPECT_THROW(t.SetIndex("NOSUCH"), TableError);
    t.SetIndex("");
    EXPECT_EQ(walk().first(), "B9"); // physical order again
}

TEST_F(TableLayer, SuspendedViewsCatchUpWhenResumed) {
    DbfTable t;
    t.OpenPath(Make("s.dbf", RawDbf(kNumberText, {})));
    TableModel model(&t, {{"NUMMER", "Nr."}});
    int resets = 0;
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { ++resets; });
    t.DisableControls();
    t.DisableControls();
    // DisableControls nests. Views wait until every call is matched by EnableControls, then catch
    // up with a single reset.
    EXPECT_EQ(t.ControlsDisabled(), 2);
    t.Append();
    t.SetInt("NUMMER", 1);
    t.Post();
    EXPECT_EQ(model.rowCount(), 0); // not passed on while suspended
    t.EnableControls();
    EXPECT_EQ(model.rowCount(), 0);
    t.EnableControls();
    EXPECT_EQ(t.ControlsDisabled(), 0);
    EXPECT_EQ(model.rowCount(), 1);
    EXPECT_EQ(resets, 1);
}

// Damaged and hostile files: a clear reason, no crash, nothing written into the file.
TEST_F(TableLayer, HostileFilesAreRefusedWithAReason) {
    // Each message number needs a default text, or TextIn could not fill the entry.
    ASSERT_EQ(TableMessageDefaults().size(), TableMessageCount); // a text for every message
    const QByteArray good = RawDbf(kNumberText, {Row(1, "x", "1"), Row(2, "y", "2")});
    // Overwrites bytes of a valid two-row file at an offset. 8 is the header length, 10 the record
    // length, 32 the first descriptor's name, 32+11 its kind, 32+16 its width, and 32*4 the end
    // mark.
    auto with = [&](int at, QByteArray bytes) {
        QByteArray b = good;
        b.replace(at, bytes.size(), bytes);
        return b;
    };
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* reason; // for the command line
        int message;        // the entry a window shows instead
    };
    // "fields narrower" example: setting NUMMER's width to 5 gives 5 + 19 + 6 plus the flag byte =
    // 31, while the record length is 32.
    const std::vector<Case> cases = {
        {"empty", QByteArray(), "empty", tmFileEmpty},
        {"short header", good.left(20), "shorter than a dBASE header", tmFileShort},
        {"not dBASE", with(0, "\x7f"), "not a dBASE table", tmNotDbase},
        {"header cut", good.left(60), "beyond the end", tmHeaderBeyondEnd},
        {"record length 0", with(10, QByteArray(2, '\0')), "record length is 0",
         tmRecordLengthZero},
        {"garbage name", with(32, "\x01\x02"), "no valid name", tmFieldNoName},
        {"unknown kind", with(32 + 11, "Q"), "unknown kind", tmFieldUnknownKind},
        {"width 0", with(32 + 16, QByteArray(1, '\0')), "width 0", tmFieldWidthZero},
        {"fields wider than record", with(32 + 16, "\xf0"), "wider than the record",
         tmFieldsTooWide},
        {"fields narrower than record", with(32 + 16, "\x05"), "field widths add up to 31",
         tmHeaderDamaged},
        {"header length beyond file", with(8, "\xff\x7f"), "beyond the end", tmHeaderBeyondEnd},
        {"no end mark", with(32 * 4, "X"), "end mark", tmNoEndMark},
        {"integer width", RawDbf({{"I", 'I', 3}}, {}), "wrong width", tmFieldWrongWidth},
    };
    for (const Case& c : cases) {
        const QString path = Make("h.dbf", c.bytes);
        DbfTable t;
        try {
            t.OpenPath(path);
            ADD_FAILURE() << c.name << ": opened";
        } catch (const TableError& e) {
            EXPECT_TRUE(e.text().contains(c.reason)) << c.name << ": " << e.text().toStdString();
            EXPECT_EQ(e.message, c.message) << c.name;
            // Every placeholder of the entry is filled: no "%2" reaches the window.
            EXPECT_FALSE(e.TextIn(TableMessageDefaults()).contains(QRegularExpression("%\\d")))
                << c.name << ": " << e.TextIn(TableMessageDefaults()).toStdString();
        }
        // A refused open leaves nothing open and nothing written.
        EXPECT_FALSE(t.IsOpen());
        EXPECT_EQ(ReadBytes(path), c.bytes) << c.name;
    }
    DbfTable t;
    EXPECT_THROW(t.OpenPath(folder.file("missing.dbf")), TableError);
    // A missing file throws, and the handle stays closed, so First throws too.
    EXPECT_THROW(t.First(), TableError);
}

} // namespace

namespace {

// Tables the program creates itself: every kind it reads, names of 11 characters, a header the
// checks accept; values written and read back through a new handle.
TEST_F(TableLayer, CreatedTablesHoldEveryKind) {
    const QString path = folder.file("Profile.ADT");
    // "Bezeichnung" has 11 characters, the longest name a descriptor can hold. Names are stored in
    // the case given, as Field(2).name shows.
    CreateDbfFile(path, {{"Profil", 'C', 30, 0, 0},
                         {"Messwert", 'N', 6, 0, 0},
                         {"Bezeichnung", 'C', 20, 0, 0},
                         {"Von", 'B', 8, 0, 0},
                         {"Farbe", 'I', 4, 0, 0},
                         {"Aktiv", 'L', 1, 0, 0}});
    {
        // The block closes the writing handle before the read-only handle opens the file.
        DbfTable t;
        t.OpenPath(path);
        t.Append();
        t.SetText("PROFIL", "KESSEL SUED");
        t.SetInt("MESSWERT", 3);
        t.SetText("BEZEICHNUNG", "CO");
        t.SetDouble("VON", -10.25);
        t.SetInt("FARBE", 0x0000FF);
        t.SetText("AKTIV", "T");
        t.Post();
    }
    DbfTable t;
    t.SetReadOnly(true);
    t.OpenPath(path);
    EXPECT_EQ(t.Field(2).name, "Bezeichnung");
    EXPECT_EQ(t.AsText("bezeichnung"), "CO");
    EXPECT_EQ(t.AsInt("Messwert"), 3);
    EXPECT_DOUBLE_EQ(t.AsDouble("Von"), -10.25);
    EXPECT_EQ(t.AsInt("Farbe"), 0xFF);
    // A logical "T" reads as 1 through AsInt.
    EXPECT_EQ(t.AsInt("Aktiv"), 1);
    EXPECT_EQ(t.AsText("Profil"), "KESSEL SUED");
}

} // namespace

namespace {

// Positions and records agree with a plain walk after many deletions, also after a reader's
// Refresh picks up rows appended by a writer.
TEST_F(TableLayer, PositionsMatchAWalkAfterManyDeletions) {
    std::vector<QByteArray> rows;
    for (int i = 0; i < 200; ++i)
        rows.push_back((i % 3 == 0 || i % 7 == 0 ? "*" : "") + Row(i, "", ""));
    DbfTable t;
    t.OpenPath(Make("m.dbf", RawDbf(kNumberText, rows)));
    std::vector<int> visible;
    for (int i = 0; i < 200; ++i)
        if (i % 3 != 0 && i % 7 != 0) visible.push_back(i);
    auto check = [&] {
        ASSERT_EQ(t.RecordCount(), int(visible.size()));
        for (size_t p = 0; p < visible.size(); ++p) {
            ASSERT_EQ(t.RecordOfPosition(int(p)), visible[p]) << p;
            ASSERT_EQ(t.PositionOfRecord(visible[p]), int(p));
        }
        // Record 0 is deleted, so it has no position.
        EXPECT_EQ(t.PositionOfRecord(0), -1);
        int p = 0;
        for (t.First(); !t.Eof(); t.Next(), ++p)
            ASSERT_EQ(t.AsInt("NUMMER"), visible[size_t(p)]);
    };
    check();
    // Position 10 is record 19 (visible: 1, 2, 4, 5, 8, 10, 11, 13, 16, 17, 19).
    t.GoToPosition(10);
    t.Delete();
    visible.erase(visible.begin() + 10);
    check();

    DbfTable writer;
    writer.OpenPath(t.FilePath());
    writer.Append();
    writer.SetInt("NUMMER", 200);
    writer.Post();
    // Refresh answers the number of rows it picked up: here 1, the writer's record 200.
    EXPECT_EQ(t.Refresh(), 1);
    visible.push_back(200);
    check();
}

// Another program may give a logical field more than one character: the value goes into the
// first, the rest stays blank, and the field after it keeps its bytes.
TEST_F(TableLayer, WideLogicalFieldIsWrittenWithinItsWidth) {
    DbfTable t;
    t.OpenPath(Make("l.dbf", RawDbf({{"OK", 'L', 3}, {"T", 'C', 3}}, {QByteArray("???abc")})));
    t.First();
    t.Edit();
    t.SetText("OK", "ja");
    t.Post();
    // The record starts after 32 + 2 * 32 header bytes and the end mark, at offset 97, and
    // skipping the flag gives 98. "ja" is stored as "T" in the first byte, with two blanks after
    // it, and the bytes of T are kept.
    EXPECT_EQ(ReadBytes(t.FilePath()).mid(32 * 3 + 1 + 1, 6), QByteArray("T  abc"));
    t.Close();
    t.OpenPath(folder.file("l.dbf"));
    EXPECT_EQ(t.AsText("OK"), "T");
    EXPECT_EQ(t.AsText("T"), "abc");
}

} // namespace
