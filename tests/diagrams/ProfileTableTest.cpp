// The profile table: its fields, the index order the diagram relies on, the readers' tolerance of
// foreign files, and the refusal of files that are no profile table.
#include "app/Global.h"
#include "diagrams/Profile.h"
#include "support/TestSupport.h"
#include <QFile>
#include <gtest/gtest.h>

namespace {

// Removes any file already at the path so that CreateProfileTable always starts from a fresh,
// empty profile table, and returns that path for opening.
QString NewTable(const TempProgramFolder& folder, const QString& name = "Profile.ADT") {
    const QString path = folder.file(name);
    QFile::remove(path);
    CreateProfileTable(path);
    return path;
}

// Builds a ProfileEntry field by field, in the order the table's columns are tested: value number,
// label, scale from Von to Bis, unit and colour.
ProfileEntry Entry(int mw, const QString& label, double von, double bis, const QString& unit,
                   int farbe) {
    ProfileEntry e;
    e.Messwert = mw;
    e.Bezeichnung = label;
    e.Von = von;
    e.Bis = bis;
    e.Einheit = unit;
    e.Farbe = farbe;
    return e;
}

} // namespace

// Profile names come back upper-cased and transliterated ("Kessel Süd" becomes "KESSEL SUED").
// Entries are sorted by profile, then by Messwert, whichever index is opened.
TEST(ProfileTable, EntriesComeBackPerProfileOrderedByMesswert) {
    TempProgramFolder folder(false);
    const QString path = NewTable(folder);
    {
        // The block ends the table's lifetime before the file is renamed and opened again below.
        DbfTable t;
        OpenProfileTable(t, "PRIMARY", path);
        // Written out of order and interleaved: the index sorts them.
        AppendProfileEntry(t, "Zeta", Entry(9, "TGAS", 0, 300, "°C", 0x0000FF));
        AppendProfileEntry(t, "Kessel Süd", Entry(12, "P", -10, 10.5, "hPa", 0xFF8000));
        AppendProfileEntry(t, "Zeta", Entry(1, "O2", 0, 25, "%", 0x00A000));
        AppendProfileEntry(t, "Kessel Süd", Entry(3, "CO", 0, 500, "mg/m³", 0x123456));
        // A second CO entry in the same profile: both must survive, in writing order (mg/m³ first,
        // then ppm up to 1000).
        AppendProfileEntry(t, "Kessel Süd", Entry(3, "CO", 0, 1000, "ppm", 0));
    }
    // Found without regard to case, through ProgramFolder.
    QFile::rename(path, folder.file("PROFILE.adt"));
    EXPECT_EQ(ProfileTablePath(), folder.file("PROFILE.adt"));

    // Both index expressions must give the same names and the same entry order.
    for (const QString index : {"PRIMARY", "PROFIL;MESSWERT"}) {
        SCOPED_TRACE(index.toStdString());
        DbfTable t;
        OpenProfileTable(t, index);
        EXPECT_EQ(ProfileNames(t), QStringList({"KESSEL SUED", "ZETA"}));

        SelectProfile(t, "KESSEL SUED");
        const auto e = ReadProfileEntries(t);
        ASSERT_EQ(e.size(), 3u);
        EXPECT_EQ(e[0].Messwert, 3);
        EXPECT_EQ(e[1].Messwert, 3); // two entries of one value are kept, in the order written
        EXPECT_EQ(e[0].Einheit, "mg/m³");
        EXPECT_EQ(e[0].Farbe, 0x123456);
        EXPECT_EQ(e[1].Bis, 1000);
        EXPECT_EQ(e[2].Messwert, 12);
        EXPECT_EQ(e[2].Bezeichnung, "P");
        EXPECT_DOUBLE_EQ(e[2].Von, -10);
        EXPECT_DOUBLE_EQ(e[2].Bis, 10.5);
        EXPECT_EQ(e[2].Farbe, 0xFF8000);

        // After First the cursor stands on the lowest Messwert of the selected profile, here the
        // first CO entry.
        t.First();
        EXPECT_EQ(CurrentProfileEntry(t).Messwert, 3);
        SelectProfile(t, "::"); // the range that matches no row
        EXPECT_TRUE(t.IsEmpty());
        EXPECT_TRUE(ReadProfileEntries(t).empty());
        // With nothing selected, CurrentProfileEntry yields an entry whose Messwert is 0.
        EXPECT_EQ(CurrentProfileEntry(t).Messwert, 0);
        SelectProfile(t, "ZETA");
        EXPECT_EQ(ReadProfileEntries(t).front().Bezeichnung, "O2");
    }
}

