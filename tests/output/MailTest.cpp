// Mail transport against stand-in mail programs: what the silent send writes, what the compose
// dialog gets, what is refused before any program starts, and how failures of the program are
// reported.
#include "output/Mail.h"
#include "output/OutputFile.h"
#include "output/PageRenderer.h"
#include "output/PdfMail.h"
#include "output/PrintScript.h"
#include "app/Global.h"
#include "app/IniFile.h"
#include "support/TestSupport.h"
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QBuffer>
#include <QRegularExpression>
#include <csignal>
#include <gtest/gtest.h>

namespace {

// Each test gets a fresh program folder, dialog recorder and mail object. The tests read back what
// the mail object recorded (args(), input(), ran()) and what dialogs.requests collected, so a test
// reads only its own sends.
struct MailFixture : ::testing::Test {
    TempProgramFolder folder{false};
    DialogRecorder dialogs;
    MailStandIn mail{2};
};

// The header block of a message, with folded lines joined again.
QMap<QString, QString> Headers(const QByteArray& message) {
    // Values are read back with the two characters after the colon skipped. With this, a header
    // written as "Name: value" maps Name to value, and a repeated name keeps its last value.
    QMap<QString, QString> out;
    // With no blank line, indexOf gives -1 and left(-1) keeps the whole text, so a part without a
    // body is still read.
    QString block = QString::fromUtf8(message.left(message.indexOf("\n\n")));
    // Only continuation lines that start with one space are joined. The space is kept, so two
    // folded encoded words stay apart for DecodeWords.
    block.replace(QLatin1String("\n "), QLatin1String(" "));
    for (const QString& line : block.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        out[line.left(colon)] = line.mid(colon + 2);
    }
    return out;
}

// Decodes a value made of UTF-8 Base64 encoded words.
QString DecodeWords(const QString& value) {
    // The bytes of all words are collected before one UTF-8 decode, so a character whose bytes
    // were split across two encoded words still comes back whole.
    QByteArray bytes;
    static const QRegularExpression word("^=\\?UTF-8\\?B\\?([A-Za-z0-9+/=]*)\\?=$");
    for (const QString& w : value.split(' ', Qt::SkipEmptyParts)) {
        const auto m = word.match(w);
        // A word that is not encoded turns the result into a text no expected value can equal, and
        // the failing check then shows that word.
        if (!m.hasMatch()) return "not an encoded word: " + w;
        bytes += QByteArray::fromBase64(m.captured(1).toLatin1());
    }
    return QString::fromUtf8(bytes);
}

} // namespace

// With the third argument true the message goes straight to the send program. The SMTP: prefix and
// the spaces around the address are dropped, and CRLF line ends in the body arrive as LF.
TEST_F(MailFixture, SilentSendHandsTheMessageToTheProgram) {
    EXPECT_EQ(SendMail("Messbericht", "Zeile 1\r\nZeile 2\r\n", true, "SMTP:  kunde@example.de  ",
                       "service@heizung.de"),
              0);
    // A successful send raises no dialog of any kind.
    EXPECT_TRUE(dialogs.requests.empty()) << dialogs.texts().join('|').toStdString();
    // The one recipient as an argument behind the configured ones; never read from the headers.
    EXPECT_EQ(mail.args(), QStringList({"-i", "--", "kunde@example.de"}));
    EXPECT_EQ(mail.input(), QByteArray("To: kunde@example.de\n"
                                       "From: service@heizung.de\n"
                                       "Subject: Messbericht\n"
                                       "MIME-Version: 1.0\n"
                                       "Content-Type: text/plain; charset=UTF-8\n"
                                       "Content-Transfer-Encoding: 8bit\n"
                                       "\n"
                                       "Zeile 1\n"
                                       "Zeile 2\n"));
}

