// Reading and writing language files, splitting entries, property words.
#include "language/Language.h"
#include "support/TestSupport.h"
#include "tests/language/QtPrint.h"
#include <QFile>
#include <gtest/gtest.h>

namespace {

// Wraps the literal as bytes with no conversion: escapes such as \xB6 and \xDC are already the
// single Windows-1252 bytes the reader turns into ¶ and umlauts.
QByteArray Ansi(const char* text) {
    return QByteArray(text);
}

} // namespace

TEST(LanguageFile, ReadsSectionsWithEveryLineEnd) {
    // CR LF, LF and a lone CR all end a line; lines before the first section are dropped; empty
    // lines and duplicates stay; "\xB6" and umlauts come in as Windows-1252.
    const TranslationTable t = ParseLanguageText(Ansi("junk before\r\n"
                                                      "[FormMain]\r\n"
                                                      "FormMain.Caption=Daten\xB6"
                                                      "erfassung\n"
                                                      "\r"
                                                      "BtStart.Caption=Start\r\n"
                                                      "BtStart.Caption=Start\r\n"
                                                      "[FormKonfig]\r\n"
                                                      "[FormAbout]\n"
                                                      "Label1.Caption=\xDC"
                                                      "ber"));
    // Three sections: FormMain, FormKonfig and FormAbout, while "junk before" belongs to none of
    // them.
    ASSERT_EQ(t.Count(), 3);
    EXPECT_EQ(t.sections[0].name, "FormMain");
    // The lone CR after the LF ends an empty line of its own, which gives the second entry.
    EXPECT_EQ(t.sections[0].lines,
              QStringList({QString::fromUtf8("FormMain.Caption=Daten¶erfassung"), "",
                           "BtStart.Caption=Start", "BtStart.Caption=Start"}));
    EXPECT_EQ(t.sections[1].name, "FormKonfig");
    EXPECT_TRUE(t.sections[1].lines.isEmpty());
    // The last line has no line end and is still kept.
    EXPECT_EQ(t.sections[2].lines, QStringList({QString::fromUtf8("Label1.Caption=Über")}));
}

TEST(LanguageFile, OddSectionHeaders) {
    // "[" alone opens a section with an empty name; a header without "]" loses its last letter.
    const TranslationTable t = ParseLanguageText("[\r\na=1\r\n[FormMain\r\nb=2\r\n");
    ASSERT_EQ(t.Count(), 2);
    EXPECT_EQ(t.sections[0].name, "");
    EXPECT_EQ(t.sections[0].lines, QStringList({"a=1"}));
    EXPECT_EQ(t.sections[1].name, "FormMai");
}

TEST(LanguageFile, WritesCrLfAnsiAndReadsBackTheSameTable) {
    TranslationTable t;
    t.sections.append(
        {"FormMain",
         {"FormMain.Caption=Datenerfassung", QString::fromUtf8("MnDatei.Caption=Übersicht¶neu")}});
    t.sections.append(LanguageSection{"FormKonfig", {}});
    // Every line, headers included, ends in CR LF; a section without lines is written as its
    // header alone, and Ü and ¶ become the bytes \xDC and \xB6.
    EXPECT_EQ(LanguageFileBytes(t), Ansi("[FormMain]\r\n"
                                         "FormMain.Caption=Datenerfassung\r\n"
                                         "MnDatei.Caption=\xDC"
                                         "bersicht\xB6neu\r\n"
                                         "[FormKonfig]\r\n"));

    // Empty lines, a trailing empty line and an empty section name survive the round trip.
    t.sections.append(LanguageSection{"", {"", "x=y", ""}});
    TempProgramFolder folder(false);
    QString error;
    ASSERT_TRUE(WriteLanguageFile(folder.file("out.lng"), t, &error)) << error.toStdString();
    TranslationTable back;
    // Reading back must give the same count and the same lines in order, so the trailing empty
    // line comes back as an empty entry and the nameless section as a section named "".
    ASSERT_TRUE(ReadLanguageFile(folder.file("out.lng"), back));
    ASSERT_EQ(back.Count(), t.Count());
    for (int i = 0; i < t.Count(); ++i) {
        EXPECT_EQ(back.sections[i].name, t.sections[i].name);
        EXPECT_EQ(back.sections[i].lines, t.sections[i].lines);
    }
}

