// kurim-cli mail: the text image of an output file through the stand-in send program, with the
// file's mail lines or the options, and its answers to what cannot be sent.
#include "app/Global.h"
#include "app/IniFile.h"
#include "support/TestSupport.h"
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

namespace {

// The exit code and decoded standard output and error of one kurim-cli run.
struct CliRun {
    int code;
    QString out, err;
};

// Starts kurim-cli with "mail" in front of the given arguments and KURIM_HOME pointing at the test
// folder. If it does not finish within 60 s, it returns code -1 with "timeout" as the error text.
CliRun CliMail(const TempProgramFolder& folder, const QStringList& args) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KURIM_HOME", folder.path());
    p.setProcessEnvironment(env);
    p.start(BinDir() + "kurim-cli", QStringList{"mail"} + args);
    if (!p.waitForFinished(60000)) return {-1, {}, "timeout"};
    return {p.exitCode(), QString::fromLocal8Bit(p.readAllStandardOutput()),
            QString::fromLocal8Bit(p.readAllStandardError())};
}

// Only lines before the first blank line are searched. If there is none, indexOf gives -1 and
// left(-1) keeps the whole message. A missing header yields "(none)", so tests can assert that a
// header is absent.
QByteArray Header(const QByteArray& message, const QByteArray& name) {
    for (const QByteArray& line : message.left(message.indexOf("\n\n")).split('\n'))
        if (line.startsWith(name + ": ")) return line.mid(name.size() + 2);
    return "(none)";
}

} // namespace

TEST(CliMail, SendsTheTextImageWithTheFilesMailLines) {
    TempProgramFolder folder(false);
    MailStandIn mail;
    // The test expects the recipient, sender and subject to come from the EMDA, EMSA and EMSU
    // lines, with the spaces around the address dropped.
    folder.write("report.pmt", "EMDA kunde@example.de \r\nEMSAmessung@example.org\r\n"
                               "EMSUPr\xFC"
                               "fbericht\r\nEMAM1\r\nT+Messwerte Kessel 3\r\nPG\r\n"
                               "T+Seite zwei\r\n");
    const CliRun r = CliMail(folder, {folder.file("report.pmt")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("sent to kunde@example.de")) << r.out.toStdString();
    EXPECT_EQ(mail.args(), QStringList({"-i", "--", "kunde@example.de"}));
    const QByteArray message = mail.input();
    EXPECT_EQ(Header(message, "From"), "messung@example.org");
    // Because the subject holds a non-ASCII character, it is expected as a UTF-8 Base64 encoded
    // word.
    EXPECT_EQ(Header(message, "Subject"),
              "=?UTF-8?B?" + QString("Prüfbericht").toUtf8().toBase64() + "?=");
    const QByteArray body = message.mid(message.indexOf("\n\n") + 2);
    // Both pages, the second one 70 rows below the first.
    const QList<QByteArray> lines = body.split('\n');
    ASSERT_GT(lines.size(), 72);
    EXPECT_EQ(lines[2].trimmed(), "Messwerte Kessel 3");
    EXPECT_EQ(lines[72].trimmed(), "Seite zwei");
    EXPECT_FALSE(body.contains('\r'));
}

TEST(CliMail, OptionsAndRefusals) {
    TempProgramFolder folder(false);
    MailStandIn mail;
    const QString sample = SourceDir() + "tests/fixtures/output/sample.pmt";
    // The options replace the file's lines; an empty sender sends no From line.
    CliRun r = CliMail(folder,
                       {sample, "--to", " chef@example.de", "--subject", "Kessel 3", "--from", ""});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(mail.args(), QStringList({"-i", "--", "chef@example.de"}));
    EXPECT_EQ(Header(mail.input(), "Subject"), "Kessel 3");
    EXPECT_EQ(Header(mail.input(), "From"), "(none)");
    EXPECT_TRUE(mail.input().contains("Messbericht Heizkessel 3\n"));

    mail.forget();
    struct Case {
        QStringList args;
        int exitStatus; // of the send program
        int code;
        QString message;
    };
    // Usage errors exit with 2 and refusals with 1. A list of several addresses counts as an
    // invalid address.
    const Case cases[] = {
        {{}, 0, 2, "usage"},
        {{sample, "--to"}, 0, 2, "usage"},
        {{sample}, 0, 1, "Keine gültige Email-Adresse ()"}, // the sample names no recipient
        {{sample, "--to", "chef.example.de"},
         0,
         1,
         "Keine gültige Email-Adresse (chef.example.de)"},
        {{sample, "--to", "a@example.de,b@example.de"}, 0, 1, "Keine gültige Email-Adresse"},
        {{folder.file("missing.pmt"), "--to", "a@example.de"}, 0, 1, "nicht gefunden"},
        {{sample, "--to", "a@example.de"}, 75, 1, "Error sending mail (75)."},
    };
    for (const Case& c : cases) {
        mail.setExit(c.exitStatus);
        r = CliMail(folder, c.args);
        EXPECT_EQ(r.code, c.code) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
        // Only the case whose send program exits non-zero is expected to reach the program at all;
        // every other case must be refused before anything is started.
        EXPECT_EQ(mail.ran(), c.exitStatus != 0) << c.args.join(' ').toStdString();
    }
}

TEST(CliMail, PdfSendsTheOutputAsAnAttachmentNamedAfterTheFile) {
    TempProgramFolder folder(false);
    MailStandIn mail;
    {
        // The block scope ends the IniFile after Save, so the CLI reads the saved PdfMode.
        IniFile ini(SettingsFilePath());
        ini.WriteString("Mail", "PdfMode", "send");
        ini.Save();
    }
    folder.write("Kessel 3.pmt",
                 "EMDAkunde@example.de\r\nT+eins\r\nPG\r\nT+zwei\r\nPG\r\nT+drei\r\n");
    const CliRun r = CliMail(folder, {folder.file("Kessel 3.pmt"), "--pdf"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("Kessel 3.pdf (3 page(s)) sent to kunde@example.de"))
        << r.out.toStdString();
    const QByteArray message = mail.input();
    EXPECT_TRUE(Header(message, "Content-Type").startsWith("multipart/mixed"));
    EXPECT_TRUE(message.contains("Anbei Kessel 3.pdf (3 Seiten)."));
    const qsizetype at = message.indexOf("filename=\"Kessel 3.pdf\"");
    ASSERT_GT(at, 0);
    // The attachment body starts after the blank line that follows its filename parameter and ends
    // before the last boundary line. Decoded from Base64, it must have three pages, one for each
    // PG-separated part.
    const qsizetype body = message.indexOf("\n\n", at) + 2;
    EXPECT_EQ(
        PdfPageCount(QByteArray::fromBase64(message.mid(body, message.lastIndexOf("\n--") - body))),
        3);

    // Without any recipient the send mode starts nothing.
    mail.forget();
    // Without an EMDA line, --pdf has no recipient and is refused before anything is sent.
    folder.write("ohne.pmt", "T+eins\r\n");
    const CliRun none = CliMail(folder, {folder.file("ohne.pmt"), "--pdf"});
    EXPECT_EQ(none.code, 1);
    EXPECT_TRUE(none.err.contains("Keine gültige Email-Adresse")) << none.err.toStdString();
    EXPECT_FALSE(mail.ran());
}