TEST_F(MailFixture, HeadersBySenderAndSubject) {
    // Sixty ä, a word and thirty € signs: not ASCII, and too long for one header line once
    // encoded. This makes the 78-byte check below bite.
    const QString longSubject =
        QString(60, QChar(0x00E4)) + " Kessel " + QString(30, QChar(0x20AC));
    struct Case {
        QString subject, sender;
        QString from; // expected From value, empty: no From line
        bool hasSubject;
    };
    // A blank or all-space sender gives no From line, and a display name with a comma is quoted.
    // The non-ASCII display name is checked after the loop, and an empty subject gives no Subject
    // line.
    const Case cases[] = {
        {"Bericht", "", "", true},
        {"Bericht", "   ", "", true},
        {"Prüfbericht Kessel 3", "m@example.org", "m@example.org", true},
        {longSubject, "Heizung Müller <hm@example.org>", "", true},
        {"Bericht", "Service, Nord <s@example.org>", "\"Service, Nord\" <s@example.org>", true},
        {"", "s@example.org", "s@example.org", false},
    };
    for (const Case& c : cases) {
        // Clears the previous case's recording, so input() is this case's message alone.
        mail.forget();
        ASSERT_EQ(SendMail(c.subject, "Text", true, "SMTP:a@example.de", c.sender), 0)
            << c.subject.toStdString();
        const QByteArray message = mail.input();
        const auto h = Headers(message);
        EXPECT_EQ(h.contains("From"), !c.sender.trimmed().isEmpty()) << c.sender.toStdString();
        // An empty expected From with a sender set means the name is encoded. That form is checked
        // separately below.
        if (!c.from.isEmpty()) {
            EXPECT_EQ(h.value("From"), c.from);
        }
        EXPECT_EQ(h.contains("Subject"), c.hasSubject);
        if (!c.hasSubject) continue;
        const QString subject = h.value("Subject");
        // A subject that begins with an encoded word is decoded before comparing; a plain ASCII
        // subject is compared as written.
        EXPECT_EQ(subject.startsWith("=?") ? DecodeWords(subject) : subject, c.subject);
        // Header lines stay within the length mail servers accept without folding them.
        for (const QByteArray& line : message.left(message.indexOf("\n\n")).split('\n'))
            EXPECT_LE(line.size(), 78) << line.constData();
    }
    // A non-ASCII display name is encoded, its address kept.
    mail.forget();
    ASSERT_EQ(SendMail("B", "T", true, "a@example.de", "Heizung Müller <hm@example.org>"), 0);
    const QString from = Headers(mail.input()).value("From");
    ASSERT_TRUE(from.endsWith(" <hm@example.org>")) << from.toStdString();
    EXPECT_EQ(DecodeWords(from.chopped(17)), "Heizung Müller");
}

