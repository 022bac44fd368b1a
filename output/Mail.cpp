/*
 * Checks the recipient, sender and subject, then either builds a MIME message and pipes it into
 * the configured send program, or hands subject, body and address as arguments to the compose
 * program. The commands and the timeout are read afresh from the "Mail" section of the settings
 * file on every call. RunMailCommand starts the program and waits in a loop that keeps the window
 * processing events. It turns a timeout, a crash or a nonzero exit code into a result code and
 * reports it through ErrorBox. The address helpers strip the "SMTP:" prefix and a "Name <...>"
 * wrapper, so validation and the program argument see only the bare address while the To header
 * keeps the name.
 */
#include "Mail.h"
#include "app/Global.h"
#include "app/IniFile.h"
#include "app/Utils.h"
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <csignal>
#include <memory>
#include <sys/types.h>
#include <unistd.h>

namespace {

// These defaults are used when the key is missing or blank, and they are split at whitespace like
// a configured line; in the send default, "--" ends the options, so the appended recipient is
// never read as one.
const char* const kDefaultSendCommand = "sendmail -i --";
const char* const kDefaultComposeCommand = "xdg-email";
// Also used when Timeout is zero or negative.
constexpr int kDefaultTimeoutSeconds = 60;

// Splits at runs of whitespace with no quoting, so no single argument can contain a blank;
// "sendmail -i --" gives program "sendmail" and args ["-i", "--"], and the program is empty only
// if the line holds nothing but blanks.
MailCommand ReadCommand(const QString& key, const char* fallback) {
    const IniFile ini(SettingsFilePath());
    QString line = ini.ReadString(QStringLiteral("Mail"), key).trimmed();
    if (line.isEmpty()) line = QString::fromLatin1(fallback);
    QStringList parts = line.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    MailCommand c;
    if (!parts.isEmpty()) c.program = parts.takeFirst();
    c.args = parts;
    return c;
}

// A CR or LF in a header value or an argument would start a new header line, so callers refuse any
// text where this is true.
bool HasLineBreak(const QString& text) {
    return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n'));
}

// Only 0x20..0x7E and tab count; any other control character or non-ASCII character sends the text
// through RFC 2047 encoding or quoting.
bool IsPlainAscii(const QString& text) {
    for (const QChar c : text)
        if ((c.unicode() < 0x20 && c != QLatin1Char('\t')) || c.unicode() > 0x7E) return false;
    return true;
}

// The recipient without its scheme prefix and surrounding blanks, as typed otherwise.
QString StrippedRecipient(const QString& recipient) {
    QString a = recipient.trimmed();
    // The prefix match ignores case, so "smtp:" is stripped too; 5 is the length of "SMTP:".
    if (a.startsWith(QLatin1String("SMTP:"), Qt::CaseInsensitive)) a = a.mid(5).trimmed();
    return a;
}

// A From or To value: "Name <address>" keeps its address and gets its name encoded or quoted
// as needed; anything else is taken as the address itself.
QByteArray AddressHeader(const QString& text) {
    const QString s = text.trimmed();
    const qsizetype lt = s.lastIndexOf(QLatin1Char('<'));
    if (lt <= 0 || !s.endsWith(QLatin1Char('>'))) return s.toUtf8();
    QString name = s.left(lt).trimmed();
    // mid(lt + 1, size - lt - 2) drops both brackets, and blanks inside them are trimmed.
    const QByteArray address = '<' + s.mid(lt + 1, s.size() - lt - 2).trimmed().toUtf8() + '>';
    if (name.size() >= 2 && name.startsWith(QLatin1Char('"')) && name.endsWith(QLatin1Char('"')))
        name = name.mid(1, name.size() - 2);
    if (name.isEmpty()) return address;
    if (!IsPlainAscii(name)) return EncodeHeaderText(name) + ' ' + address;
    static const QRegularExpression specials(QStringLiteral("[()<>\\[\\]:;@\\\\,.\"]"));
    if (!name.contains(specials)) return name.toUtf8() + ' ' + address;
    QString quoted = name;
    // Backslashes are escaped before quotes, so the backslashes added for quotes are not doubled.
    quoted.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace('"', QLatin1String("\\\""));
    return '"' + quoted.toUtf8() + "\" " + address;
}

// Quoted-printable for a body with lines that mail servers would break (over 998 bytes).
QByteArray QuotedPrintable(const QByteArray& body) {
    // Printable bytes other than '=' pass through; everything else becomes "=XX" in upper-case
    // hex, e.g. 0xE4 gives "=E4" and '=' gives "=3D". A soft break "=\n" is put in before any
    // piece that would push the line past 75 characters, so no line goes over 76 with its '='.
    QByteArray out;
    const QList<QByteArray> lines = body.split('\n');
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const QByteArray& line = lines[n];
        int width = 0;
        for (qsizetype i = 0; i < line.size(); ++i) {
            const uchar b = uchar(line[i]);
            const bool last = i + 1 == line.size();
            QByteArray piece;
            // A space or tab at the end of a line is encoded, because transports may strip
            // trailing blanks.
            if ((b >= 33 && b <= 126 && b != '=') || ((b == ' ' || b == '\t') && !last))
                piece = QByteArray(1, char(b));
            else
                piece = '=' + QByteArray::number(b, 16).toUpper().rightJustified(2, '0');
            // A piece is never split: a three-character "=XX" moves whole to the next line.
            if (width + piece.size() > 75) {
                out += "=\n";
                width = 0;
            }
            out += piece;
            width += int(piece.size());
        }
        // split drops the separators, so they are put back between parts; the body ends in LF, so
        // its last part is empty and the output also ends in LF.
        if (n + 1 < lines.size()) out += '\n';
    }
    return out;
}

