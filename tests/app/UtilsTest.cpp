/*
 * Tests the lenient text-to-number readers, comma-decimal fixed formatting, text helpers, a
 * tokenizer, Windows-1252 conversion, a file copy that keeps the modification time, and the
 * helpers that start programs or open files. Most tests are tables of input and expected output.
 * Effects outside the process are observed through DialogRecorder, whose recorded texts show the
 * German error messages, through changed environment variables, and through /proc.
 */
#include "app/Ansi.h"
#include "app/Utils.h"
#include "support/TestSupport.h"
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>

TEST(Utils, ReadIntIsLenient) {
    // Leading non-digits are skipped ("COM12" gives 12), reading stops at the first character that
    // does not fit, and "$" starts a hex number. A doubled sign, overflow ("99999999999") or no
    // digits give 0, while leading zeros do not count toward overflow.
    const std::pair<const char*, int> cases[] = {{"9600 Baud", 9600},
                                                 {"COM12", 12},
                                                 {"-5x", -5},
                                                 {"x$1f", 31},
                                                 {"--5", 0},
                                                 {"abc", 0},
                                                 {"", 0},
                                                 {"7", 7},
                                                 {"$", 0},
                                                 {"12.5", 12},
                                                 {"-", 0},
                                                 {"99999999999", 0},
                                                 {"2147483647", 2147483647},
                                                 {"$7FFFFFFF", 2147483647},
                                                 {"$1G", 1},
                                                 {"000000000000000000042", 42},
                                                 {"$000000001", 1},
                                                 {"-0000000000000007", -7},
                                                 {"ab$ff", 255}};
    for (auto [text, want] : cases)
        EXPECT_EQ(ReadInt(text), want) << text;
}

TEST(Utils, ReadNumberIsLenient) {
    // Comma and dot both separate decimals, but "1.234,5" with both gives 0. A minus ends the
    // number ("3-4" gives 3), and no exponent is read ("1e400" gives 1). Both readers must agree
    // on every case.
    const std::pair<const char*, double> cases[] = {
        {"3,5", 3.5}, {"-2,5 V", -2.5}, {"+3", 3},   {"1.234,5", 0},  {"abc", 0},
        {"20,0", 20}, {"20.0", 20},     {"3-4", 3},  {"", 0},         {"-", 0},
        {"1e400", 1}, {"--5", 0},       {",5", 0.5}, {"-.25", -0.25}, {"7.", 7}};
    for (auto [text, want] : cases) {
        EXPECT_DOUBLE_EQ(ReadNumber(text), want) << text;
        EXPECT_DOUBLE_EQ(ReadNumberAscii(text), want) << text;
    }
    // A huge run of digits must neither crash nor read past its end.
    EXPECT_EQ(ReadNumber(QString(1 << 20, '9')), 0.0);
    EXPECT_DOUBLE_EQ(ReadNumber(QString(200, '0') + "1,5"), 1.5);
}

TEST(Utils, FormatFixedRoundsLikeAPerson) {
    struct Case {
        int width, decimals;
        double x;
        const char* want;
    };
    // Halves round away from zero in decimal: 0.15, stored just below 0.15 in binary, still gives
    // "0,2", and -0.04 gives "0,0" without a minus sign. Width pads on the left, and the last case
    // prints the exact binary value of the double.
    const Case cases[] = {
        {0, 1, 3.0, "3,0"},
        {0, 0, 41.0, "41"},
        {6, 1, -2.5, "  -2,5"},
        {0, 1, 0.0, "0,0"},
        {0, 1, 0.15, "0,2"},
        {0, 1, 2.25, "2,3"},
        {0, 2, 9.999, "10,00"},
        {0, 0, 0.5, "1"},
        {0, 0, -0.5, "-1"},
        {0, 1, -0.04, "0,0"},
        {0, 3, 187.5, "187,500"},
        // plain digits at both ends of the range, never an exponent
        {0, 4, 1e-60, "0,0000"},
        {0, 0, 1.5e18, "1500000000000000000"},
        {0, 2, -4.9e-324, "0,00"},
        {0, 1, 1e15, "1000000000000000,0"},
        {0, 0, 123456789012345678901234567890.0, "123456789012345677877719597056"}};
    for (const auto& c : cases)
        EXPECT_EQ(FormatFixed(c.width, c.decimals, c.x), QString(c.want)) << c.x;
    // Neither a huge value nor a large width makes the text longer than 30 characters.
    EXPECT_LE(FormatFixed(0, 4, 1e300).size(), 30);
    EXPECT_LE(FormatFixed(50, 4, 1.0).size(), 30);
}