// Every bad recipient, sender or subject ends in MailRefused with exactly one message, and no
// program is started.
TEST_F(MailFixture, RefusedBeforeAnyProgramStarts) {
    struct Case {
        QString recipient, sender, subject;
        QString message;
    };
    const QString invalid = "Keine gültige Email-Adresse (%1)";
    // Cases cover no @, an empty address, lists joined by comma, semicolon or space, a newline
    // that would add a Bcc header, and a leading dash. They also cover a query part, CRLF in the
    // sender, a newline in the subject, and malformed names with brackets.
    const Case cases[] = {
        {"SMTP:kunde.example.de", "", "B", invalid.arg("kunde.example.de")},
        {"SMTP:", "", "B", invalid.arg("")},
        {"SMTP:a@example.de, b@example.de", "", "B", invalid.arg("a@example.de, b@example.de")},
        {"SMTP:a@example.de;b@example.de", "", "B", invalid.arg("a@example.de;b@example.de")},
        {"SMTP:a@example.de b@example.de", "", "B", invalid.arg("a@example.de b@example.de")},
        {"SMTP:a@example.de\nBcc: x@example.de", "", "B",
         invalid.arg("a@example.de\nBcc: x@example.de")},
        {"SMTP:-oQ/tmp/x@example.de", "", "B", invalid.arg("-oQ/tmp/x@example.de")},
        {"SMTP:a@example.de?cc=x@example.de", "", "B", invalid.arg("a@example.de?cc=x@example.de")},
        {"SMTP:a@example.de", "s@example.de\r\nBcc: x@example.de", "B",
         invalid.arg("s@example.de\r\nBcc: x@example.de")},
        {"SMTP:a@example.de", "", "Bericht\nBcc: x@example.de",
         "Der Betreff darf keinen Zeilenumbruch enthalten."},
        {"SMTP:Büro buero@example.com", "", "B", invalid.arg("Büro buero@example.com")},
        {"SMTP:Büro <>", "", "B", invalid.arg("Büro <>")},
        {"SMTP:Büro <a@example.de, b@example.de>", "", "B",
         invalid.arg("Büro <a@example.de, b@example.de>")},
        {"SMTP:Büro\nBcc: x@example.de <a@example.de>", "", "B",
         invalid.arg("Büro\nBcc: x@example.de <a@example.de>")},
    };
    // Both modes are run, because the checks come before the choice between the send program and
    // the compose program.
    for (const bool skipDialog : {true, false})
        for (const Case& c : cases) {
            // Cleared so that dialogs.texts() holds only this case's message.
            dialogs.requests.clear();
            EXPECT_EQ(SendMail(c.subject, "Text", skipDialog, c.recipient, c.sender), MailRefused)
                << c.recipient.toStdString();
            EXPECT_EQ(dialogs.texts(), QStringList{c.message});
            EXPECT_FALSE(mail.ran("sendmail") || mail.ran("compose")) << c.recipient.toStdString();
        }
}

TEST_F(MailFixture, ARecipientWithANameIsMailedToTheAddressInItsBrackets) {
    // The address inside the brackets is what the program gets as its last argument. The To header
    // keeps the name: quoted when it holds a comma, encoded when it is not ASCII. Spaces inside
    // the brackets and around the prefix are dropped.
    const struct {
        QString recipient, address, to; // `to` empty: the name is encoded
    } cases[] = {
        {"SMTP:Büro <buero@example.com>", "buero@example.com", ""},
        {"Service, Nord <s@example.org>", "s@example.org", "\"Service, Nord\" <s@example.org>"},
        {" SMTP: Kunde < k@example.de > ", "k@example.de", "Kunde <k@example.de>"},
    };
    for (const auto& c : cases) {
        // The silent send runs last, so the message read after this loop is the one it wrote.
        for (const bool skipDialog : {false, true}) {
            mail.forget();
            ASSERT_EQ(SendMail("B", "T", skipDialog, c.recipient, ""), MailSent)
                << c.recipient.toStdString() << dialogs.texts().join('|').toStdString();
            // args() with a program name picks the arguments recorded for that program.
            EXPECT_EQ(mail.args(skipDialog ? "sendmail" : "compose").last(), c.address);
        }
        const QString to = Headers(mail.input()).value("To");
        if (c.to.isEmpty()) {
            ASSERT_TRUE(to.endsWith(" <buero@example.com>")) << to.toStdString();
            EXPECT_EQ(DecodeWords(to.chopped(20)), "Büro");
        } else {
            EXPECT_EQ(to, c.to);
        }
    }
    EXPECT_TRUE(dialogs.requests.empty()) << dialogs.texts().join('|').toStdString();
}