QString ShortText(QString text) {
    text = text.trimmed();
    // Keeps stderr output in the error dialog readable; 400 characters, then an ellipsis.
    if (text.size() > 400) text = text.left(400) + QStringLiteral(" …");
    return text;
}

// Passes the code through, so every failure path can return Report(...) directly.
int Report(int result, const QString& detail) {
    QString text = QStringLiteral("Error sending mail (%1).").arg(result);
    if (!detail.isEmpty()) text += QLatin1Char('\n') + detail;
    ErrorBox(text);
    return result;
}

// Runs the mail program with a time limit while the window goes on processing its events.
// `input` is written to its standard input. A compose dialog that is still open when the time
// is up belongs to the user: it is left running and counts as handed over.
} // namespace

int RunMailCommand(const MailCommand& command, const QStringList& args, const QByteArray* input,
                   bool composeDialog, const QString& inputFile) {
    // An empty result from FindProgram means not found, and nothing is started.
    const QString program = FindProgram(command.program);
    if (program.isEmpty())
        return Report(MailProgramMissing,
                      QStringLiteral("Mailprogramm nicht gefunden: %1").arg(command.program));
    // The unique_ptr ends the process object on every return path, except the compose dialog
    // released below.
    auto process = std::make_unique<QProcess>();
    process->setProgram(program);
    process->setArguments(command.args + args);
    // Stdout is discarded and stderr kept for the failure message; with neither inputFile nor
    // input, stdin is the null device, so a program that reads it gets end of file instead of
    // waiting.
    process->setStandardOutputFile(QProcess::nullDevice());
    if (!inputFile.isEmpty())
        process->setStandardInputFile(inputFile);
    else if (!input)
        process->setStandardInputFile(QProcess::nullDevice());
    // A send program that hangs is ended with everything it started (a wrapper script's
    // children would otherwise keep running); a compose dialog belongs to the user and stays in
    // the program's group.
    if (!composeDialog) process->setChildProcessModifier([] { ::setpgid(0, 0); });
    process->start();
    if (!process->waitForStarted(10000))
        return Report(MailProgramMissing, QStringLiteral("Mailprogramm nicht startbar: %1 (%2)")
                                              .arg(program, process->errorString()));
    // Closing the write channel gives the program end of file, which is how a sendmail-style
    // reader knows the message is complete; inputFile, when set, takes precedence.
    if (input && inputFile.isEmpty()) {
        process->write(*input);
        process->closeWriteChannel();
    }
    const int seconds = MailTimeoutSeconds();
    QElapsedTimer clock;
    clock.start();
    // Polls in 20 ms steps and processes events in between; elapsed() counts milliseconds, hence
    // seconds * 1000.
    while (process->state() != QProcess::NotRunning && clock.elapsed() < seconds * 1000LL) {
        process->waitForFinished(20);
        QCoreApplication::processEvents();
    }
    if (process->state() != QProcess::NotRunning) {
        if (composeDialog) {
            // The process object deletes itself once the dialog finishes, so releasing it here
            // does not leak it.
            QProcess* open = process.release();
            QObject::connect(open, &QProcess::finished, open, &QObject::deleteLater);
            return MailSent;
        }
        const qint64 pid = process->processId();
        // The negative pid signals the whole process group the child created with setpgid, so a
        // wrapper script's children end too; then the process itself is killed and reaped for up
        // to 2 s.
        if (pid > 0) ::kill(-pid_t(pid), SIGKILL);
        process->kill();
        process->waitForFinished(2000);
        return Report(MailTimedOut, QStringLiteral("%1 hat nach %2 s nicht geantwortet und wurde "
                                                   "beendet.")
                                        .arg(command.program)
                                        .arg(seconds));
    }
    const QString errors = ShortText(QString::fromLocal8Bit(process->readAllStandardError()));
    if (process->exitStatus() == QProcess::CrashExit)
        return Report(MailCrashed, QStringLiteral("%1 ist abgestürzt.").arg(command.program));
    // A nonzero exit code becomes the result itself, with the shortened stderr as detail.
    if (process->exitCode() != 0) return Report(process->exitCode(), errors);
    return MailSent;
}

