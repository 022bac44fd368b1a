// Upgrades of the copies in a per-user program folder: an installed KURIM is replaced by a newer
// one, and its newer delivered files must reach the user without losing what the user changed.
#include "app/Global.h"
#include "language/DeliveredFiles.h"
#include "language/Language.h"
#include "support/TestSupport.h"
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>

namespace {

void Write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

QByteArray Read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray Sha(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

using Files = std::map<QString, QByteArray>;

// One version of the program: its delivered files (Windows-1252, CR LF) and the list of the
// hashes of every version delivered so far.
const Files v1 = {
    {"Deu_KURIM.lng", "[FormMain]\r\nBtStart.Caption=Start\r\n"},
    {"Eng_KURIM.lng", "[FormMain]\r\nBtStart.Caption=Start\r\nBtStop.Caption=Stop\r\n\r\n"
                      "[FormDaten]\r\ncbNurBetrieb.Caption=Burner on only\r\n"},
    {"Profile.ADT", "profiles of version 1"},
    {"file.new", "template of version 1"},
    {"Kurim.ini", "[Main]\r\nMG=0\r\n"},
    {"KURIMWIN.INI", "[Main]\r\nLeft=1\r\n"},
};
const Files v2 = {
    {"Deu_KURIM.lng", "[FormMain]\r\nBtStart.Caption=Start\r\nBtEnde.Caption=Schlie\xDF"
                      "en\r\n"},
    {"Eng_KURIM.lng", "[FormMain]\r\nBtStart.Caption=Begin\r\nBtStop.Caption=Stop\r\n"
                      "BtEnde.Caption=Close\r\nEditZeit.Item[1]=30 minutes\r\n\r\n"
                      "[FormDaten]\r\ncbNurBetrieb.Caption=Burner on only\r\n"
                      "[TableMessages]\r\nStrHolder1.Strings[0]=The disk is full\r\n"},
    {"Profile.ADT", "profiles of version 2"},
    {"file.new", "template of version 2"},
    {"Kurim.ini", "[Main]\r\nMG=1\r\n"},
    {"KURIMWIN.INI", "[Main]\r\nLeft=2\r\n"},
};

// An installed program folder holding `version`; the delivered list names every version up to it.
void Install(const QString& lib, const Files& version, const std::vector<const Files*>& history) {
    QDir(lib).removeRecursively();
    QDir().mkpath(lib);
    Write(lib + kInstalledMarker, "");
    QByteArray list;
    for (const Files* h : history)
        for (const auto& [name, bytes] : *h)
            list += Sha(bytes) + "  " + name.toUtf8() + "\n";
    Write(lib + DeliveredListName, list);
    for (const auto& [name, bytes] : version)
        Write(lib + name, bytes);
}

struct Folders {
    QTemporaryDir dir;
    QString lib = dir.path() + "/lib/kurim/";
    QString home = dir.path() + "/home/KURIM/";
    QList<KeptCopyNote> Start() {
        qputenv("KURIM_HOME", home.toLocal8Bit());
        InitProgramFolder(lib + "kurim");
        qunsetenv("KURIM_HOME");
        return RefreshDeliveredCopies();
    }
    ~Folders() { ResetGlobalState(); }
};

// Version 1 installed and started, the user changes some copies, version 2 is installed over it.
TEST(DeliveredFiles, NewerDeliveriesReachTheUserAndTheUsersChangesStay) {
    Folders f;
    Install(f.lib, v1, {&v1});
    EXPECT_TRUE(f.Start().isEmpty());
    EXPECT_EQ(ProgramFolder, f.home);
    for (const char* name : {"Deu_KURIM.lng", "Eng_KURIM.lng", "Profile.ADT", "file.new"})
        EXPECT_TRUE(Read(f.home + CopiesListName).contains(Sha(v1.at(name)) + "  " + name)) << name;

    // The user's changes: an English text of their own (written in other letter cases, and an
    // item index with a leading zero), a profile, the settings.
    const QByteArray userEnglish = "[formmain]\r\nbtstart.caption=Go!\r\nBtStop.Caption=Stop\r\n"
                                   "EditZeit.Item[01]=half an hour\r\n\r\n"
                                   "[FormDaten]\r\ncbNurBetrieb.Caption=Burner on only\r\n"
                                   "[MyNotes]\r\nLabel1.Caption=\xC4nderung\r\n";
    Write(f.home + "Eng_KURIM.lng", userEnglish);
    Write(f.home + "Profile.ADT", "my profiles");
    Write(f.home + "Kurim.ini", "[Main]\r\nMG=0\r\nlanguage=ENGLISH\r\n");

    Install(f.lib, v2, {&v1, &v2});
    const QList<KeptCopyNote> notes = f.Start();
    EXPECT_EQ(Read(f.home + "Deu_KURIM.lng"), v2.at("Deu_KURIM.lng")); // unchanged: replaced
    EXPECT_EQ(Read(f.home + "file.new"), v2.at("file.new"));
    EXPECT_EQ(Read(f.home + "Profile.ADT"), "my profiles"); // changed: kept, and said
    ASSERT_EQ(notes.size(), 1);
    EXPECT_EQ(notes[0].copy, f.home + "Profile.ADT");
    EXPECT_EQ(notes[0].newer, f.lib + "Profile.ADT");
    EXPECT_TRUE(KeptCopyText(notes[0]).contains(f.lib + "Profile.ADT"));
    // The settings and window states are the user's, whatever the install holds.
    EXPECT_EQ(Read(f.home + "Kurim.ini"), "[Main]\r\nMG=0\r\nlanguage=ENGLISH\r\n");
    EXPECT_EQ(Read(f.home + "KURIMWIN.INI"), v1.at("KURIMWIN.INI"));

    // The changed language file: the user's lines as they were, the missing entries and sections
    // added, Windows-1252 with CR LF throughout.
    EXPECT_EQ(Read(f.home + "Eng_KURIM.lng"),
              QByteArray("[formmain]\r\nbtstart.caption=Go!\r\nBtStop.Caption=Stop\r\n"
                         "EditZeit.Item[01]=half an hour\r\nBtEnde.Caption=Close\r\n\r\n"
                         "[FormDaten]\r\ncbNurBetrieb.Caption=Burner on only\r\n"
                         "[MyNotes]\r\nLabel1.Caption=\xC4nderung\r\n"
                         "[TableMessages]\r\nStrHolder1.Strings[0]=The disk is full\r\n"));

    // Told once: the next start changes nothing and says nothing.
    const QByteArray list = Read(f.home + CopiesListName);
    EXPECT_TRUE(f.Start().isEmpty());
    EXPECT_EQ(Read(f.home + CopiesListName), list);
    EXPECT_EQ(Read(f.home + "Profile.ADT"), "my profiles");
    EXPECT_EQ(QDir(f.home).entryList(QDir::Files | QDir::Hidden).size(), 7); // no temporary files
}

// A folder filled before the list of copies existed: a copy equal to any version ever delivered
// is replaced, any other is the user's.
TEST(DeliveredFiles, CopiesFromBeforeTheListAreJudgedByTheDeliveredVersions) {
    struct Case {
        const char* name;
        QByteArray copy;
        QByteArray after; // the copy after the start of version 2
        bool told;
    };
    const Case cases[] = {
        {"Profile.ADT", v1.at("Profile.ADT"), v2.at("Profile.ADT"), false},
        {"Profile.ADT", "profiles of version 0", "profiles of version 0", true},
        {"file.new", v2.at("file.new"), v2.at("file.new"), false},
        {"Deu_KURIM.lng", v1.at("Deu_KURIM.lng"), v2.at("Deu_KURIM.lng"), false},
        {"Deu_KURIM.lng", "[FormMain]\r\nBtStart.Caption=Los\r\n",
         "[FormMain]\r\nBtStart.Caption=Los\r\nBtEnde.Caption=Schlie\xDF"
         "en\r\n",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ": " + c.copy.toStdString());
        Folders f;
        Install(f.lib, v2, {&v1, &v2});
        QDir().mkpath(f.home);
        Write(f.home + c.name, c.copy);
        const QList<KeptCopyNote> notes = f.Start();
        EXPECT_EQ(Read(f.home + c.name), c.after);
        EXPECT_EQ(notes.size(), c.told ? 1 : 0);
        EXPECT_TRUE(Read(f.home + CopiesListName).contains(Sha(v2.at(c.name)) + "  " + c.name));
    }
}

} // namespace
