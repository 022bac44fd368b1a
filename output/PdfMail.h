#pragma once
// Reports by mail as a PDF: the output is written as a PDF file (exactly as the PDF export
// writes it) and handed to the mail program, either to its compose window (`xdg-email --attach`,
// mode "compose") or, as a MIME message with the PDF attached, to the configured
// sendmail-compatible program (mode "send"). Kurim.ini, section "Mail":
//   PdfMode=compose|send   Recipient=…   Sender=…   (besides the commands of Mail.h)
// The output's own mail lines (EM) name recipient and sender when they are there.
//
// The compose program returns before the mail program has read the file: those PDFs are kept
// in ProgramFolder + "Mail/", and files there older than a day go at the next mailing.
#include "output/OutputExport.h"
#include <QByteArray>
#include <QString>

class OutputDocument;
class QIODevice;
class PageRenderer;

enum class PdfMailMode { Compose, Send };

// A PDF larger than this is mailed only after a question.
constexpr qint64 kPdfMailQuestionBytes = 20 * 1024 * 1024;

PdfMailMode ConfiguredPdfMailMode();
// True when the program of `mode` (compose or send command) can be found.
bool PdfMailProgramFound(PdfMailMode mode);

// Where compose-mode PDFs are kept.
QString MailFolder();
// Removes the files in the mail folder last changed more than a day before now.
void RemoveOldMailFiles();

// The table the next report is made from: a report names it just before its ClearOutput, and
// the output window takes it then (a loaded file takes an empty one).
void SetReportTable(const QString& path);
QString TakeReportTable();

// The attachment's name: after the loaded output file, else after the report's table, else
// "KURIM.pdf". Characters a file name or a mail header cannot carry become "_".
QString PdfMailFileName(const QString& loadedFile, const QString& reportTable);

// The message the send mode hands to the mail program: a short text part and the PDF as a
// base64 attachment named `pdfName`, written to `out` while the PDF is read in pieces. Line ends
// are LF, as for the text mail. False when `out` took less than it was given.
bool WritePdfMailMessage(QIODevice& out, const QString& subject, const QString& text,
                         const QString& recipient, const QString& sender, const QString& pdfName,
                         QIODevice& pdf);
// The same message in memory, for a small PDF.
QByteArray BuildPdfMailMessage(const QString& subject, const QString& text,
                               const QString& recipient, const QString& sender,
                               const QString& pdfName, const QByteArray& pdf);

// One prepared mailing: the PDF has been written.
struct PdfMailing {
    PdfMailMode mode = PdfMailMode::Compose;
    QString pdfPath;   // the written file
    QString pdfName;   // its name in the mail
    QString recipient; // bare address; may be empty in compose mode
    QString to;        // the recipient as given ("Name <address>" keeps its name in the mail)
    QString sender;
    QString subject;
    QString text; // the one short line of the text part
    int pages = 0;
    QString tempDir;     // send mode: the folder to remove afterwards
    QString messagePath; // send mode: the message, written beside the PDF
};

// Writes the send mode's message of a prepared mailing to `path` (complete or not at all).
bool WritePdfMailMessageFile(const PdfMailing& mailing, const QString& path, QString* error);

// Chooses names and addresses and writes the PDF (and, in send mode, the message). It shows no
// dialog and touches nothing but `document` and `renderer`, so it may run on a worker thread
// with copies of them. `progress` as for WritePdf. False with a German `error` (empty when the
// user cancelled).
bool PreparePdfMail(OutputDocument& document, PageRenderer& renderer, const QString& loadedFile,
                    const QString& reportTable, PdfMailing* mailing, QString* error,
                    const ExportProgress& progress = {});

// Asks before a PDF above 20 MB, then hands the mailing to the program of its mode; the
// result codes of Mail.h (0 sent, MailRefused also when the user said no). Failures have been
// reported through ErrorBox. The send mode's PDF is removed afterwards.
int SendPdfMail(const PdfMailing& mailing);
