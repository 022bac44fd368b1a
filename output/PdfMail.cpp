/*
 * Writes a report as a PDF mail. PreparePdfMail picks the attachment name and addresses, writes
 * the PDF through WritePdf and, in send mode, writes the complete MIME message into a temporary
 * folder. SendPdfMail then asks about a large file and hands the result to the compose or send
 * program. The message keeps the text mail's headers, makes its body the first part and streams
 * the PDF as base64, so the file is never held whole in memory. A single static slot carries the
 * report's table name from the report to the output window.
 */
#include "output/PdfMail.h"
#include "app/DialogHook.h"
#include "app/Global.h"
#include "app/Utils.h"
#include "output/Mail.h"
#include "output/PrintScript.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QBuffer>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QUrl>
#include <algorithm>
#include <memory>
#include <utility>

namespace {

// True for empty text as well; quote and backslash count as plain here.
bool IsPlainAsciiName(const QString& text) {
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() > 0x7E) return false;
    return true;
}

// The ASCII stand-in of a name for readers that do not know RFC 2231: German letters spelt out
// ("Müller" gives "Mueller"), accents dropped, anything else "_".
QString AsciiFallbackName(const QString& name) {
    QString out;
    for (const QChar c : name) {
        switch (c.unicode()) {
        case u'ä':
            out += QLatin1String("ae");
            continue;
        case u'ö':
            out += QLatin1String("oe");
            continue;
        case u'ü':
            out += QLatin1String("ue");
            continue;
        case u'Ä':
            out += QLatin1String("Ae");
            continue;
        case u'Ö':
            out += QLatin1String("Oe");
            continue;
        case u'Ü':
            out += QLatin1String("Ue");
            continue;
        case u'ß':
            out += QLatin1String("ss");
            continue;
        default:
            break;
        }
        // Printable ASCII stays as it is, except the quote and the backslash, which would end or
        // escape the quoted parameter.
        if (c.unicode() >= 0x20 && c.unicode() < 0x7F) {
            out += c == QLatin1Char('"') || c == QLatin1Char('\\') ? QLatin1Char('_') : c;
            continue;
        }
        // The compatibility decomposition splits a letter from its accents (an "é" gives "e" plus
        // a combining mark), and only the printable ASCII part is kept. A character with none,
        // such as a no-break space that decomposes to a plain space, becomes "_".
        QString base;
        for (const QChar d : QString(c).normalized(QString::NormalizationForm_KD))
            if (d.unicode() > 0x20 && d.unicode() < 0x7F && d != QLatin1Char('"') &&
                d != QLatin1Char('\\'))
                base += d;
        out += base.isEmpty() ? QStringLiteral("_") : base;
    }
    return out;
}

// Content-Type and Content-Disposition parameters of the attachment's name: quoted ASCII, or
// the RFC 2231 form first (readers take the first parameter of a name) and an ASCII stand-in
// after it for readers that do not know that form.
QByteArray NameParameters(const QString& name, const char* key) {
    // Example: "Bericht.pdf" gives `; name="Bericht.pdf"`, while "Müller.pdf" gives `;
    // name*=UTF-8''M%C3%BCller.pdf; name="Mueller.pdf"`.
    if (IsPlainAsciiName(name)) return QByteArray("; ") + key + "=\"" + name.toLatin1() + '"';
    return QByteArray("; ") + key + "*=UTF-8''" + QUrl::toPercentEncoding(name) + "; " + key +
           "=\"" + AsciiFallbackName(name).toLatin1() + '"';
}

// Writes `data` to `out`; false when the device took less.
bool Put(QIODevice& out, const QByteArray& data) {
    return out.write(data) == data.size();
}

// The PDF as base64 in lines of 76 characters, read and written in pieces of 57 lines.
bool WriteBase64Lines(QIODevice& out, QIODevice& pdf) {
    // 58368 bytes give 77824 base64 characters, exactly 1024 lines of 76, so no line is split
    // across two pieces and only the last piece can end in a shorter line.
    constexpr qint64 kPiece = 57 * 1024; // 76 base64 characters per 57 bytes
    QByteArray lines;
    while (true) {
        const QByteArray piece = pdf.read(kPiece);
        // An empty read is the normal end only when the file is at its end; otherwise it is a read
        // error and the message is reported as not written.
        if (piece.isEmpty()) return pdf.atEnd();
        const QByteArray b64 = piece.toBase64();
        lines.clear();
        for (qsizetype i = 0; i < b64.size(); i += 76) {
            lines += QByteArrayView(b64).sliced(i, std::min<qsizetype>(76, b64.size() - i));
            lines += '\n';
        }
        if (!Put(out, lines)) return false;
    }
}

