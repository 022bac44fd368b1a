// The profile window and the entry dialog: the profile list, new and deleted profiles, entries
// written through the dialog, the dialog's proposals, and profile tables that cannot be used.
#include "app/Global.h"
#include "app/StrHolder.h"
#include "app/ui/ModalHelper.h"
#include "diagrams/ProfileText.h"
#include "diagrams/ui/Profil.h"
#include "diagrams/ui/Profildialog.h"
#include "language/Language.h"
#include "support/TestSupport.h"
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// The call runs while the program's statics are set up, before any test here starts, so it applies
// to every window made in this file.
const bool userStoreRedirected = RedirectUserStore();

// One scripted reply for DialogRecorder: accepted is whether the dialog is confirmed, text is what
// it hands back, such as a typed profile name or a colour like "#ff8000".
DialogAnswer Answer(bool yes, const QString& text = {}) {
    DialogAnswer a;
    a.accepted = yes;
    a.text = text;
    return a;
}

// Builds a profile row whose label and unit follow from the measured value number, so they match
// the texts the window and the listing derive from it. farbe is a Windows colour value: 0x00FF8000
// has red in its low byte, so it shows as QColor(0x00, 0x80, 0xFF).
ProfileRow Row(const QString& profile, int mw, double von, double bis, int farbe = 0x0000FF) {
    ProfileRow r;
    r.profile = profile;
    r.entry.Messwert = mw;
    r.entry.Bezeichnung = ProfileValueText(mw);
    r.entry.Von = von;
    r.entry.Bis = bis;
    r.entry.Einheit = UnitTextPpm[mw];
    r.entry.Farbe = farbe;
    return r;
}

// Every row of the table on disk, as the listing prints it.
QString OnDisk(const QString& path) {
    // A fresh table each call, opened on the PRIMARY index, so the listing shows what the window
    // wrote, grouped by profile in index order, as the expected "[A]…[B]…" texts show.
    DbfTable t;
    OpenProfileTable(t, "PRIMARY", path);
    return ProfileTableText(t);
}

// The combo box's item texts in list order, for comparing the whole profile list at once.
QStringList Items(const QComboBox* box) {
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

// The role defaults to the display text; the colour roles of the swatch are read straight from the
// index instead.
QString Cell(const TFormProfile& w, int row, int column, int role = Qt::DisplayRole) {
    return w.dbGrid->model()->index(row, column).data(role).toString();
}

struct ProfileWindowTest : ::testing::Test {
    TempProgramFolder folder{false};
    DialogRecorder dialogs;
    // Held by pointer so a test can destroy the window and build a new one over the same table, as
    // a restart would, and so TearDown can destroy it before resetting the language state.
    std::unique_ptr<TFormProfile> w;

    void SetUp() override {
        // Each test starts from the German defaults, since a test may switch the language to
        // English.
        ResetLanguageState();
        // Written out of order: the index puts A before B and sorts by Messwert.
        WriteProfileTable(folder.file("Profile.ADT"),
                          {Row("B", 9, 0, 300), Row("A", 12, -10, 10.5, 0x00FF8000),
                           Row("A", 1, 0, 25, 0x000000FF)});
    }
    void TearDown() override {
        w.reset();
        ResetLanguageState();
    }
    // Construction alone fills the profile list from the table; that is all the restart checks
    // need.
    TFormProfile& Make() {
        w = std::make_unique<TFormProfile>();
        return *w;
    }
    // Showing also runs the window's show handling, which picks the first profile again.
    TFormProfile& Shown() {
        Make().show();
        return *w;
    }
};

} // namespace