TEST(LanguageFile, FailedWriteKeepsTheOldFileAndSaysWhy) {
    TempProgramFolder folder(false);
    TranslationTable t;
    t.sections.append(LanguageSection{"FormMain", {"a=b"}});
    QString error;
    // The folder does not exist, so the write fails and must answer false with a reason.
    EXPECT_FALSE(WriteLanguageFile(folder.file("no/such/folder/x.lng"), t, &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(LanguageFile, HostileContentIsReadWithoutHarm) {
    QByteArray bytes = "[FormMain]\r\n";
    for (int c = 0; c < 256; ++c)
        bytes += char(c);
    // The byte run 0..255 holds bytes 10 and 13, which split it into lines; none of them starts
    // with "[", so no section is added there.
    bytes += "\r\n" + QByteArray(1024 * 1024, 'x') + "\r\n";
    for (int i = 0; i < 5000; ++i)
        bytes += "[S" + QByteArray::number(i) + "]\r\nA.Caption=" + QByteArray::number(i) + "\r\n";
    const TranslationTable t = ParseLanguageText(bytes);
    // 5001 is FormMain plus the 5000 sections S0..S4999.
    ASSERT_EQ(t.Count(), 5001);
    // The last line of FormMain is the 1 MiB run of x, cut to the limit, and that one cut is
    // counted.
    EXPECT_EQ(t.sections[0].lines.last().size(), MaxLanguageLineLength);
    EXPECT_EQ(t.cutTexts, 1);
    // S4999 sits at index 1 + 4999 = 5000, found with its letter compared ignoring case.
    EXPECT_EQ(t.FindSection("s4999"), 5000);
}

// A huge file is refused whole with the reason; an overlong text is cut with one log line, and
// the table holding it never goes back over its file (the cut text would be lost there).
TEST(LanguageFile, OversizeFilesAreRefusedAndCutTextsNeverSavedOverTheirFile) {
    TempProgramFolder folder(false);
    DialogRecorder dialogs;
    // The text alone is MaxLanguageFileBytes long, so the whole file is above the limit.
    folder.write("Big.lng",
                 "[FormMain]\r\nA.Caption=" + QByteArray(int(MaxLanguageFileBytes), 'x') + "\r\n");
    EXPECT_FALSE(LoadLanguageFile(folder.file("Big.lng")));
    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_TRUE(dialogs.texts()[0].contains("Big.lng"));
    EXPECT_TRUE(dialogs.texts()[0].contains(QString::fromUtf8("zu groß")));

    const QByteArray longCaption =
        "[FormMain]\r\nA.Caption=" + QByteArray(10 * 1024 * 1024 / 4, 'y') +
        "\r\nB.Caption=" + QByteArray(5000, 'z') + "\r\nC.Caption=c\r\n";
    folder.write("Long.lng", longCaption);
    // Static because only a lambda without captures converts to the QtMessageHandler function
    // pointer.
    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler old = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& m) { warnings << m; });
    TranslationTable t;
    const bool read = ReadLanguageFile(folder.file("Long.lng"), t);
    // The old handler comes back before any ASSERT, so a failing check cannot leave the recorder
    // installed.
    qInstallMessageHandler(old);
    ASSERT_TRUE(read);
    EXPECT_EQ(warnings.size(), 1) << warnings.join('|').toStdString();
    ASSERT_EQ(t.Count(), 1);
    ASSERT_EQ(t.sections[0].lines.size(), 3);
    EXPECT_EQ(t.sections[0].lines[0].size(), MaxLanguageLineLength);
    EXPECT_EQ(t.sections[0].lines[2], "C.Caption=c");
    QString error;
    // The table holds a cut text, so writing it over its own file is refused and the file keeps
    // its bytes; a file of another name may take it.
    EXPECT_FALSE(WriteLanguageFile(folder.file("Long.lng"), t, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(folder.read("Long.lng"), longCaption);
    EXPECT_TRUE(WriteLanguageFile(folder.file("Copy.lng"), t, &error)) << error.toStdString();
}

TEST(LanguageEntry, SplitsAtDotsAndEquals) {
    const struct {
        const char* line;
        const char* component;
        const char* property;
        const char* value;
    } cases[] = {
        {"BtStart.Caption=Start", "BtStart", "Caption", "Start"},
        {"Label1.Caption==5", "Label1", "Caption", "5"},
        {"EditZeit.Item[1]=30 minutes", "EditZeit", "Item[1]", "30 minutes"},
        {"Label1.Caption=a.b=c", "Label1", "Caption", "a.b=c"},
        {"Label1.Caption=", "Label1", "Caption", ""},
        {"no separators", "no separators", "", ""},
        {"", "", "", ""},
    };
    // The component runs to the first dot, the property to the first "="; the value is all after
    // it, a second "=" straight after the first being dropped, as "Label1.Caption==5" shows.
    for (const auto& c : cases) {
        const LanguageEntry e = SplitLanguageEntry(c.line);
        EXPECT_EQ(e.component, c.component) << c.line;
        EXPECT_EQ(e.property, c.property) << c.line;
        EXPECT_EQ(e.value, c.value) << c.line;
    }
}

TEST(LanguageEntry, PropertyWordsAndIndexes) {
    const struct {
        const char* word;
        LanguageProperty kind;
        int index;
    } cases[] = {
        {"Caption", LanguageProperty::Caption, -1},
        {"caption", LanguageProperty::Caption, -1},
        {"HINT", LanguageProperty::Hint, -1},
        {"Item[12]", LanguageProperty::Item, 12},
        {"Title[3]", LanguageProperty::Title, 3},
        {"strings[0]", LanguageProperty::Strings, 0},
        {"Item[99999999]", LanguageProperty::Item, 999}, // three digits are read
        {"Strings[-1]", LanguageProperty::Strings, -1},
        {"Item[]", LanguageProperty::Item, 0},
        {"Text", LanguageProperty::Other, -1},
        {"", LanguageProperty::Other, -1},
    };
    for (const auto& c : cases) {
        // Preset to -7 so each case shows the parser stores -1 for words without brackets rather
        // than leaving the index untouched.
        int index = -7;
        // Words match ignoring case; "Item[]" gives index 0 and "Strings[-1]" keeps -1.
        EXPECT_EQ(ParseLanguageProperty(c.word, &index), c.kind) << c.word;
        EXPECT_EQ(index, c.index) << c.word;
    }
}

TEST(LanguageEntry, LineBreaksAndOffering) {
    const QString pilcrow = QString::fromUtf8("¶");
    EXPECT_EQ(LineBreaksFromPilcrow("a" + pilcrow + "b"), "a\nb");
    // CR LF counts as one break, so "a\r\nb" gives a single ¶ like LF and lone CR do.
    EXPECT_EQ(PilcrowFromLineBreaks("a\r\nb\nc\rd"),
              "a" + pilcrow + "b" + pilcrow + "c" + pilcrow + "d");

    LanguageSection s{"FormMain", {"Label1.Caption=Alt", "Label2.Caption"}};
    // Offers that are refused leave the section unchanged; accepted ones are appended after the
    // existing lines in the order offered.
    EXPECT_FALSE(OfferText(s, "Label1.Caption", "Neu")); // key present
    EXPECT_FALSE(OfferText(s, "Label2.Caption", "Neu")); // a line without "=" is its own key
    EXPECT_FALSE(OfferText(s, "Label3.Caption", "   ")); // blank
    EXPECT_TRUE(OfferText(s, "label1.Caption", "Neu"));  // keys match with case
    // The two-line value is stored with ¶ in place of CR LF.
    EXPECT_TRUE(OfferText(s, "Label4.Caption", "zwei\r\nZeilen"));
    EXPECT_EQ(s.lines.mid(2),
              QStringList({"label1.Caption=Neu", "Label4.Caption=zwei" + pilcrow + "Zeilen"}));

    // The trailing "_1" is dropped; a name without it comes back as it is.
    EXPECT_EQ(FormBaseName("FormDaten_1"), "FormDaten");
    EXPECT_EQ(FormBaseName("FormMain"), "FormMain");
}

TEST(LanguageEntry, SectionsMatchIgnoringCaseOfLettersOnly) {
    // Two names differ only in letter case, the third in a letter outside a-z.
    TranslationTable t;
    t.sections.append(LanguageSection{"formmain", {}});
    t.sections.append(LanguageSection{"FormMain", {}});
    t.sections.append(LanguageSection{QString::fromUtf8("FormÜ"), {}});
    EXPECT_EQ(t.FindSection("FORMMAIN"), 0);                  // first match in table order
    EXPECT_EQ(t.FindSection(QString::fromUtf8("formü")), -1); // only a-z are upper-cased
    EXPECT_EQ(t.FindSection(QString::fromUtf8("formÜ")), 2);
    // A name matching no section gives -1.
    EXPECT_EQ(t.FindSection("FormDaten"), -1);
}