QString& ReportTableSlot() {
    // A single process-wide slot, created on first use.
    static QString path;
    return path;
}

} // namespace

void SetReportTable(const QString& path) {
    ReportTableSlot() = path;
}

QString TakeReportTable() {
    // Empties the slot, so a table is handed to one output only and a later loaded file finds
    // none.
    return std::exchange(ReportTableSlot(), QString());
}

PdfMailMode ConfiguredPdfMailMode() {
    // Only the exact, case-sensitive value "send" selects send mode; any other value, or none,
    // means compose.
    return ReadMailSettings().PdfMode == QLatin1String("send") ? PdfMailMode::Send
                                                               : PdfMailMode::Compose;
}

bool PdfMailProgramFound(PdfMailMode mode) {
    const MailCommand c = mode == PdfMailMode::Send ? MailSendCommand() : MailComposeCommand();
    return !c.program.isEmpty() && !FindProgram(c.program).isEmpty();
}

QString MailFolder() {
    return ProgramFolder + QStringLiteral("Mail/");
}

void RemoveOldMailFiles() {
    // Files changed before this moment, exactly one day ago, are removed. Hidden files are
    // included and symbolic links are skipped, and a removal that fails is passed over.
    const QDateTime limit = Now().addDays(-1);
    const QFileInfoList files =
        QDir(MailFolder()).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    for (const QFileInfo& f : files)
        if (f.lastModified() < limit) QFile::remove(f.absoluteFilePath());
}

QString PdfMailFileName(const QString& loadedFile, const QString& reportTable) {
    QString base;
    if (!loadedFile.isEmpty())
        base = QFileInfo(loadedFile).completeBaseName();
    else if (!reportTable.isEmpty())
        base = QFileInfo(reportTable).completeBaseName();
    // A path separator, a quote or a control character would break the file name or the
    // header that carries it.
    for (QChar& c : base)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || c == QLatin1Char('/') ||
            c == QLatin1Char('\\') || c == QLatin1Char('"'))
            c = QLatin1Char('_');
    // Trimming comes after the replacement, so a name of blanks and control characters ends up
    // empty and falls back to the default.
    base = base.trimmed();
    // A leading dot would make a hidden file; e.g. "/data/Umsatz.out" gives "Umsatz.pdf", while an
    // empty name gives "KURIM.pdf".
    if (base.isEmpty() || base.startsWith(QLatin1Char('.'))) base = QStringLiteral("KURIM");
    return base + QStringLiteral(".pdf");
}

bool WritePdfMailMessage(QIODevice& out, const QString& subject, const QString& text,
                         const QString& recipient, const QString& sender, const QString& pdfName,
                         QIODevice& pdf) {
    // The headers and the text part are those of the text mail; its body becomes the first part.
    const QByteArray plain = BuildMailMessage(subject, text, recipient, sender);
    const qsizetype split = plain.indexOf("\n\n");
    // The head keeps the newline that ends its last header; the body begins after the blank line.
    QByteArray head = plain.left(split + 1);
    const QByteArray body = plain.mid(split + 2);
    // The text mail's own content headers move into the first part.
    const qsizetype mime = head.indexOf("MIME-Version:");
    // Everything from the first Content-Type at or after MIME-Version to the end of the head goes
    // into the part. The head is cut before MIME-Version, so that line is dropped and replaced by
    // the multipart one.
    const QByteArray partHead = head.mid(head.indexOf("Content-Type:", mime));
    head = head.left(mime);

    const QByteArray boundary =
        "=_KURIM_" + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
    QByteArray m = head;
    m += "MIME-Version: 1.0\n"
         "Content-Type: multipart/mixed; boundary=\"" +
         boundary + "\"\n\n";
    m += "This is a multi-part message in MIME format.\n";
    m += "--" + boundary + '\n' + partHead + '\n' + body;
    if (!body.endsWith('\n')) m += '\n';
    m += "--" + boundary + '\n';
    m += "Content-Type: application/pdf" + NameParameters(pdfName, "name") + '\n';
    m += "Content-Disposition: attachment" + NameParameters(pdfName, "filename") + '\n';
    m += "Content-Transfer-Encoding: base64\n\n";
    // The short-circuit stops at the first write that falls short, so false may leave a partial
    // message in `out`.
    return Put(out, m) && WriteBase64Lines(out, pdf) && Put(out, "--" + boundary + "--\n");
}