// Files written by other programs: numbers of any width, FoxPro integers, colours with bits
// above the 24 colour bits, and field names in any case.
TEST(ProfileTable, ReadsForeignNumberKindsAndWidths) {
    TempProgramFolder folder(false);
    const QString path = folder.file("foreign.adt");
    // A foreign layout: Messwert and Farbe as 4-byte integers ('I'), Von as a narrow 'N' field and
    // Bis as a float ('F') with 6 decimals.
    CreateDbfFile(path, {{"PROFIL", 'C', 10, 0, 0},
                         {"MESSWERT", 'I', 4, 0, 0},
                         {"BEZEICHNUNG", 'C', 8, 0, 0},
                         {"VON", 'N', 4, 0, 0},
                         {"BIS", 'F', 20, 6, 0},
                         {"EINHEIT", 'C', 5, 0, 0},
                         {"FARBE", 'I', 4, 0, 0}});
    DbfTable t;
    OpenProfileTable(t, "PROFIL;MESSWERT", path);
    t.Append();
    t.SetText("Profil", "A");
    t.SetInt("Messwert", 10);
    t.SetText("Bezeichnung", "Lambda");
    t.SetDouble("Von", -5);
    t.SetDouble("Bis", 12.25);
    // 0x7F00FF00 sets bits above the colour; reading keeps only the low 24 bits, giving 0x00FF00.
    t.SetInt("Farbe", int(0x7F00FF00));
    t.Post();
    // This row sets only Profil and Messwert. Its unset Farbe reads as 0, and its Messwert 2 sorts
    // it before the row with 10.
    t.Append();
    t.SetText("Profil", "A");
    t.SetInt("Messwert", 2);
    t.Post();
    SelectProfile(t, "A");
    const auto e = ReadProfileEntries(t);
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].Messwert, 2);
    EXPECT_EQ(e[0].Farbe, 0);
    EXPECT_EQ(e[1].Messwert, 10);
    EXPECT_DOUBLE_EQ(e[1].Von, -5);
    EXPECT_DOUBLE_EQ(e[1].Bis, 12.25);
    EXPECT_EQ(e[1].Farbe, 0x00FF00);
}

// A scale or colour that does not fit is never stored with cut digits.
TEST(ProfileTable, StoresWideScalesAndOnlyColourBits) {
    TempProgramFolder folder(false);
    const QString path = NewTable(folder);
    DbfTable t;
    OpenProfileTable(t, "PRIMARY", path);
    // Farbe -1 has all bits set; only the 24 colour bits are stored, so it reads back as 0xFFFFFF.
    AppendProfileEntry(t, "x", Entry(3, "CO", -99999.5, 2000000000.125, "ppm", -1));
    SelectProfile(t, "X");
    const auto e = ReadProfileEntries(t);
    ASSERT_EQ(e.size(), 1u);
    EXPECT_DOUBLE_EQ(e[0].Von, -99999.5);
    EXPECT_DOUBLE_EQ(e[0].Bis, 2000000000.125);
    EXPECT_EQ(e[0].Farbe, 0xFFFFFF);
    // No write notes means neither scale value was rounded or cut on the way in.
    EXPECT_TRUE(t.TakeWriteNotes().isEmpty());
}

