// Message lists translated without a window: the entries of the loaded language file replace the
// built-in texts by index, and a changed table (a language switch, an edit) is seen at once.
#include "language/Language.h"
#include "language/Messages.h"
#include "support/TestSupport.h"
#include <gtest/gtest.h>

namespace {

const QStringList defaults = {"Eins", "Zwei", "Drei"};

QStringList Asked() {
    return TranslatedMessages("Liste", "StrHolder1", defaults);
}

TEST(Messages, EntriesReplaceTextsByIndexAndFollowTheTable) {
    TempProgramFolder folder(false);
    ResetLanguageState();
    LanguageLoaded = true;        // the language file is the table below
    EXPECT_EQ(Asked(), defaults); // no section: the built-in texts

    Translation = ParseLanguageText("[liste]\r\n"
                                    "strholder1.Strings[1]=Two\r\n"
                                    "StrHolder1.Strings[2]=Three\xB6lines\r\n"
                                    "StrHolder1.Strings[7]=beyond the list\r\n"
                                    "Other.Strings[0]=another list\r\n"
                                    "StrHolder1.Caption=no string\r\n"
                                    "StrHolder1.Strings[2]=Three\r\n");
    EXPECT_EQ(Asked(), QStringList({"Eins", "Two", "Three"})); // the later line wins

    // The same table edited, then another one read: no stale texts.
    Translation.sections[0].lines[0] = "StrHolder1.Strings[0]=One";
    EXPECT_EQ(Asked(), QStringList({"One", "Zwei", "Three"}));
    Translation = ParseLanguageText("[Liste]\r\nStrHolder1.Strings[0]=Un\r\n");
    EXPECT_EQ(Asked(), QStringList({"Un", "Zwei", "Drei"}));
    Translation.Clear();
    EXPECT_EQ(Asked(), defaults);
    ResetLanguageState();
}

// Collecting mode offers the list's texts as it does a window's, once.
TEST(Messages, CollectingModeAddsTheListsTexts) {
    TempProgramFolder folder(false);
    ResetLanguageState();
    LanguageLoaded = true;
    CollectMode = true;
    Translation = ParseLanguageText("[Liste]\r\nStrHolder1.Strings[1]=Two\r\n");
    Asked();
    Asked();
    ASSERT_EQ(Translation.Count(), 1);
    EXPECT_EQ(Translation.sections[0].lines,
              QStringList({"StrHolder1.Strings[1]=Two", "StrHolder1.Strings[0]=Eins",
                           "StrHolder1.Strings[2]=Drei"}));
    Translation.Clear();
    EXPECT_EQ(TranslatedMessages("Application", "StrHolder1", AppMessageDefaults()).size(),
              AppMessageCount);
    EXPECT_EQ(Translation.FindSection("Application"), 0);
    ResetLanguageState();
}

} // namespace
