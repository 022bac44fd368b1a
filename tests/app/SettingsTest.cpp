/*
 * Tests reading and writing of the settings file Kurim.ini and the window placement file
 * KURIMWIN.INI inside a fresh temporary program folder per test. LoadSettings and SaveSettings
 * work on the global Settings, and ReadTextFile reads files for them: it reads whole regular files
 * within a size limit and reports every other case as a distinct status. When a save fails, the
 * tests expect exactly one dialog, caught by DialogRecorder, and the file left byte for byte as it
 * was. Permission cases run under AsOtherUser and skip where the system grants access despite the
 * mode bits.
 */
#include "app/Global.h"
#include "app/IniFile.h"
#include "app/TextFile.h"
#include "app/Utils.h"
#include "language/HelpDocument.h"
#include "support/DeviceTestSupport.h"
#include "support/TestSupport.h"
#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <functional>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

// Without a Kurim.ini, the data path falls back to the Daten subfolder of the program folder, and
// Bezugo2 and AktivO2 get 3.0 and 20.0.
TEST(Settings, DefaultsWithoutAFile) {
    TempProgramFolder home(false);
    LoadSettings();
    EXPECT_EQ(Settings.Datenpfad, home.path() + "Daten/");
    EXPECT_DOUBLE_EQ(Settings.Bezugo2, 3.0);
    EXPECT_DOUBLE_EQ(Settings.AktivO2, 20.0);
    EXPECT_FALSE(Settings.MG || Settings.BEZUG || Settings.BONUS || Settings.TcpButton);
    EXPECT_TRUE(Settings.language.isEmpty());
}

TEST(Settings, LenientNumbersAndCaseInsensitiveKeys) {
    // A comma and a dot both work as decimal separator; unreadable text gives 0.0, not the default
    // of 20.0.
    const std::pair<const char*, double> cases[] = {{"20,5", 20.5}, {"20.5", 20.5}, {"abc", 0.0}};
    for (auto [text, want] : cases) {
        TempProgramFolder home(false);
        // File name, section and keys all differ in case from what the program writes, and mg=7
        // shows that any nonzero value counts as true.
        home.write("KURIM.INI", QByteArray("[tabellen]\r\naktivo2=") + text +
                                    "\r\n[MAIN]\r\nBezug=1\r\nmg=7\r\n");
        LoadSettings();
        EXPECT_DOUBLE_EQ(Settings.AktivO2, want) << text;
        EXPECT_TRUE(Settings.BEZUG);
        EXPECT_TRUE(Settings.MG);
    }
}

TEST(Settings, SaveWritesCommaAndKeepsForeignKeys) {
    TempProgramFolder home(false);
    home.write("Kurim.ini",
               "[Main]\r\nBezugo2=3.0\r\nLanguagefile=Eng_KURIM.lng\r\n"
               "[Eingang]\r\nCOMPORT=COM3\r\nGERAET=6\r\n[Ports]\r\nCOM7=/dev/pts/9\r\n");
    LoadSettings();
    Settings.AktivO2 = 20.0;
    Settings.MG = true;
    SaveSettings();
    const QString text = QString::fromLatin1(home.read("Kurim.ini"));
    EXPECT_TRUE(text.contains("Bezugo2=3,0\r\n", Qt::CaseInsensitive)) << text.toStdString();
    // The existing key is replaced in place, so no second Bezugo2 line appears in another case.
    EXPECT_EQ(text.count("bezugo2", Qt::CaseInsensitive), 1);
    EXPECT_TRUE(text.contains("AktivO2=20,0\r\n"));
    EXPECT_TRUE(text.contains("MG=1\r\n"));
    EXPECT_TRUE(text.contains("Languagefile=Eng_KURIM.lng"));
    // Keys of other owners must survive, and are read back here in a different case than they were
    // written.
    const IniFile ini(home.file("Kurim.ini"));
    EXPECT_EQ(ini.ReadString("eingang", "comport"), "COM3");
    EXPECT_EQ(ini.ReadInteger("EINGANG", "Geraet", 0), 6);
    EXPECT_EQ(ini.ReadString("Ports", "COM7"), "/dev/pts/9");
}