QByteArray BuildPdfMailMessage(const QString& subject, const QString& text,
                               const QString& recipient, const QString& sender,
                               const QString& pdfName, const QByteArray& pdf) {
    QByteArray message;
    QBuffer out(&message);
    QBuffer in;
    in.setData(pdf);
    out.open(QIODevice::WriteOnly);
    in.open(QIODevice::ReadOnly);
    // The result is not checked; the buffer holds whatever was written.
    WritePdfMailMessage(out, subject, text, recipient, sender, pdfName, in);
    return message;
}

bool WritePdfMailMessageFile(const PdfMailing& m, const QString& path, QString* error) {
    QFile pdf(m.pdfPath);
    if (!pdf.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("Die Datei %1 kann nicht gelesen werden.").arg(m.pdfPath);
        return false;
    }
    // QSaveFile writes beside `path` and renames only on commit, so a failed write leaves any
    // earlier file at `path` untouched.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) ||
        !WritePdfMailMessage(out, m.subject, m.text, m.to.isEmpty() ? m.recipient : m.to, m.sender,
                             m.pdfName, pdf) ||
        !out.commit()) {
        if (error) *error = QStringLiteral("Die Email kann nicht geschrieben werden: %1").arg(path);
        return false;
    }
    return true;
}

bool PreparePdfMail(OutputDocument& document, PageRenderer& renderer, const QString& loadedFile,
                    const QString& reportTable, PdfMailing* mailing, QString* error,
                    const ExportProgress& progress) {
    const MailSettings settings = ReadMailSettings();
    PdfMailing m;
    // Read in the same way as ConfiguredPdfMailMode.
    m.mode = settings.PdfMode == QLatin1String("send") ? PdfMailMode::Send : PdfMailMode::Compose;
    // The output's mail lines win over the configured addresses.
    m.to = (document.MailAddress.trimmed().isEmpty() ? settings.Recipient : document.MailAddress)
               .trimmed();
    m.recipient = BareMailAddress(m.to);
    // The compose dialog lets the user type a missing address; the silent send cannot.
    if (m.mode == PdfMailMode::Send || !m.recipient.isEmpty()) {
        const QString problem = RecipientProblem(m.to);
        if (!problem.isEmpty()) {
            if (error) *error = problem;
            return false;
        }
    }
    m.pdfName = PdfMailFileName(loadedFile, reportTable);

    QString folder;
    std::unique_ptr<QTemporaryDir> temp;
    if (m.mode == PdfMailMode::Compose) {
        // Old compose files are cleared before the new one is added to the shared mail folder.
        RemoveOldMailFiles();
        folder = MailFolder();
        if (!QDir().mkpath(folder)) {
            if (error)
                *error = QStringLiteral("Der Ordner %1 kann nicht angelegt werden.").arg(folder);
            return false;
        }
    } else {
        temp = std::make_unique<QTemporaryDir>(QDir::tempPath() +
                                               QStringLiteral("/kurim-mail-XXXXXX"));
        if (!temp->isValid()) {
            if (error) *error = QStringLiteral("Kein Platz für die PDF-Datei der Email.");
            return false;
        }
        // The folder must outlive this function, because SendPdfMail removes it after sending;
        // `tempDir` records which folder to remove.
        temp->setAutoRemove(false);
        folder = temp->path() + QLatin1Char('/');
        m.tempDir = temp->path();
    }
    m.pdfPath = folder + m.pdfName;
    bool cancelled = false;
    const bool ok = WritePdf(document, renderer, m.pdfPath, error, [&](int page, int count) {
        if (progress && !progress(page, count)) {
            cancelled = true;
            return false;
        }
        return true;
    });
    if (!ok) {
        if (!m.tempDir.isEmpty()) QDir(m.tempDir).removeRecursively();
        // A cancel through `progress` is not an error, so the caller gets false with an empty
        // message.
        if (cancelled && error) error->clear();
        return false;
    }
    // Drawing the pages has carried out their mail lines: sender and subject are known now.
    m.sender = document.MailSender.trimmed().isEmpty() ? settings.Sender : document.MailSender;
    m.subject = document.MailSubject.trimmed().isEmpty() ? QStringLiteral("KURIM: ") + m.pdfName
                                                         : document.MailSubject;
    const auto lineBreak = [](const QString& t) {
        return t.contains(QLatin1Char('\n')) || t.contains(QLatin1Char('\r'));
    };
    // A line break in the sender or the subject would split the header it goes into, so the whole
    // mailing is refused and the send-mode folder is removed.
    if (lineBreak(m.sender) || lineBreak(m.subject)) {
        if (!m.tempDir.isEmpty()) QDir(m.tempDir).removeRecursively();
        if (error)
            *error = lineBreak(m.sender)
                         ? InvalidAddressText(m.sender)
                         : QStringLiteral("Der Betreff darf keinen Zeilenumbruch enthalten.");
        return false;
    }
    m.pages = document.PageCount();
    // e.g. 3 pages give "Anbei Umsatz.pdf (3 Seiten).".
    m.text = m.pages == 1 ? QStringLiteral("Anbei %1 (1 Seite).").arg(m.pdfName)
                          : QStringLiteral("Anbei %1 (%2 Seiten).").arg(m.pdfName).arg(m.pages);
    // The message is made here, where the work may run beside the window, from the file in
    // pieces: the PDF and its base64 form are never held in memory.
    if (m.mode == PdfMailMode::Send) {
        m.messagePath = m.tempDir + QStringLiteral("/message.eml");
        if (!WritePdfMailMessageFile(m, m.messagePath, error)) {
            QDir(m.tempDir).removeRecursively();
            return false;
        }
    }
    // `mailing` is filled only on success, so a failed call leaves the caller's copy unchanged.
    if (mailing) *mailing = m;
    return true;
}