TEST_F(MailFixture, FailuresOfTheProgramAreReported) {
    // The program is made to exit with 75 and that text on its error output. SendMail hands the
    // code back unchanged.
    mail.setExit(75, "sendmail: queue directory not writable\n");
    EXPECT_EQ(SendMail("B", "T", true, "a@example.de", ""), 75);
    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_EQ(dialogs.requests[0].kind, DialogKind::ErrorBox);
    // The program's error output follows the code in the box, with its trailing newline dropped.
    EXPECT_EQ(dialogs.requests[0].text,
              "Error sending mail (75).\nsendmail: queue directory not writable");
    // The compose path reports the same exit code.
    EXPECT_EQ(SendMail("B", "T", false, "a@example.de", ""), 75);

    // A program that hangs is ended after the time limit.
    mail.setExit(0);
    mail.setHang();
    dialogs.requests.clear();
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(SendMail("B", "T", true, "a@example.de", ""), MailTimedOut);
    // Ten seconds bounds how long SendMail may wait before it gives up on the hanging program.
    EXPECT_LT(clock.elapsed(), 10000);
    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_TRUE(dialogs.requests[0].text.startsWith("Error sending mail (-3).\n"));

    // A program that is not there.
    IniFile ini(SettingsFilePath());
    // The setting holds the program path followed by its arguments. Here it points at a file that
    // does not exist in the program folder.
    ini.WriteString("Mail", "SendCommand", folder.path() + "nothing-here -i");
    ini.Save();
    dialogs.requests.clear();
    EXPECT_EQ(SendMail("B", "T", true, "a@example.de", ""), MailProgramMissing);
    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_TRUE(dialogs.requests[0].text.startsWith("Error sending mail (-1).\n"));
}