TEST_F(ProfileWindowTest, ShowsTheFirstProfileInIndexOrderInTheGrid) {
    TFormProfile& f = Shown();
    EXPECT_TRUE(dialogs.requests.empty());
    EXPECT_EQ(f.windowTitle(), "Profilverwaltung");
    EXPECT_EQ(Items(f.EditProfil), QStringList({"A", "B"}));
    EXPECT_EQ(f.EditProfil->currentText(), "A");
    ASSERT_EQ(f.dbGrid->model()->rowCount(), 2);
    EXPECT_EQ(Cell(f, 0, 0), "1");
    EXPECT_EQ(Cell(f, 0, 1), "O2");
    EXPECT_EQ(Cell(f, 1, 0), "12");
    EXPECT_EQ(Cell(f, 1, 2), "-10");
    EXPECT_EQ(Cell(f, 1, 3), "11"); // 10,5 as a whole number
    EXPECT_EQ(Cell(f, 1, 4), "hPa");
    // The colour cell is a swatch: background and text in the entry's colour.
    const QModelIndex colour = f.dbGrid->model()->index(1, 5);
    // Background and text share the colour, so the cell shows a plain swatch with no readable
    // number.
    EXPECT_EQ(colour.data(Qt::BackgroundRole).value<QColor>(), QColor(0x00, 0x80, 0xFF));
    EXPECT_EQ(colour.data(Qt::ForegroundRole).value<QColor>(), QColor(0x00, 0x80, 0xFF));
    EXPECT_FALSE(colour.flags() & Qt::ItemIsEditable);
    EXPECT_EQ(f.dbGrid->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(f.dbGrid->editTriggers(), QAbstractItemView::NoEditTriggers);

    // The grid follows the list; first / last are enabled by the row the table stands on.
    f.EditProfil->setCurrentIndex(1);
    // setCurrentIndex alone does not emit activated, which is what the window listens to; the test
    // emits it as a user's choice would.
    emit f.EditProfil->activated(1);
    EXPECT_EQ(f.dbGrid->model()->rowCount(), 1);
    EXPECT_EQ(Cell(f, 0, 1), "TGAS");
    // B has a single row, so the cursor is both first and last and neither button is enabled.
    EXPECT_FALSE(f.dbsBtnFirst->isEnabled());
    EXPECT_FALSE(f.dbSBtnLast->isEnabled());
    f.EditProfil->setCurrentIndex(0);
    emit f.EditProfil->activated(0);
    EXPECT_FALSE(f.dbsBtnFirst->isEnabled());
    EXPECT_TRUE(f.dbSBtnLast->isEnabled());
    f.dbSBtnLast->click();
    EXPECT_EQ(f.dbGrid->currentIndex().row(), 1);
    // The grid's current row and the table's cursor move together.
    EXPECT_EQ(f.Table()->Position(), 1);
    EXPECT_TRUE(f.dbsBtnFirst->isEnabled());
    EXPECT_FALSE(f.dbSBtnLast->isEnabled());

    // Choosing B, closing and opening again shows the first profile in list and grid.
    f.EditProfil->setCurrentIndex(1);
    emit f.EditProfil->activated(1);
    // Hiding and showing again resets the choice to the first profile, A, with its rows.
    f.hide();
    f.show();
    EXPECT_EQ(f.EditProfil->currentText(), "A");
    EXPECT_EQ(Cell(f, 0, 1), "O2");
}

TEST_F(ProfileWindowTest, ControlsCarryTheirNamesHintsAndMessages) {
    TFormProfile& f = Shown();
    struct Case {
        const char* name;
        const char* caption;
        const char* hint;
    };
    for (const Case& c :
         {Case{"BtClose", "", "Fenster schließen"}, Case{"BtHilfe", "?", "Beschreibung öffnen"},
          Case{"BtProfNeu", "Neues Profil", "Neues Profil anlegen"},
          Case{"BtLoesch", "Profil löschen", "Aktuelles Profil löschen"},
          Case{"BtNeu", "", "Neuen Datensatz anlegen"}, Case{"BtEdit", "", "Datensatz bearbeiten"},
          Case{"btDelete", "", "Datensatz löschen"}, Case{"dbsBtnFirst", "", "Erster Datensatz"},
          Case{"dbSBtnLast", "", "Letzter Datensatz"}}) {
        SCOPED_TRACE(c.name);
        // Looked up by object name, so each button's name is checked as well as its caption and
        // hint.
        auto* b = f.findChild<QAbstractButton*>(c.name);
        ASSERT_TRUE(b);
        EXPECT_EQ(b->text(), c.caption);
        EXPECT_EQ(b->toolTip(), c.hint);
    }
    EXPECT_EQ(f.findChild<QLabel*>("Label1")->text(), "Profil");
    EXPECT_FALSE(f.EditProfil->isEditable());
    EXPECT_EQ(f.T->objectName(), "T");
    // The window builds its messages from these strings by index: a duplicate name reads T[2] +
    // name + T[3], giving "Profil KESSEL SUED existiert schon".
    EXPECT_EQ(f.T->Strings, QStringList({"Neues Profil", "Name", "Profil ", " existiert schon",
                                         "Profil löschen"}));
    QStringList titles;
    for (int c = 0; c < f.dbGrid->model()->columnCount(); ++c)
        titles << f.dbGrid->model()->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(titles, QStringList({"Messwert", "Bezeichnung", "Von", "Bis", "Einheit", "Farbe"}));
}

TEST_F(ProfileWindowTest, NewProfileNamesAreCapitalisedAndUnique) {
    TFormProfile& f = Shown();
    // Replies are used in order: the first click takes "Kessel Süd", the second takes the
    // duplicate and then the reply to its error box, the third is cancelled, and the fourth takes
    // the long name.
    dialogs.answers = {Answer(true, "Kessel Süd"), Answer(true, "kessel süd"),
                       Answer(true) /* the refusal */, Answer(false, "X"),
                       Answer(true, "  ein sehr langer name für ein profil, länger als dreißig")};
    f.BtProfNeu->click();
    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_EQ(dialogs.requests[0].kind, DialogKind::InputText);
    EXPECT_EQ(dialogs.requests[0].caption, "Neues Profil");
    EXPECT_EQ(dialogs.requests[0].text, "Name");
    EXPECT_EQ(dialogs.requests[0].initial, "");
    // Names are upper-cased and ü is written UE: "Kessel Süd" becomes "KESSEL SUED", and "kessel
    // süd" maps to the same name, which is refused.
    EXPECT_EQ(Items(f.EditProfil), QStringList({"A", "B", "KESSEL SUED"}));
    EXPECT_EQ(f.EditProfil->currentText(), "KESSEL SUED");
    EXPECT_EQ(f.dbGrid->model()->rowCount(), 0);

    f.BtProfNeu->click();
    ASSERT_EQ(dialogs.requests.size(), 3u);
    EXPECT_EQ(dialogs.requests[1].text, "Name");
    EXPECT_EQ(dialogs.requests[2].kind, DialogKind::ErrorBox);
    EXPECT_EQ(dialogs.requests[2].text, "Profil KESSEL SUED existiert schon");
    f.BtProfNeu->click(); // cancelled
    EXPECT_EQ(f.EditProfil->count(), 3);

    // A name is kept as the table can hold it, so its entries stay in its profile.
    f.BtProfNeu->click();
    const QString longName = f.EditProfil->currentText();
    // The leading spaces are gone, ü became UE, and only the 29 characters shown remain of the
    // typed name.
    EXPECT_EQ(longName, "EIN SEHR LANGER NAME FUER EIN");
    // The handler answers the next modal dialog, here the entry dialog opened by BtNeu; confirming
    // it stores a row under the long name.
    OnModal([](QWidget* d) { static_cast<TFormProfildialog*>(d)->BtOk->click(); });
    f.BtNeu->click();
    EXPECT_EQ(f.dbGrid->model()->rowCount(), 1);

    // A profile without entries is not in the table: the next start does not list it.
    w.reset();
    TFormProfile& again = Make();
    EXPECT_EQ(Items(again.EditProfil), QStringList({"A", "B", longName}));
}

TEST_F(ProfileWindowTest, NewEntriesGoThroughTheDialog) {
    TFormProfile& f = Shown();
    f.EditProfil->setCurrentIndex(1);
    emit f.EditProfil->activated(1);

    // Cancelled: the row stays as written.
    bool seen = false;
    OnModal([&](QWidget* d) {
        auto* dialog = qobject_cast<TFormProfildialog*>(d);
        ASSERT_TRUE(dialog);
        seen = true;
        // A new entry starts with Messwert 0, which the list shows as "-".
        EXPECT_EQ(dialog->EditNr->text(), "0");
        EXPECT_EQ(dialog->EditMesswert->currentText(), "-");
        dialog->BtAbbruch->click();
    });
    f.BtNeu->click();
    EXPECT_TRUE(seen);
    // B now holds a zero row: with Messwert 0 it sorts before TGAS (9) and becomes row 0.
    EXPECT_EQ(OnDisk(folder.file("Profile.ADT")),
              "[A]\n1\tO2\t0\t25\tV%\t0x000000FF\n12\tP\t-10\t10,5\thPa\t0x00FF8000\n"
              "[B]\n0\t\t0\t0\t\t0x00000000\n9\tTGAS\t0\t300\t°C\t0x000000FF\n");
    EXPECT_EQ(f.dbGrid->currentIndex().row(), 0);

    // Edited by a double click: CO with its proposed scale and a colour from the colour dialog.
    dialogs.answers = {Answer(true, "#ff8000")};
    OnModal([&](QWidget* d) {
        auto* dialog = static_cast<TFormProfildialog*>(d);
        // Item 3 is CO; choosing it sets the number field to 3 and proposes the scale 0..500.
        dialog->EditMesswert->setCurrentIndex(3);
        emit dialog->EditMesswert->activated(3);
        EXPECT_EQ(dialog->EditNr->text(), "3");
        EXPECT_EQ(dialog->EditMin->text(), "0");
        EXPECT_EQ(dialog->EditMax->text(), "500");
        dialog->BtFarbe->click();
        dialog->BtOk->click();
    });
    emit f.dbGrid->doubleClicked(f.dbGrid->model()->index(0, 1));
    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_EQ(dialogs.requests[0].kind, DialogKind::Color);
    // The colour dialog opens on the row's own colour, 0, shown as "#000000".
    EXPECT_EQ(dialogs.requests[0].initial, "#000000");
    // "#ff8000" is stored as the Windows value 0x000080FF: red 0xFF in the low byte, green 0x80,
    // blue 0x00. Choosing CO also set the label and the unit ppm.
    EXPECT_EQ(OnDisk(folder.file("Profile.ADT")),
              "[A]\n1\tO2\t0\t25\tV%\t0x000000FF\n12\tP\t-10\t10,5\thPa\t0x00FF8000\n"
              "[B]\n3\tCO\t0\t500\tppm\t0x000080FF\n9\tTGAS\t0\t300\t°C\t0x000000FF\n");
    EXPECT_EQ(Cell(f, 0, 1), "CO");

    // Delete entry: the current row goes at once, without a question.
    f.dbSBtnLast->click();
    f.btDelete->click();
    EXPECT_EQ(dialogs.requests.size(), 1u);
    EXPECT_EQ(f.dbGrid->model()->rowCount(), 1);
    EXPECT_EQ(Cell(f, 0, 1), "CO");
}

TEST_F(ProfileWindowTest, DeletingAProfileRemovesAllItsRows) {
    TFormProfile& f = Shown();
    // A refused confirmation leaves both of A's rows.
    dialogs.answers = {Answer(false)};
    f.BtLoesch->click();
    EXPECT_EQ(f.dbGrid->model()->rowCount(), 2);

    dialogs.answers = {Answer(true)};
    f.BtLoesch->click();
    ASSERT_EQ(dialogs.requests.size(), 2u);
    EXPECT_EQ(dialogs.requests[1].kind, DialogKind::ConfirmBox);
    EXPECT_EQ(dialogs.requests[1].text, "Profil löschen");
    EXPECT_EQ(OnDisk(folder.file("Profile.ADT")), "[B]\n9\tTGAS\t0\t300\t°C\t0x000000FF\n");
    EXPECT_EQ(Items(f.EditProfil), QStringList({"B"}));
    // B is still listed, but no profile is current after a deletion, so the grid is empty.
    EXPECT_EQ(f.EditProfil->currentIndex(), -1);
    EXPECT_EQ(f.dbGrid->model()->rowCount(), 0);
    // Without a chosen profile no entry can be made (it would belong to no listed profile).
    EXPECT_FALSE(f.BtNeu->isEnabled());
    EXPECT_FALSE(f.BtLoesch->isEnabled());
    EXPECT_FALSE(f.dbsBtnFirst->isEnabled());
    EXPECT_FALSE(f.dbSBtnLast->isEnabled());
}

// The dialog's proposals when it opens and when the measured value changes.
TEST_F(ProfileWindowTest, EntryDialogProposesScalesAndUnits) {
    struct Case {
        int mw;
        double von, bis;
        bool mg;
        const char* item;
        const char* min;
        const char* max;
        const char* unit;
    };
    // The scale is proposed only when it is 0..0: CO gives 0..500 and P gives -10..10. A scale
    // given as 50..10 is swapped to 10..50. NO's unit follows Settings.MG. Number 20 has no item,
    // and its 5..1 becomes 1..5.
    for (const Case& c :
         {Case{3, 0, 0, false, "CO", "0", "500", "ppm"},
          Case{12, 0, 0, false, "P", "-10", "10", "hPa"},
          Case{9, 50, 10, false, "TGAS", "10", "50", "°C"},
          Case{4, 0, 100, true, "NO", "0", "100", "mg"},
          Case{4, 0, 100, false, "NO", "0", "100", "ppm"}, Case{0, 0, 0, true, "-", "0", "0", ""},
          Case{10, 0, 0, true, "Lambda", "0", "10", ""}, Case{20, 5, 1, false, "", "1", "5", ""}}) {
        SCOPED_TRACE(c.mw);
        // Settings.MG is set before the dialog is built, so each case decides its own NO unit.
        Settings.MG = c.mg;
        TFormProfildialog d;
        ProfileEntry e;
        e.Messwert = c.mw;
        e.Von = c.von;
        e.Bis = c.bis;
        e.Einheit = "alt"; // always replaced by the unit of the measured value
        d.SetEntry(e);
        EXPECT_EQ(d.EditNr->text(), QString::number(c.mw));
        EXPECT_EQ(d.EditMesswert->currentText(), c.item);
        EXPECT_EQ(d.EditMin->text(), c.min);
        EXPECT_EQ(d.EditMax->text(), c.max);
        EXPECT_EQ(d.Labeleinh1->text(), c.unit);
        EXPECT_EQ(d.Labeleinh2->text(), c.unit);
        // Entry() returns the shown number and the derived unit, not the "alt" that was passed in.
        EXPECT_EQ(d.Entry().Messwert, c.mw);
        EXPECT_EQ(d.Entry().Einheit, c.unit);
    }

    // A fresh entry: O2 proposes 0..25, Lambda afterwards keeps it.
    Settings.MG = false;
    TFormProfildialog d;
    d.SetEntry(ProfileEntry{});
    // A fresh entry keeps 0..0 until a measured value is chosen.
    EXPECT_EQ(d.EditMax->text(), "0");
    d.EditMesswert->setCurrentIndex(1);
    emit d.EditMesswert->activated(1);
    // Lambda on its own proposes 0..10 (see the case above), but the scale is now O2's 0..25, no
    // longer 0..0, so it is kept.
    d.EditMesswert->setCurrentIndex(10);
    emit d.EditMesswert->activated(10);
    const ProfileEntry e = d.Entry();
    EXPECT_EQ(e.Messwert, 10);
    EXPECT_EQ(e.Bezeichnung, "Lambda");
    EXPECT_EQ(e.Von, 0);
    EXPECT_EQ(e.Bis, 25);
    EXPECT_EQ(e.Einheit, "");

    // Whole numbers are shown; the value itself is kept unless the user types another.
    ProfileEntry half;
    half.Messwert = 1;
    half.Von = 0.5;
    half.Bis = 20.4;
    d.SetEntry(half);
    // 0.5 is shown as "1", while Entry() still returns the stored 0.5.
    EXPECT_EQ(d.EditMin->text(), "1");
    EXPECT_EQ(d.Entry().Von, 0.5);
    // A comma is the decimal sign. setText does not emit textEdited, so the test emits it so that
    // the typed value is taken.
    d.EditMax->setText("30,5");
    emit d.EditMax->textEdited("30,5");
    EXPECT_EQ(d.Entry().Bis, 30.5);
}

// What the user types into the scale and confirms is what the table keeps: a number the scale
// fields cannot hold cannot be typed, instead of being stored as an empty field.
TEST_F(ProfileWindowTest, TypedScalesAreStoredAsConfirmed) {
    // Sends key presses one by one, so the edit's input checks apply as they would to a user's
    // typing, unlike setText.
    const auto type = [](QLineEdit* edit, const QString& text) {
        edit->setFocus();
        edit->selectAll(); // the first key replaces what the edit shows
        for (const QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(edit, &press);
        }
    };
    struct Case {
        const char* min;
        const char* max;
    };
    for (const Case& c :
         {Case{"-99999999999", "999999999999"}, Case{"-1,2345", "0,125"}, Case{"-12,5", "7,25"}}) {
        SCOPED_TRACE(c.max);
        DbfTable t;
        OpenProfileTable(t, "PRIMARY", folder.file("Profile.ADT"));
        SelectProfile(t, "B");
        t.First();
        ProfileEntry confirmed;
        OnModal([&](QWidget* d) {
            auto* dialog = static_cast<TFormProfildialog*>(d);
            type(dialog->EditMin, c.min);
            type(dialog->EditMax, c.max);
            confirmed = dialog->Entry();
            dialog->BtOk->click();
        });
        // Opens the entry dialog on the table's current row, B's first; the handler above fills it
        // in and confirms it.
        ASSERT_TRUE(EditProfileEntry(t));
        // A non-zero Bis shows that the typed maximum was taken at all.
        EXPECT_NE(confirmed.Bis, 0);
        const ProfileEntry stored = CurrentProfileEntry(t);
        EXPECT_EQ(stored.Von, confirmed.Von);
        EXPECT_EQ(stored.Bis, confirmed.Bis);
    }
}

TEST_F(ProfileWindowTest, EntryDialogSpeaksEnglishOutsideGerman) {
    TFormProfildialog german;
    EXPECT_EQ(german.windowTitle(), "Diagrammprofil");
    EXPECT_EQ(german.BtAbbruch->text(), "Abbruch");
    // The language is read when the dialog is built, so only the second dialog is English.
    GermanLanguage = false;
    TFormProfildialog d;
    EXPECT_EQ(d.windowTitle(), "Diagram profile");
    QStringList labels;
    for (QLabel* l : {d.Label1, d.Label2, d.Label3, d.Label4})
        labels << l->text();
    EXPECT_EQ(labels, QStringList({"Value", "From", "To", "Color"}));
    EXPECT_EQ(d.BtAbbruch->text(), "Cancel");
    EXPECT_EQ(d.BtOk->text(), "OK");
}

TEST_F(ProfileWindowTest, TranslatedFromTheEnglishFile) {
    TempProgramFolder withData(true);
    // This folder holds an English language setting and a single profile, A.
    WriteProfileTable(withData.file("Profile.ADT"), {Row("A", 1, 0, 25)});
    withData.write("Kurim.ini", "[Main]\r\nLanguagefile=Eng_KURIM.lng\r\n");
    TFormProfile& f = Shown();
    EXPECT_EQ(f.windowTitle(), "Profile manager");
    EXPECT_EQ(f.BtLoesch->text(), "Delete profile");
    EXPECT_EQ(f.BtNeu->toolTip(), "Create a new record");
    // T[3] in English; the duplicate message below is put together from the same strings.
    EXPECT_EQ(f.T->at(3), " already exists");
    EXPECT_EQ(f.dbGrid->model()->headerData(5, Qt::Horizontal).toString(), "Color");
    dialogs.answers = {Answer(true, "a")};
    // "a" is upper-cased to "A", which exists, so the error is given in English.
    f.BtProfNeu->click();
    EXPECT_EQ(dialogs.requests.back().text, "Profile A already exists");
}

// A profile table that cannot be used is reported once when the window is made; the window then
// works with an empty list and offers nothing that needs the table.
TEST_F(ProfileWindowTest, UnusableProfileTables) {
    // The intact table and a table of a different layout, used to build the broken cases.
    const QByteArray good = folder.read("Profile.ADT");
    CreateDbfFile(folder.file("measure.dbf"), {{"NUMMER", 'N', 8, 0, 0}, {"O2", 'N', 8, 2, 0}});
    const QByteArray otherKind = folder.read("measure.dbf");
    struct Case {
        const char* what;
        QByteArray bytes; // empty name: no file
        bool present;
    };
    for (const Case& c : {Case{"missing", {}, false}, Case{"empty", {}, true},
                          Case{"truncated", good.left(good.size() - 40), true},
                          Case{"header only", good.left(70), true},
                          Case{"text", "Profil;Messwert\r\nA;1\r\n", true},
                          Case{"measurement table", otherKind, true}}) {
        SCOPED_TRACE(c.what);
        QFile::remove(folder.file("Profile.ADT"));
        if (c.present) folder.write("Profile.ADT", c.bytes);
        dialogs.requests.clear();
        // Each case builds a new window, which reports the table once while it is made.
        TFormProfile& f = Shown();
        ASSERT_EQ(dialogs.requests.size(), 1u);
        EXPECT_EQ(dialogs.requests[0].kind, DialogKind::ErrorBox);
        EXPECT_TRUE(dialogs.requests[0].text.contains("Profile.ADT"));
        EXPECT_EQ(f.EditProfil->count(), 0);
        EXPECT_EQ(f.dbGrid->model()->rowCount(), 0);
        for (QAbstractButton* b :
             {(QAbstractButton*)f.BtProfNeu, (QAbstractButton*)f.BtLoesch,
              (QAbstractButton*)f.BtNeu, (QAbstractButton*)f.BtEdit, (QAbstractButton*)f.btDelete,
              (QAbstractButton*)f.dbsBtnFirst, (QAbstractButton*)f.dbSBtnLast})
            EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
        // The handlers are called directly, past the disabled buttons, and still raise no dialog.
        f.BtProfNeuClick();
        f.BtNeuClick();
        f.BtEditClick();
        f.btDeleteClick();
        f.BtLoeschClick();
        f.dbSBtnLastClick();
        // Showing the window again does not report the table a second time.
        f.hide();
        f.show();
        EXPECT_EQ(dialogs.requests.size(), 1u);
        if (c.present) {
            // None of these calls rewrites the unusable file.
            EXPECT_EQ(folder.read("Profile.ADT"), c.bytes);
        }
    }
}

TEST_F(ProfileWindowTest, PlacementAndColumnsAreKeptPerUser) {
    TFormProfile& f = Shown();
    f.setGeometry(40, 50, 700, 480);
    f.dbGrid->setColumnWidth(1, 211);
    // The placement and the column widths are written when the window hides.
    f.hide();
    const auto p = ReadPlacement(PlacementStore::UserStore, "Profile");
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->rect.size(), QSize(700, 480));
    EXPECT_FALSE(ReadPlacementText(PlacementStore::UserStore, "Profile", "Columns").isEmpty());
    // A new window reads them back, here at 700 x 480 with column 1 at 211 pixels.
    w.reset();
    TFormProfile& again = Shown();
    EXPECT_EQ(again.size(), QSize(700, 480));
    EXPECT_EQ(again.dbGrid->columnWidth(1), 211);
}