TEST(Utils, TextHelpers) {
    // CapitalizeSpelled spells the umlaut as UE and ß as SS, while CapitalizeUmlauts keeps ß.
    EXPECT_EQ(CapitalizeSpelled(QString::fromUtf8("Süß.dbf")), "SUESS.DBF");
    EXPECT_EQ(CapitalizeUmlauts(QString::fromUtf8("süß")), QString::fromUtf8("SÜß"));
    EXPECT_EQ(ZeroPadded(2008, 4), "2008");
    EXPECT_EQ(ZeroPadded(7, 2), "07");
    EXPECT_EQ(IntText(5, 3), "  5");
    // "123" is padded with blanks, and "AB" is put so that it starts at column 5.
    EXPECT_EQ(OverlayText("AB", "123", 5, 0), "123 AB");
    EXPECT_EQ(OverlayText("AB", "123", 5, 4), "123 AB  ");
    EXPECT_EQ(OverlayText("XYZ", "", 254, 0).size(), 255); // never beyond column 255
    EXPECT_EQ(Clamp(15, 0, 13), 13);
    EXPECT_EQ(Clamp(-1, 0, 13), 0);
    // With crossed bounds the lower bound wins: Clamp(5, 9, 3) gives 9.
    EXPECT_EQ(Clamp(5, 9, 3), 9);
    EXPECT_EQ(CharAt("abc", 4), QChar(' '));
    // Only spaces are trimmed; the tab before the last space stays.
    EXPECT_EQ(TrimBlanks("  a b \t "), "a b \t");
    EXPECT_FALSE(HasNonBlank("   "));
    EXPECT_EQ(WithBackslash("C:"), "C:\\");
    EXPECT_EQ(WithBackslash(""), "");
}

TEST(Utils, TokenizerKeepsTheSeparatorAfterAToken) {
    // Leading separators are skipped. RestOfText then gives the remainder after the separators
    // that follow "bc", and consumes it, so the next token is empty.
    TokenizerStart(";;a;bc;; rest of it", ";");
    EXPECT_EQ(NextToken(), "a");
    EXPECT_EQ(NextToken(), "bc");
    EXPECT_EQ(RestOfText(), " rest of it");
    EXPECT_EQ(NextToken(), "");
}

TEST(Utils, Windows1252RoundTrip) {
    // The length is given, so all 5 bytes are kept. 0x80 and 0x9F are where Windows-1252 differs
    // from Latin-1 (€ and Ÿ).
    const QByteArray bytes("\x80\xB6\xE4\xDF\x9F", 5);
    const QString text = FromAnsi(bytes);
    EXPECT_EQ(text, QString::fromUtf8("€¶äßŸ"));
    EXPECT_EQ(ToAnsi(text), bytes);
}

TEST(Utils, CopyFileKeepDate) {
    TempProgramFolder home(false);
    // Result codes: 1 for a missing source, 4 for copying a file onto itself, 0 for success, and 2
    // for a target folder that does not exist.
    EXPECT_EQ(CopyFileKeepDate(home.file("missing"), home.file("t")), 1);
    EXPECT_FALSE(QFileInfo::exists(home.file("t")));
    EXPECT_EQ(CopyFileKeepDate(home.file("a"), home.file("a")), 4);
    QByteArray big(200000, 'x');
    home.write("src", big);
    QFile f(home.file("src"));
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // The source is dated three days back, so a copy stamped with the current time would show in
    // the comparison to the second.
    const QDateTime old = QDateTime::currentDateTime().addDays(-3);
    f.setFileTime(old, QFileDevice::FileModificationTime);
    f.close();
    EXPECT_EQ(CopyFileKeepDate(home.file("src"), home.file("dst")), 0);
    EXPECT_EQ(home.read("dst"), big);
    EXPECT_EQ(QFileInfo(home.file("dst")).lastModified().toSecsSinceEpoch(),
              old.toSecsSinceEpoch());
    EXPECT_EQ(CopyFileKeepDate(home.file("src"), home.file("nofolder/dst")), 2);
}

