#pragma once
// Mail transport: hands a plain-text message to the system's mail program, either silently
// (a sendmail-compatible program that reads the message on standard input) or through the mail
// program's own compose dialog (xdg-email). Both programs are named in Kurim.ini, section "Mail":
//   SendCommand=sendmail -i --     (the recipient is appended as the last argument)
//   ComposeCommand=xdg-email      (--subject S --body B RECIPIENT are appended)
//   Timeout=60                    (seconds to wait for the program)
// The commands are split at blanks into the program and its leading arguments and started with
// argument lists, never through a shell.
#include <QByteArray>
#include <QString>
#include <QStringList>

// Result codes besides 0 (sent) and the mail program's own exit status (1..255).
enum MailResult : int {
    MailSent = 0,
    MailProgramMissing = -1, // the program is not there or cannot be started
    MailRefused = -2,        // recipient, sender or subject not usable; nothing was started
    MailTimedOut = -3,       // the program did not finish in time and was ended
    MailCrashed = -4,        // the program ended by a signal
    MailTooLong = -5,        // the text does not fit into one argument of the compose dialog
};

// Longest text the compose dialog takes as one argument (UTF-8 bytes).
constexpr int kMaxComposeBody = 100000;

// Sends one mail. `recipient` may carry the "SMTP:" scheme prefix; blanks around it are removed.
// `note` is the message text (lines ended by CR LF or LF). `sender` empty: no From line. The
// window is kept alive while the mail program runs. A result other than 0 has been reported to
// the user through ErrorBox.
int SendMail(const QString& subject, const QString& note, bool skipDialog, const QString& recipient,
             const QString& sender);

// "Keine gültige Email-Adresse (" + address + ")"
QString InvalidAddressText(const QString& address);
// The recipient as the mail program gets it: scheme prefix and surrounding blanks removed, and
// of "Name <address>" the address inside the brackets.
QString BareMailAddress(const QString& recipient);
// True for one plain address: an at-sign, no blanks, no separators of address lists, no
// control characters, nothing a mail program could read as an option or a mailto query.
bool IsUsableMailAddress(const QString& address);
// Empty when a mailing takes this recipient ("address" or "Name <address>", with or without
// the "SMTP:" prefix), else the text it is refused with. The configuration checks with these
// too, so that it stores nothing a mailing would refuse later.
QString RecipientProblem(const QString& recipient);
QString SenderProblem(const QString& sender);

// The message as the silent send writes it to the program's standard input (LF line ends).
// `recipient` as RecipientProblem takes it: a name goes into the To line beside the address.
QByteArray BuildMailMessage(const QString& subject, const QString& note, const QString& recipient,
                            const QString& sender);
// A header value as RFC 2047 encoded words when it is not plain ASCII, else unchanged.
QByteArray EncodeHeaderText(const QString& text);

// Program and leading arguments of a configured command (empty program when none is set).
struct MailCommand {
    QString program;
    QStringList args;
};
MailCommand MailSendCommand();
MailCommand MailComposeCommand();
int MailTimeoutSeconds();

// Runs a configured mail program with `args` appended, `input` (if any) on its standard input,
// within the configured time limit while the window goes on processing events. A compose
// dialog still open when the time is up counts as handed over. The send program runs in a
// process group of its own, and the whole group ends when the time is up: a wrapper script's
// children go with it. `inputFile`, when given, is the standard input instead of `input` (a
// large message is never held in memory). A result other than 0 has been reported to the user
// through ErrorBox.
int RunMailCommand(const MailCommand& command, const QStringList& args, const QByteArray* input,
                   bool composeDialog, const QString& inputFile = {});

// The section "Mail" of Kurim.ini as the configuration dialog edits it. Empty commands mean
// the built-in defaults.
struct MailSettings {
    QString SendCommand;
    QString ComposeCommand;
    int Timeout = 60;
    QString Recipient; // of a PDF mail when the output names none
    QString Sender;
    QString PdfMode = QStringLiteral("compose"); // compose | send
    bool operator==(const MailSettings&) const = default;
};
MailSettings ReadMailSettings();
// Writes the keys into Kurim.ini, keeping everything else; false with an ErrorBox on failure.
bool WriteMailSettings(const MailSettings& settings);