QString InvalidAddressText(const QString& address) {
    return QStringLiteral("Keine gültige Email-Adresse (") + address + QLatin1Char(')');
}

QString BareMailAddress(const QString& recipient) {
    const QString a = StrippedRecipient(recipient);
    const qsizetype lt = a.lastIndexOf(QLatin1Char('<'));
    if (lt < 0 || !a.endsWith(QLatin1Char('>'))) return a;
    return a.mid(lt + 1, a.size() - lt - 2).trimmed();
}

QString RecipientProblem(const QString& recipient) {
    // Line breaks are checked on the raw text, since stripping trims only the ends; the message
    // shows the stripped recipient.
    if (HasLineBreak(recipient) || !IsUsableMailAddress(BareMailAddress(recipient)))
        return InvalidAddressText(StrippedRecipient(recipient));
    return {};
}

QString SenderProblem(const QString& sender) {
    // The sender is only checked for line breaks; its address is not validated.
    return HasLineBreak(sender) ? InvalidAddressText(sender) : QString();
}

bool IsUsableMailAddress(const QString& address) {
    static const QString separators = QStringLiteral(",;<>()[]\\\":?");
    // A leading '-' could be read as an option; c <= 0x20 covers control characters and space, and
    // isSpace catches other Unicode blanks.
    if (!address.contains(QLatin1Char('@')) || address.startsWith(QLatin1Char('-'))) return false;
    for (const QChar c : address)
        if (c.unicode() <= 0x20 || c.unicode() == 0x7F || c.isSpace() || separators.contains(c))
            return false;
    return true;
}

QByteArray EncodeHeaderText(const QString& text) {
    // Plain ASCII is returned unchanged.
    if (IsPlainAscii(text)) return text.toLatin1();
    // Encoded words of at most 39 bytes (52 in Base64), so that even the first line with its
    // "Subject: " stays within 78 characters; a character is never split.
    QList<QByteArray> words;
    QByteArray chunk;
    for (qsizetype i = 0; i < text.size();) {
        // A surrogate pair is taken as one unit; a high surrogate at the very end goes alone.
        const qsizetype n = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QByteArray bytes = text.mid(i, n).toUtf8();
        i += n;
        // Example: twenty "ä" (two UTF-8 bytes each) give 38 bytes after nineteen, so the
        // twentieth would make 40 and starts a second word.
        if (chunk.size() + bytes.size() > 39) {
            words << chunk;
            chunk.clear();
        }
        chunk += bytes;
    }
    if (!chunk.isEmpty()) words << chunk;
    QByteArray out;
    for (const QByteArray& w : words) {
        // Words after the first go on continuation lines that begin with a space, which folds the
        // header.
        if (!out.isEmpty()) out += "\n ";
        out += "=?UTF-8?B?" + w.toBase64() + "?=";
    }
    return out;
}

QByteArray BuildMailMessage(const QString& subject, const QString& note, const QString& recipient,
                            const QString& sender) {
    QString text = note;
    // CR LF and lone CR both become LF before the 998-byte check, which counts UTF-8 bytes per
    // line.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), '\n');
    QByteArray body = text.toUtf8();
    if (!body.isEmpty() && !body.endsWith('\n')) body += '\n';
    bool longLine = false;
    for (const QByteArray& line : body.split('\n'))
        longLine = longLine || line.size() > 998;

    // StrippedRecipient, not BareMailAddress, so a display name stays in the To line while the
    // program argument gets the bare address.
    QByteArray m = "To: " + AddressHeader(StrippedRecipient(recipient)) + '\n';
    if (!sender.trimmed().isEmpty()) m += "From: " + AddressHeader(sender) + '\n';
    if (!subject.isEmpty()) m += "Subject: " + EncodeHeaderText(subject) + '\n';
    m += "MIME-Version: 1.0\n"
         "Content-Type: text/plain; charset=UTF-8\n";
    // 8bit unless some line exceeds 998 bytes.
    m += longLine ? "Content-Transfer-Encoding: quoted-printable\n"
                  : "Content-Transfer-Encoding: 8bit\n";
    m += '\n';
    m += longLine ? QuotedPrintable(body) : body;
    return m;
}