// A send program that hangs is ended with the programs it started: a wrapper script whose
// child would otherwise keep running long after the mailing gave up.
TEST_F(MailFixture, AHangingSendProgramEndsWithItsChildren) {
    const QString wrapper = mail.dir() + "wrapper";
    {
        QFile f(wrapper);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The script reads its input to the end, starts a long sleep in the background and writes
        // that child's pid to "<script>.pid" ($0 is the script path). It then waits for the child,
        // so the script itself never ends by itself.
        f.write("#!/bin/sh\ncat > /dev/null\nsleep 600 &\necho $! > \"$0.pid\"\nwait\n");
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    IniFile ini(SettingsFilePath());
    ini.WriteString("Mail", "SendCommand", wrapper);
    // A small timeout keeps this test short.
    ini.WriteInteger("Mail", "Timeout", 1);
    ini.Save();
    EXPECT_EQ(SendMail("B", "T", true, "a@example.de", ""), MailTimedOut);
    QFile pidFile(wrapper + ".pid");
    ASSERT_TRUE(pidFile.open(QIODevice::ReadOnly));
    // This is the pid of the background sleep, not of the wrapper itself.
    const pid_t child = pid_t(pidFile.readAll().trimmed().toInt());
    ASSERT_GT(child, 0);
    // Ended, or a zombie that nobody has reaped yet.
    const auto running = [child] {
        // The state letter in /proc/<pid>/stat follows the ") " that closes the command name.
        // lastIndexOf(')') still finds it if the name itself holds a parenthesis.
        QFile stat(QStringLiteral("/proc/%1/stat").arg(child));
        // No stat file means the process is gone.
        if (!stat.open(QIODevice::ReadOnly)) return false;
        const QByteArray s = stat.readAll();
        return s.mid(s.lastIndexOf(')') + 2, 1) != "Z";
    };
    // The child may end shortly after SendMail returns, so the check is repeated rather than made
    // once.
    EXPECT_TRUE(WaitFor([&] { return !running(); }, 3000));
    if (running()) ::kill(child, SIGKILL); // the test's own child, left by a failure
}

TEST_F(MailFixture, ComposeDialogGetsSubjectBodyAndRecipient) {
    // The compose program gets the subject, the body with LF line ends, and the recipient last.
    // The sender does not appear among its arguments.
    EXPECT_EQ(SendMail("Prüfbericht", "Zeile 1\r\nZeile 2\r\n", false, "SMTP: a@example.de ",
                       "s@example.de"),
              0);
    EXPECT_FALSE(mail.ran("sendmail"));
    EXPECT_EQ(mail.args("compose"), QStringList({"--subject", "Prüfbericht", "--body",
                                                 "Zeile 1\nZeile 2\n", "a@example.de"}));
    mail.forget();
    // An empty subject and body leave both options out, so only the recipient is passed.
    EXPECT_EQ(SendMail("", "", false, "a@example.de", ""), 0);
    EXPECT_EQ(mail.args("compose"), QStringList{"a@example.de"});

    // Too long for one argument: not cut, the user is sent to the silent send.
    mail.forget();
    // Each line is 99 x and CRLF, 101 characters. 1001 of them make 101,101 characters, 100,100
    // after the line ends become LF.
    const QString body = QString("x").repeated(99) + "\r\n";
    EXPECT_EQ(SendMail("B", body.repeated(1001), false, "a@example.de", ""), MailTooLong);
    EXPECT_FALSE(mail.ran("compose"));
    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_TRUE(dialogs.requests[0].text.contains("zu lang")) << dialogs.texts()[0].toStdString();
    EXPECT_TRUE(dialogs.requests[0].text.contains("Mail-Modus 4"));
    // The same text leaves whole through the silent send.
    EXPECT_EQ(SendMail("B", body.repeated(1001), true, "a@example.de", ""), 0);
    const QByteArray message = mail.input();
    // Everything after the blank line is all 1001 lines, none cut.
    EXPECT_EQ(message.mid(message.indexOf("\n\n") + 2),
              (QByteArray(99, 'x') + '\n').repeated(1001));
}

TEST_F(MailFixture, OverlongLinesAreQuotedPrintable) {
    // The line holds both '=' and 'ü', so both need escapes, and at 1800 characters it needs soft
    // breaks.
    const QString line = QString("Wert=1 ü ").repeated(200); // 1800 characters
    ASSERT_EQ(SendMail("B", line + "\r\nkurz\r\n", true, "a@example.de", ""), 0);
    const QByteArray message = mail.input();
    EXPECT_EQ(Headers(message).value("Content-Transfer-Encoding"), "quoted-printable");
    QByteArray body = message.mid(message.indexOf("\n\n") + 2);
    for (const QByteArray& l : body.split('\n'))
        EXPECT_LE(l.size(), 76);
    // Soft line breaks are removed first. Every '=' left then begins a two-digit hex escape.
    body.replace("=\n", "");
    QByteArray decoded;
    for (qsizetype i = 0; i < body.size(); ++i)
        if (body[i] == '=') {
            // For example "=3D" gives '=', and "=C3=BC" gives the two UTF-8 bytes of ü.
            decoded += char(body.mid(i + 1, 2).toInt(nullptr, 16));
            i += 2;
        } else {
            decoded += body[i];
        }
    EXPECT_EQ(QString::fromUtf8(decoded), line + "\nkurz\n");
}

// --- reports as PDF mails ---------------------------------------------------------------------

namespace {

// One part of a multipart message: its headers as Headers reads them, and the raw bytes after its
// blank line.
struct Part {
    QMap<QString, QString> headers;
    QByteArray body;
};

// The parts of a multipart message, split at the boundary its Content-Type names.
QList<Part> Parts(const QByteArray& message) {
    const QString type = Headers(message).value("Content-Type");
    const auto m = QRegularExpression("boundary=\"([^\"]+)\"").match(type);
    if (!m.hasMatch()) return {};
    // The boundary name comes from the Content-Type value. A message without boundary="..." gives
    // no parts.
    const QByteArray boundary = "--" + m.captured(1).toLatin1();
    QList<Part> parts;
    const QList<QByteArray> pieces = message.split('\n');
    QByteArray current;
    bool inside = false;
    for (const QByteArray& line : pieces) {
        // A line equal to "--boundary" opens a part, and "--boundary--" closes the last one. Text
        // before the first delimiter and after the closing one is never collected.
        if (line == boundary || line == boundary + "--") {
            if (inside) {
                const qsizetype split = current.indexOf("\n\n");
                parts.append({Headers(current), current.mid(split + 2)});
            }
            current.clear();
            inside = line == boundary;
            continue;
        }
        // Lines are joined again with '\n', so a body keeps the newline before the next delimiter.
        // Callers trim it, or base64-decode, which skips it.
        if (inside) current += line + '\n';
    }
    return parts;
}

struct PdfMailFixture : MailFixture {
    // bericht.pmt holds its own recipient, its own subject and two pages split by PG. ohne.pmt has
    // one page and neither line.
    void SetUp() override {
        // Two pages, a subject and a recipient of their own.
        folder.write("bericht.pmt", "EMDAkunde@example.de\r\nEMSUKessel 3\r\nT+eins\r\nPG\r\n"
                                    "T+zwei\r\n");
        folder.write("ohne.pmt", "T+nur eine Seite\r\n");
    }
    // Writes one key of the Mail section and saves it, so the next mailing reads the new value
    // from the settings file.
    void SetMail(const char* key, const QString& value) {
        IniFile ini(SettingsFilePath());
        ini.WriteString("Mail", key, value);
        ini.Save();
    }
    // Loads, prepares and sends one file. It returns -100 when loading fails and -101 when
    // preparation refuses, keeping that error in lastError.
    int MailFile(const QString& name, const QString& table = {}) {
        OutputDocument doc;
        if (!LoadOutputFile(doc, folder.file(name))) return -100;
        PageRenderer renderer;
        PdfMailing m;
        QString error;
        // With a table the loaded path is passed empty, so the attachment is named after the
        // table; a loaded path would win over it.
        if (!PreparePdfMail(doc, renderer, table.isEmpty() ? folder.file(name) : QString(), table,
                            &m, &error)) {
            lastError = error;
            return -101;
        }
        // Kept so the test can look at pdfPath after the send.
        last = m;
        return SendPdfMail(m);
    }
    PdfMailing last;
    QString lastError;
};

} // namespace

TEST_F(PdfMailFixture, SendModeWritesAMimeMessageWhosePdfPdfinfoReads) {
    SetMail("PdfMode", "send");
    SetMail("Sender", "messung@example.org");
    SetMail("Recipient", "buero@example.org"); // the file's own recipient wins
    // The file's recipient is the one argument, and From comes from the settings. The subject
    // comes from the file's EMSU line.
    ASSERT_EQ(MailFile("bericht.pmt"), MailSent) << dialogs.texts().join('|').toStdString();
    EXPECT_EQ(mail.args(), QStringList({"-i", "--", "kunde@example.de"}));
    const QByteArray message = mail.input();
    const auto h = Headers(message);
    EXPECT_EQ(h["To"], "kunde@example.de");
    EXPECT_EQ(h["From"], "messung@example.org");
    EXPECT_EQ(h["Subject"], "Kessel 3");
    EXPECT_TRUE(h["Content-Type"].startsWith("multipart/mixed;"));
    const QList<Part> parts = Parts(message);
    ASSERT_EQ(parts.size(), 2) << message.left(800).toStdString();
    EXPECT_TRUE(parts[0].headers["Content-Type"].startsWith("text/plain"));
    EXPECT_EQ(parts[0].body.trimmed(), "Anbei bericht.pdf (2 Seiten).");
    EXPECT_EQ(parts[1].headers["Content-Type"], "application/pdf; name=\"bericht.pdf\"");
    EXPECT_EQ(parts[1].headers["Content-Disposition"], "attachment; filename=\"bericht.pdf\"");
    EXPECT_EQ(parts[1].headers["Content-Transfer-Encoding"], "base64");
    for (const QByteArray& line : parts[1].body.split('\n'))
        EXPECT_LE(line.size(), 76);
    // The decoded attachment has the two pages that the PG line split.
    EXPECT_EQ(PdfPageCount(QByteArray::fromBase64(parts[1].body)), 2);
    // The send mode keeps no copy of the PDF.
    EXPECT_FALSE(QFileInfo::exists(last.pdfPath));

    // Without a recipient of its own the configured one is taken; without any, nothing starts.
    mail.forget();
    // ohne.pmt has no recipient line, and the text uses the singular "1 Seite".
    ASSERT_EQ(MailFile("ohne.pmt"), MailSent);
    EXPECT_EQ(mail.args().last(), "buero@example.org");
    EXPECT_EQ(Parts(mail.input())[0].body.trimmed(), "Anbei ohne.pdf (1 Seite).");
    mail.forget();
    SetMail("Recipient", "");
    // With no recipient anywhere, preparation fails with the invalid-address text for an empty
    // address.
    EXPECT_EQ(MailFile("ohne.pmt"), -101);
    EXPECT_EQ(lastError, InvalidAddressText(""));
    EXPECT_FALSE(mail.ran());
}

TEST_F(PdfMailFixture, ComposeModeAttachesAKeptPdfAndClearsOldOnes) {
    // A PDF of an earlier mailing, two days old, and one of an hour ago.
    QDir().mkpath(MailFolder());
    // Ages are in hours before now and are set as modification times; the content is only "%PDF",
    // since only the age is tested.
    for (const auto& [name, age] : {std::pair{"alt.pdf", -48}, std::pair{"neu.pdf", -1}}) {
        QFile f(MailFolder() + name);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.write("%PDF");
        f.flush();
        f.setFileTime(QDateTime::currentDateTime().addSecs(age * 3600),
                      QFileDevice::FileModificationTime);
    }
    // The table path names the PDF MESSUNG.pdf, which stays in the mail folder and is handed to
    // the compose program with --attach.
    ASSERT_EQ(MailFile("ohne.pmt", "/daten/MESSUNG.DBF"), MailSent);
    const QString pdf = MailFolder() + "MESSUNG.pdf";
    EXPECT_EQ(mail.args("compose"),
              QStringList({"--utf8", "--subject", "KURIM: MESSUNG.pdf", "--body",
                           "Anbei MESSUNG.pdf (1 Seite).", "--attach", pdf}));
    EXPECT_EQ(PdfPageCount(folder.read("Mail/MESSUNG.pdf")), 1);
    // The old PDF is removed and the recent one stays, so the cutoff lies between one and 48
    // hours.
    EXPECT_FALSE(QFile::exists(MailFolder() + "alt.pdf"));
    EXPECT_TRUE(QFile::exists(MailFolder() + "neu.pdf"));
}

TEST(PdfMail, AttachmentNames) {
    const struct {
        QString loaded, table, name;
    } cases[] = {
        {"/home/a/Bericht 3.pmt", "/d/MESSUNG.DBF", "Bericht 3.pdf"},
        {"", "/d/MESSUNG.DBF", "MESSUNG.pdf"},
        {"", "", "KURIM.pdf"},
        {"/x/.pmt", "", "KURIM.pdf"},
        {"/x/Prüf\"bericht.pmt", "", "Prüf_bericht.pdf"},
    };
    // The loaded file's name wins over the table's, and with neither, or a name that is only
    // ".pmt", KURIM.pdf is used. A double quote becomes '_'.
    for (const auto& c : cases)
        EXPECT_EQ(PdfMailFileName(c.loaded, c.table), c.name) << c.loaded.toStdString();
    // A name that is not plain ASCII travels as RFC 2231 first (readers take the first
    // parameter of a name) and an ASCII stand-in after it.
    const struct {
        QString name;
        QByteArray encoded, ascii;
    } names[] = {
        {"Übergabe Müller.pdf", "%C3%9Cbergabe%20M%C3%BCller.pdf", "Uebergabe Mueller.pdf"},
        {"Prüfung Öl Straße.pdf", "Pr%C3%BCfung%20%C3%96l%20Stra%C3%9Fe.pdf",
         "Pruefung Oel Strasse.pdf"},
        {"Café 5€.pdf", "Caf%C3%A9%205%E2%82%AC.pdf", "Cafe 5_.pdf"},
        {"Kessel 東.pdf", "Kessel%20%E6%9D%B1.pdf", "Kessel _.pdf"},
    };
    for (const auto& n : names) {
        const QByteArray m = BuildPdfMailMessage("s", "t", "a@b.c", "", n.name, "%PDF");
        // Both the name of Content-Type and the filename of Content-Disposition carry the pair,
        // encoded first, and the plain one ends the header line.
        for (const QByteArray key : {"name", "filename"})
            EXPECT_TRUE(m.contains("; " + key + "*=UTF-8''" + n.encoded + "; " + key + "=\"" +
                                   n.ascii + "\"\n"))
                << key.constData() << "\n"
                << m.constData();
    }
}

// The message is encoded from the PDF in pieces: never the whole PDF, nor its base64 form, at
// once.
TEST(PdfMail, TheMessageIsEncodedFromThePdfInPieces) {
    // Records the largest single read the encoder asks for.
    class PieceCounter : public QBuffer {
    public:
        qint64 largest = 0;

    protected:
        qint64 readData(char* data, qint64 max) override {
            const qint64 n = QBuffer::readData(data, max);
            largest = std::max(largest, n);
            return n;
        }
    };
    // 3 MiB is a multiple of 3 and 7 more bytes is not. The last base64 group therefore holds one
    // byte and needs padding, and the reads cannot all fall on 3-byte groups.
    QByteArray pdf(3 * 1024 * 1024 + 7, Qt::Uninitialized);
    for (qsizetype i = 0; i < pdf.size(); ++i)
        pdf[i] = char((i * 7919) >> 3);
    PieceCounter in;
    in.setData(pdf);
    // Unbuffered, so each read reaches readData with the size the encoder asked for rather than
    // being merged by QIODevice.
    ASSERT_TRUE(in.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
    QByteArray message;
    QBuffer out(&message);
    out.open(QIODevice::WriteOnly);
    ASSERT_TRUE(WritePdfMailMessage(out, "s", "t", "a@b.c", "", "x.pdf", in));
    EXPECT_LE(in.largest, 64 * 1024);
    // The attachment's base64 starts after the blank line that follows its application/pdf header.
    const qsizetype body = message.indexOf("\n\n", message.indexOf("application/pdf")) + 2;
    // It ends at the closing delimiter, found from the end.
    const QByteArray b64 = message.mid(body, message.lastIndexOf("\n--") - body);
    for (const QByteArray& line : b64.split('\n'))
        EXPECT_LE(line.size(), 76);
    EXPECT_EQ(QByteArray::fromBase64(b64), pdf);
}

TEST_F(PdfMailFixture, APdfAbove20MbIsMailedOnlyAfterYes) {
    QTemporaryDir dir;
    PdfMailing m;
    m.mode = PdfMailMode::Send;
    m.recipient = "kunde@example.de";
    m.pdfName = "gross.pdf";
    m.pdfPath = dir.filePath("gross.pdf");
    QFile f(m.pdfPath);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The file is one byte over the size that triggers the question; its content is zeros, not a
    // real PDF.
    ASSERT_TRUE(f.resize(kPdfMailQuestionBytes + 1));
    f.close();
    // The queued answer is no, so nothing may run and MailRefused comes back.
    dialogs.answers = {{false, {}}};
    EXPECT_EQ(SendPdfMail(m), MailRefused);
    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_EQ(dialogs.requests[0].kind, DialogKind::ConfirmBox);
    EXPECT_FALSE(mail.ran());
    dialogs.answers = {{true, {}}};
    // Answered yes, the same mailing is sent.
    EXPECT_EQ(SendPdfMail(m), MailSent);
    EXPECT_TRUE(mail.ran());
}