// A fixed seed gives the same 100000 random bytes on every run, so a failure can be repeated.
TEST(Settings, HostileFilesGiveDefaultsAndSurviveASave) {
    QRandomGenerator rng(1234);
    QByteArray garbage(100000, '\0');
    for (auto& c : garbage)
        c = char(rng.bounded(256));
    // The files are random bytes, a 10 MiB value, keys without any section, a duplicated key, and
    // a broken section header.
    const QByteArray files[] = {
        garbage,
        "[Main]\r\nBEZUG=" + QByteArray(10 * 1024 * 1024, '1') + "\r\n[Eingang]\r\nGERAET=4\r\n",
        "MG=1\r\nBEZUG=1\r\n",                                 // no sections
        "[Main]\r\nMG=1\r\nMG=0\r\n[Eingang]\r\nGERAET=2\r\n", // duplicate keys
        QByteArray("[Main\r\n=\r\n[]\r\n\xff\xfe\x00\x01", 14),
    };
    for (const QByteArray& content : files) {
        TempProgramFolder home(false);
        home.write("Kurim.ini", content);
        LoadSettings();
        // Each file must give the default, and still give it after a save and a reload.
        EXPECT_DOUBLE_EQ(Settings.Bezugo2, 3.0);
        SaveSettings();
        LoadSettings();
        EXPECT_DOUBLE_EQ(Settings.Bezugo2, 3.0);
        // The save keeps what it could read of other owners' keys.
        const QByteArray after = home.read("Kurim.ini");
        EXPECT_FALSE(after.isEmpty());
        // Where the file held an Eingang GERAET key, the rewritten file still has it.
        if (content.contains("GERAET=4") || content.contains("GERAET=2"))
            EXPECT_TRUE(IniFile(home.file("Kurim.ini")).HasKey("Eingang", "GERAET"));
    }
}

TEST(Settings, AFailedSaveLeavesTheFileAsItWas) {
    TempProgramFolder home(false);
    home.write("Kurim.ini", "[Main]\r\nMG=1\r\n");
    // Readable, in a folder nobody but its owner may write (root is taken for another user).
    ::chmod(QFile::encodeName(home.path()).constData(), 0555);
    DialogRecorder dialogs;
    bool readOnly = false;
    {
        AsOtherUser other;
        // AT_EACCESS checks with the effective identity that AsOtherUser set. If the folder is
        // still writable, the case cannot be provoked.
        readOnly = ::faccessat(AT_FDCWD, QFile::encodeName(home.path()).constData(), W_OK,
                               AT_EACCESS) != 0;
        if (readOnly) {
            LoadSettings();
            EXPECT_TRUE(Settings.MG);
            Settings.MG = false;
            EXPECT_FALSE(SaveSettings());
        }
    }
    ::chmod(QFile::encodeName(home.path()).constData(), 0700);
    if (!readOnly) GTEST_SKIP() << "the folder cannot be made read-only here";
    EXPECT_EQ(home.read("Kurim.ini"), "[Main]\r\nMG=1\r\n");
    EXPECT_EQ(dialogs.requests.size(), 1u);
}