TEST(Utils, ShellErrorsSpeakGerman) {
    EXPECT_EQ(ShellErrorText(2), "Anwendung nicht gefunden");
    // An unknown code gives the generic text with its number.
    EXPECT_EQ(ShellErrorText(31), "Ausführungsfehler 31");
    DialogRecorder dialogs;
    TempProgramFolder home(false);
    EXPECT_FALSE(RunProgram("no-such-program-kurim --x"));
    EXPECT_FALSE(RunProgram(home.path() + "nofolder/prog"));
    EXPECT_FALSE(ShellOpen(home.path() + "nofolder/x.pdf"));
    // Each failed call shows exactly one dialog, in order: an unknown program, then a missing
    // folder for both a program and a document.
    EXPECT_EQ(dialogs.texts(),
              QStringList({"Anwendung nicht gefunden", "Verzeichnis nicht gefunden.",
                           "Verzeichnis nicht gefunden."}));
}

TEST(Utils, ShellOpenWithoutRegisteredViewerGives31) {
    TempProgramFolder home(false);
    home.write("doc.pdf", "%PDF-1.4\n");
    // An empty data and config home: no application is registered for anything.
    const QByteArray oldData = qgetenv("XDG_DATA_DIRS"), oldHome = qgetenv("XDG_DATA_HOME"),
                     oldCfg = qgetenv("XDG_CONFIG_HOME");
    // With only this empty folder as data and config home, no viewer is registered for PDF, so
    // opening must fail with code 31.
    qputenv("XDG_DATA_DIRS", home.path().toLocal8Bit());
    qputenv("XDG_DATA_HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
    DialogRecorder dialogs;
    EXPECT_FALSE(ShellOpen(home.file("doc.pdf")));
    EXPECT_EQ(dialogs.texts(), QStringList("Ausführungsfehler 31"));
    // Puts the previous values back, so later tests see the old environment.
    qputenv("XDG_DATA_DIRS", oldData);
    qputenv("XDG_DATA_HOME", oldHome);
    qputenv("XDG_CONFIG_HOME", oldCfg);
}

TEST(Utils, KillProcessByNameEndsTheProgramAndItsChildren) {
    TempProgramFolder home(false);
    // A program, with a child of its own that ignores SIGTERM.
    home.write("Kurim_Killme",
               "#!/bin/sh\nsh -c 'trap \"\" TERM; sleep 60; : kurimtestmarker' &\nsleep 60\n");
    QFile::setPermissions(home.file("Kurim_Killme"),
                          QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::WriteOwner);
    QProcess p;
    p.start(home.file("Kurim_Killme"), {});
    ASSERT_TRUE(p.waitForStarted());
    QThread::msleep(200);
    // The name is given in upper case and with .EXE, yet it must match the script "Kurim_Killme".
    KillProcessByName("KURIM_KILLME.EXE", true, true);
    EXPECT_TRUE(WaitFor([&] { return p.state() == QProcess::NotRunning; }, 3000));
    // No living process of the tree is left (an ended, unreaped one does not count).
    QStringList alive;
    for (const QString& pid : QDir("/proc").entryList(QDir::Dirs)) {
        QFile cmd("/proc/" + pid + "/cmdline"), stat("/proc/" + pid + "/stat");
        if (!cmd.open(QIODevice::ReadOnly) || !stat.open(QIODevice::ReadOnly)) continue;
        const QByteArray st = stat.readAll();
        // The state follows the last ')', because the command name in parentheses may itself
        // contain ')'. A state of Z is an ended process that is not yet reaped.
        const qsizetype close = st.lastIndexOf(')');
        if (cmd.readAll().contains("kurimtestmarker") && close > 0 && st.mid(close + 2, 1) != "Z")
            alive << pid;
    }
    EXPECT_TRUE(alive.isEmpty()) << alive.join(' ').toStdString();
}