MailCommand MailSendCommand() {
    return ReadCommand(QStringLiteral("SendCommand"), kDefaultSendCommand);
}

MailCommand MailComposeCommand() {
    return ReadCommand(QStringLiteral("ComposeCommand"), kDefaultComposeCommand);
}

int MailTimeoutSeconds() {
    const IniFile ini(SettingsFilePath());
    const int s =
        ini.ReadInteger(QStringLiteral("Mail"), QStringLiteral("Timeout"), kDefaultTimeoutSeconds);
    // Example: 0 or -5 gives 60, and 7200 gives 3600.
    return s > 0 ? std::min(s, 3600) : kDefaultTimeoutSeconds;
}

int SendMail(const QString& subject, const QString& note, bool skipDialog, const QString& recipient,
             const QString& sender) {
    // Everything that would let a text reach the mail program as an extra header, an extra
    // recipient or an option is refused before any program starts.
    for (const QString& problem : {RecipientProblem(recipient), SenderProblem(sender)})
        if (!problem.isEmpty()) {
            ErrorBox(problem);
            return MailRefused;
        }
    // Order matters: recipient and sender first, then the subject, and only then is a program
    // chosen.
    const QString address = BareMailAddress(recipient);
    if (HasLineBreak(subject)) {
        ErrorBox(QStringLiteral("Der Betreff darf keinen Zeilenumbruch enthalten."));
        return MailRefused;
    }
    if (skipDialog) {
        const QByteArray message = BuildMailMessage(subject, note, recipient, sender);
        // The bare address is the only added argument; with the default command it follows "--".
        return RunMailCommand(MailSendCommand(), {address}, &message, false);
    }
    QString body = note;
    // Only CR LF is turned into LF here; a lone CR stays, unlike in BuildMailMessage. The limit is
    // measured in UTF-8 bytes of this text.
    body.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    if (body.toUtf8().size() > kMaxComposeBody) {
        ErrorBox(QStringLiteral("Der Text ist zu lang für den Dialog des Mailprogramms (über "
                                "%1 Zeichen). Er wird nicht gekürzt: bitte ohne Dialog "
                                "senden (Mail-Modus 4).")
                     .arg(kMaxComposeBody));
        return MailTooLong;
    }
    QStringList args;
    // An empty subject or body is left out, and the address always comes last.
    if (!subject.isEmpty()) args << QStringLiteral("--subject") << subject;
    if (!body.isEmpty()) args << QStringLiteral("--body") << body;
    args << address;
    return RunMailCommand(MailComposeCommand(), args, nullptr, true);
}

MailSettings ReadMailSettings() {
    const IniFile ini(SettingsFilePath());
    const QString section = QStringLiteral("Mail");
    MailSettings m;
    // The commands are read raw, without defaults, so that blank means default in the dialog.
    m.SendCommand = ini.ReadString(section, QStringLiteral("SendCommand")).trimmed();
    m.ComposeCommand = ini.ReadString(section, QStringLiteral("ComposeCommand")).trimmed();
    m.Timeout = MailTimeoutSeconds();
    m.Recipient = ini.ReadString(section, QStringLiteral("Recipient")).trimmed();
    m.Sender = ini.ReadString(section, QStringLiteral("Sender")).trimmed();
    const QString mode = ini.ReadString(section, QStringLiteral("PdfMode")).trimmed().toLower();
    // Any value other than "send", in any case, becomes "compose".
    m.PdfMode = mode == QLatin1String("send") ? mode : QStringLiteral("compose");
    return m;
}

bool WriteMailSettings(const MailSettings& m) {
    IniFile ini(SettingsFilePath());
    const QString section = QStringLiteral("Mail");
    const auto put = [&](const char* key, const QString& value) {
        // An empty command keeps the default: the key goes rather than standing empty.
        if (value.trimmed().isEmpty())
            ini.DeleteKey(section, QLatin1String(key));
        else
            ini.WriteString(section, QLatin1String(key), value.trimmed());
    };
    put("SendCommand", m.SendCommand);
    put("ComposeCommand", m.ComposeCommand);
    // The timeout is written as given; only reading clamps it.
    ini.WriteInteger(section, QStringLiteral("Timeout"), m.Timeout);
    put("Recipient", m.Recipient);
    put("Sender", m.Sender);
    ini.WriteString(section, QStringLiteral("PdfMode"),
                    m.PdfMode == QLatin1String("send") ? QStringLiteral("send")
                                                       : QStringLiteral("compose"));
    // The result of Save decides success; on failure the user sees why and false is returned.
    if (ini.Save()) return true;
    ErrorBox(SettingsSaveErrorText(ini));
    return false;
}