// A settings file that exists but could not be read whole holds keys of other owners this
// program never saw: a save must fail with the reason and leave it as it was.
TEST(Settings, ASaveNeverReplacesAFileThatWasNotReadWhole) {
    // A value of 16 MiB takes the file over the size limit that the dialog reports as "zu groß".
    const QByteArray big =
        "[Main]\r\nMG=1\r\n[Other]\r\nKey=" + QByteArray(16 * 1024 * 1024, 'x') + "\r\n";
    // A label for the trace, the step that builds the bad Kurim.ini, and the German reason the
    // dialog must name.
    struct Case {
        const char* what;
        std::function<void(const TempProgramFolder&)> make;
        const char* reason;
    } cases[] = {
        {"over the size limit", [&](const TempProgramFolder& h) { h.write("Kurim.ini", big); },
         "zu groß"},
        {"a folder", [](const TempProgramFolder& h) { QDir(h.path()).mkdir("Kurim.ini"); },
         "keine gewöhnliche Datei"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempProgramFolder home(false);
        c.make(home);
        // For the folder case this read gives nothing, both before and after the save, so the
        // comparison still holds.
        const QByteArray before = home.read("Kurim.ini");
        DialogRecorder dialogs;
        LoadSettings();
        // MG=1 in the unread file was not taken, so the save has a real change to write.
        EXPECT_FALSE(Settings.MG);
        Settings.MG = true;
        SaveSettings();
        ASSERT_EQ(dialogs.requests.size(), 1u);
        EXPECT_TRUE(dialogs.texts()[0].contains("Kurim.ini")) << dialogs.texts()[0].toStdString();
        EXPECT_TRUE(dialogs.texts()[0].contains(QString::fromUtf8(c.reason)))
            << dialogs.texts()[0].toStdString();
        EXPECT_EQ(home.read("Kurim.ini"), before);
    }
}

// Kurim.ini that this user may not read, in a folder it may write: the save must not put the
// few keys of this program in place of the file.
TEST(Settings, AnUnreadableSettingsFileIsNotReplaced) {
    TempProgramFolder home(false);
    home.write("Kurim.ini", "[Main]\r\nMG=1\r\n[Other]\r\nKey=kept\r\n");
    ::chmod(QFile::encodeName(home.path()).constData(), 0777);
    ::chmod(QFile::encodeName(home.file("Kurim.ini")).constData(), 0200);
    DialogRecorder dialogs;
    {
        AsOtherUser other;
        QByteArray probe;
        // A probe with the reader itself tells whether the other identity is really refused; if
        // not, the test skips.
        if (ReadTextFile(home.file("Kurim.ini"), 1024, probe) != TextFileStatus::Unreadable)
            GTEST_SKIP() << "no permission check can be provoked here";
        LoadSettings();
        EXPECT_FALSE(Settings.MG);
        EXPECT_FALSE(SaveSettings());
    }
    ::chmod(QFile::encodeName(home.file("Kurim.ini")).constData(), 0600);
    EXPECT_EQ(home.read("Kurim.ini"), "[Main]\r\nMG=1\r\n[Other]\r\nKey=kept\r\n");
    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_TRUE(dialogs.texts()[0].contains("Kurim.ini")) << dialogs.texts()[0].toStdString();
}

// A FIFO named Kurim.ini: reading it must not wait for a writer, and a save must not replace it.
TEST(Settings, AFifoNamedLikeTheSettingsFileNeitherHangsNorIsReplaced) {
    TempProgramFolder home(false);
    const QByteArray fifo = QFile::encodeName(home.file("Kurim.ini"));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    // The read runs on another thread, so a read that blocks in open can be caught by a timeout
    // instead of hanging the test.
    auto read = std::async(std::launch::async, [] {
        QByteArray bytes;
        return ReadTextFile(SettingsFilePath(), 1024, bytes);
    });
    if (read.wait_for(std::chrono::seconds(3)) != std::future_status::ready) {
        // Release the blocked reader before failing.
        const int w = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK);
        if (w >= 0) ::close(w);
        read.wait();
        FAIL() << "reading a FIFO blocked";
    }
    EXPECT_EQ(read.get(), TextFileStatus::NotRegular);
    DialogRecorder dialogs;
    LoadSettings();
    SaveSettings();
    // The save refuses the FIFO with one dialog, and the FIFO itself stays in place.
    EXPECT_EQ(dialogs.requests.size(), 1u);
    struct stat st {};
    ASSERT_EQ(::stat(fifo.constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST(TextFile, WholeRegularFilesOnly) {
    TempProgramFolder home(false);
    home.write("a.txt", "abc");
    QByteArray out;
    QString why;
    // The limit includes its own value: 3 bytes with a limit of 3 are read, but with a limit of 2
    // the file is TooLarge and out is emptied.
    EXPECT_EQ(ReadTextFile(home.file("a.txt"), 3, out, &why), TextFileStatus::Read);
    EXPECT_EQ(out, "abc");
    EXPECT_EQ(ReadTextFile(home.file("a.txt"), 2, out, &why), TextFileStatus::TooLarge);
    EXPECT_TRUE(out.isEmpty());
    EXPECT_FALSE(why.isEmpty());
    EXPECT_EQ(ReadTextFile(home.file("none.txt"), 10, out), TextFileStatus::Missing);
    EXPECT_EQ(ReadTextFile("/dev/zero", 10, out), TextFileStatus::NotRegular);
    home.write("empty.txt", "");
    EXPECT_EQ(ReadTextFile(home.file("empty.txt"), 10, out), TextFileStatus::Read);
    // Root reads files whatever their mode bits say, so the Unreadable case is only tried by other
    // users.
    if (::geteuid() != 0) {
        QFile::setPermissions(home.file("a.txt"), QFileDevice::WriteOwner);
        EXPECT_EQ(ReadTextFile(home.file("a.txt"), 10, out, &why), TextFileStatus::Unreadable);
        EXPECT_FALSE(why.isEmpty());
    }
}

TEST(Settings, HelpDocumentPathFollowsTheLanguage) {
    // ENGLISH selects the _GB file; GERMAN and an empty language select the plain one.
    const std::pair<const char*, const char*> cases[] = {{"ENGLISH", "Hilfe/Tabelle_GB.pdf"},
                                                         {"GERMAN", "Hilfe/Tabelle.pdf"},
                                                         {"", "Hilfe/Tabelle.pdf"}};
    for (auto [lang, file] : cases) {
        TempProgramFolder home(false);
        // The folder is written as "hilfe" while "Hilfe" is expected, so the lookup must ignore
        // case; the comparison below lowercases both sides for the same reason.
        home.write("hilfe/Tabelle.pdf", "%PDF");
        home.write("hilfe/Tabelle_GB.pdf", "%PDF");
        // The opener records what it was asked to open.
        home.write("opener", "#!/bin/sh\necho \"$1\" > \"$(dirname \"$0\")/opened\"\n");
        QFile::setPermissions(home.file("opener"), QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                                       QFileDevice::WriteOwner);
        // KURIM_OPENER names the program that opens documents, here the recording script.
        qputenv("KURIM_OPENER", home.file("opener").toLocal8Bit());
        Settings.language = lang;
        EXPECT_TRUE(OpenHelpDocument("Tabelle"));
        // The opener runs on its own, so the test waits up to 3 seconds for its record.
        EXPECT_TRUE(WaitFor([&] { return !home.read("opened").isEmpty(); }, 3000));
        EXPECT_EQ(QString::fromLocal8Bit(home.read("opened")).trimmed().toLower(),
                  (home.path() + file).toLower());
        qunsetenv("KURIM_OPENER");
    }
}

TEST(Settings, PlacementStoreRoundTrip) {
    TempProgramFolder home(false);
    WritePlacement(PlacementStore::WindowStateFile, "Main", {QRect(10, 20, 800, 600), 2});
    // Written under "Main" and read as "main": sections are found regardless of case. An absent
    // section gives no value.
    auto p = ReadPlacement(PlacementStore::WindowStateFile, "main");
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->rect, QRect(10, 20, 800, 600));
    EXPECT_EQ(p->state, 2);
    EXPECT_FALSE(ReadPlacement(PlacementStore::WindowStateFile, "Diagramm").has_value());
}

// Numbers from an edited KURIMWIN.INI at the ends of the int range: clamped before any
// arithmetic, so the rectangle is usable and nothing overflows.
TEST(Settings, PlacementsAtTheEndsOfTheIntRangeAreClamped) {
    TempProgramFolder home(false);
    home.write("KURIMWIN.INI", "[Main]\r\nLeft=2147483647\r\nTop=-2147483648\r\n"
                               "Width=2147483647\r\nHeight=600\r\nState=99\r\n"
                               "[Tiny]\r\nLeft=0\r\nTop=0\r\nWidth=10\r\nHeight=10\r\n");
    // Points the program folder, and with it the placement file, at the temporary folder.
    InitProgramFolder(home.file("kurim"));
    const auto p = ReadPlacement(PlacementStore::WindowStateFile, "Main");
    ASSERT_TRUE(p.has_value());
    // Every coordinate must lie between -kMaxPlacement and +kMaxPlacement.
    const QRect limit(-kMaxPlacement, -kMaxPlacement, 2 * kMaxPlacement, 2 * kMaxPlacement);
    EXPECT_TRUE(limit.contains(p->rect.topLeft())) << p->rect.x() << "," << p->rect.y();
    EXPECT_LE(p->rect.width(), kMaxPlacement);
    EXPECT_EQ(p->rect.height(), 600);
    // The State of 99 in the file comes back as 2.
    EXPECT_EQ(p->state, 2);
    // A 10 by 10 window gives no placement at all.
    EXPECT_FALSE(ReadPlacement(PlacementStore::WindowStateFile, "Tiny").has_value());
}