int SendPdfMail(const PdfMailing& m) {
    // The destructor removes the send-mode folder on every return, the refusal included; compose
    // mode has no `tempDir`, so its PDF stays in the mail folder.
    struct Cleanup {
        QString dir;
        ~Cleanup() {
            if (!dir.isEmpty()) QDir(dir).removeRecursively();
        }
    } cleanup{m.tempDir};
    const qint64 size = QFileInfo(m.pdfPath).size();
    if (size > kPdfMailQuestionBytes &&
        !ConfirmBox(QStringLiteral("Die PDF-Datei %1 ist %2 MB groß. Manche Mailserver nehmen so "
                                   "große Emails nicht an. Trotzdem senden?")
                        .arg(m.pdfName)
                        .arg(size / (1024 * 1024))))
        return MailRefused;
    if (m.mode == PdfMailMode::Compose) {
        QStringList args;
        args << QStringLiteral("--utf8");
        if (!m.subject.isEmpty()) args << QStringLiteral("--subject") << m.subject;
        args << QStringLiteral("--body") << m.text;
        args << QStringLiteral("--attach") << m.pdfPath;
        // The recipient goes last, as the only argument without an option; when none is given, the
        // compose window opens without one.
        if (!m.recipient.isEmpty()) args << m.recipient;
        return RunMailCommand(MailComposeCommand(), args, nullptr, true);
    }
    QString message = m.messagePath;
    QTemporaryDir temp;
    // Only a mailing prepared without a message file reaches here; the message is then written
    // into a local temporary folder, which is removed when this function returns, after the send
    // has run.
    if (message.isEmpty()) {
        QString error;
        message = temp.filePath(QStringLiteral("message.eml"));
        if (!temp.isValid() || !WritePdfMailMessageFile(m, message, &error)) {
            ErrorBox(error.isEmpty() ? QStringLiteral("Kein Platz für die Email.") : error);
            return MailProgramMissing;
        }
    }
    return RunMailCommand(MailSendCommand(), {m.recipient}, nullptr, false, message);
}