TEST(ProfileTable, RefusesFilesThatAreNoProfileTable) {
    TempProgramFolder folder(false);
    const QString good = NewTable(folder, "good.adt");
    {
        DbfTable t;
        OpenProfileTable(t, "PRIMARY", good);
        // i % 14 gives Messwert 1 to 13 and then 0 to 6. The 20 rows make the file long enough to
        // cut 200 bytes from its end.
        for (int i = 1; i <= 20; ++i)
            AppendProfileEntry(t, "P", Entry(i % 14, "O2", 0, 25, "%", 255));
    }
    const QByteArray bytes = folder.read("good.adt");
    folder.write("empty.adt", "");
    folder.write("text.adt", "Profil;Messwert\r\nVERBRENNUNG;1\r\n");
    folder.write("cut.adt", bytes.left(bytes.size() - 200)); // rows cut off
    folder.write("header.adt", bytes.left(40));              // inside the field list
    CreateDbfFile(folder.file("measure.adt"),
                  {{"NUMMER", 'N', 8, 0, 0}, {"ZEIT", 'C', 20, 0, 0}, {"O2", 'N', 8, 2, 0}});
    // The right field names, but Messwert is a character field, so the type check has to reject
    // it.
    CreateDbfFile(folder.file("kinds.adt"), {{"Profil", 'C', 30, 0, 0},
                                             {"Messwert", 'C', 6, 0, 0},
                                             {"Bezeichnung", 'C', 20, 0, 0},
                                             {"Von", 'N', 10, 2, 0},
                                             {"Bis", 'N', 10, 2, 0},
                                             {"Einheit", 'C', 20, 0, 0},
                                             {"Farbe", 'N', 10, 0, 0}});
    struct Case {
        const char* file;
        const char* reason;
    };
    // An empty reason only asks for the file name in the message, since every text contains "".
    for (const Case& c :
         {Case{"missing.adt", "not found"}, Case{"empty.adt", ""}, Case{"text.adt", ""},
          Case{"cut.adt", ""}, Case{"header.adt", ""}, Case{"measure.adt", "field Profil missing"},
          Case{"kinds.adt", "field Messwert is not a number"}}) {
        SCOPED_TRACE(c.file);
        DbfTable t;
        try {
            OpenProfileTable(t, "PRIMARY", folder.file(c.file));
            ADD_FAILURE() << "opened";
        } catch (const TableError& e) {
            EXPECT_TRUE(e.text().contains(c.file)) << e.text().toStdString();
            EXPECT_TRUE(e.text().contains(c.reason)) << e.text().toStdString();
        }
        // A refused file leaves the table closed rather than half open.
        EXPECT_FALSE(t.IsOpen());
    }
}

TEST(ProfileTable, ValueListScalesAndColours) {
    struct Case {
        int mw;
        const char* text;
        bool proposed;
        double von, bis;
    };
    // 0 is listed as "-" without a scale. 14 and -1 lie outside the list, give empty text and no
    // scale, and leave von and bis at 0.
    for (const Case& c :
         {Case{0, "-", false, 0, 0}, Case{1, "O2", true, 0, 25}, Case{2, "CO2", true, 0, 25},
          Case{3, "CO", true, 0, 500}, Case{5, "NO2", true, 0, 200}, Case{6, "NOx", true, 0, 500},
          Case{8, "TLUFT", true, 0, 50}, Case{9, "TGAS", true, 0, 300},
          Case{10, "Lambda", true, 0, 10}, Case{11, "Eta", true, 0, 100},
          Case{12, "P", true, -10, 10}, Case{13, "Qa", true, 0, 100}, Case{14, "", false, 0, 0},
          Case{-1, "", false, 0, 0}}) {
        SCOPED_TRACE(c.mw);
        EXPECT_EQ(ProfileValueText(c.mw), c.text);
        double von = 0, bis = 0;
        EXPECT_EQ(DefaultScale(c.mw, von, bis), c.proposed);
        EXPECT_EQ(von, c.von);
        EXPECT_EQ(bis, c.bis);
    }
    // Colours are stored as 0x00BBGGRR. In 0x00FF8000, red is 0x00, green 0x80 and blue 0xFF.
    EXPECT_EQ(ProfileColor(0x00FF8000), QColor(0x00, 0x80, 0xFF)); // 0x00BBGGRR
    // The top byte 0xFF is ignored, and the low byte 0xFF is pure red.
    EXPECT_EQ(ProfileColor(int(0xFF0000FF)), QColor(Qt::red));
    // ProfileFarbe is the inverse: red 0x12, green 0x34 and blue 0x56 pack into 0x563412.
    EXPECT_EQ(ProfileFarbe(QColor(0x12, 0x34, 0x56)), 0x563412);
}
